#pragma once
// SparqlContext: the SPARQL side of one frozen dataset. It owns the dataset
// every SHACL-SPARQL query of one evaluation runs on, the sh:SPARQLFunction
// definitions, the shapes-graph name bound to $shapesGraph, the row limit of
// every evaluator run, and the caches of prepared work (parsed queries,
// target queries, compiled constraints and rules, rules that run in batch).
// Caches only grow; failed work is never cached. One thread uses a context.
// Errors: a query text that does not parse gives the parser's message.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "engine/dataset/eval_view.h"
#include "engine/dataset/frozen_dataset.h"
#include "parse/lower/sparql_functions.h"
#include "sparql/algebra/query.h"
#include "sparql/eval/evaluator.h"

namespace vezuzo::shacl_sparql {

struct CompiledConstraint;
struct CompiledRule;

// Query text to parsed query, made once per compiled preparation and shared.
using SharedParsedQueries = std::shared_ptr<const std::unordered_map<std::string, sparql::Query>>;

inline constexpr std::chrono::milliseconds kDefaultRuleTimeBudget{2000};

class SparqlContext {
 public:
  SparqlContext(std::unique_ptr<dataset::FrozenDataset> dataset, bool name_shapes_graph,
                SharedParsedQueries shared_parsed_queries = nullptr);
  SparqlContext(const SparqlContext&) = delete;
  SparqlContext& operator=(const SparqlContext&) = delete;
  ~SparqlContext();

  dataset::FrozenDataset& dataset() { return *dataset_; }
  // The dataset as the evaluator reads it.
  sparql::EvalDataset& eval_dataset() { return *eval_view_; }
  // "urn:x-shacl:shapes-graph" when made with the shapes-graph flag.
  const std::optional<rdf::Term>& shapes_graph() const { return shapes_graph_; }

  // Set by the owner before the first query.
  void set_functions(std::vector<parse::lower::SparqlFunctionDef> functions);
  const std::vector<parse::lower::SparqlFunctionDef>& functions() const { return functions_; }
  void set_strict(bool strict);
  bool strict() const { return strict_; }
  // Most rows any evaluator run holds; past it the run fails with the
  // evaluator's text naming the limit.
  void set_row_limit(std::size_t rows);
  std::size_t row_limit() const { return row_limit_; }
  // How long a SPARQL rule runs per focus before it switches to one batch
  // run. Answers are the same either way.
  void set_rule_time_budget(std::chrono::nanoseconds budget) { rule_time_budget_ = budget; }
  std::chrono::nanoseconds rule_time_budget() const { return rule_time_budget_; }

  // Whether lowered queries run on the native executor (the default) or,
  // like every other query, on the evaluator; answers are the same.
  void set_native_execution(bool enabled) { native_execution_ = enabled; }
  bool native_execution() const { return native_execution_; }

  // How the digests of minted values name the blank nodes of a solution
  // (sparql::EvaluatorOptions::set_minting_blank_name); unset, by label.
  void set_minting_blank_name(sparql::EvaluatorOptions::BlankSeedName name) {
    minting_blank_name_ = std::move(name);
    options_.reset();
  }
  const sparql::EvaluatorOptions::BlankSeedName& minting_blank_name() const { return minting_blank_name_; }
  // Whether the bodies of functions a query calls mint fresh values from the
  // function and the solution (its arguments among it), as rules do; set
  // before the first query.
  void set_functions_mint(bool mint) {
    functions_mint_ = mint;
    options_.reset();
  }

  // Takes the dataset out; the caches, functions and names are dropped.
  std::unique_ptr<dataset::FrozenDataset> into_dataset() &&;

  // Caches, read and filled by the operations of this folder.
  std::unordered_map<std::string, sparql::PreparedQuery> target_queries;
  std::unordered_map<std::string, sparql::Query> parsed_queries;
  std::unordered_map<std::string, std::shared_ptr<CompiledConstraint>> compiled_constraints;
  std::unordered_map<std::string, std::shared_ptr<CompiledRule>> compiled_rules;
  std::unordered_set<std::string> batch_rule_queries;
  const SharedParsedQueries& shared_parsed_queries() const { return shared_parsed_queries_; }

  // The options with the context's functions and row limit, built once
  // after the last setter call and copied for each query.
  const sparql::EvaluatorOptions& evaluator_options();

 private:
  std::unique_ptr<dataset::FrozenDataset> dataset_;
  std::unique_ptr<dataset::DatasetEvalView> eval_view_;
  std::vector<parse::lower::SparqlFunctionDef> functions_;
  std::optional<rdf::Term> shapes_graph_;
  SharedParsedQueries shared_parsed_queries_;
  bool strict_ = false;
  bool native_execution_ = true;
  std::size_t row_limit_;
  std::chrono::nanoseconds rule_time_budget_ = kDefaultRuleTimeBudget;
  std::optional<sparql::EvaluatorOptions> options_;
  sparql::EvaluatorOptions::BlankSeedName minting_blank_name_;
  bool functions_mint_ = false;
};

// A copy of the parsed query: from the context's cache, else from the shared
// map (not copied into the cache), else parsed with no base and no prefixes.
base::Result<sparql::Query> prepare_sparql_query(SparqlContext& context, std::string_view text);

// Evaluator options for one run: every function of the context registered
// by IRI (a later one under the same IRI wins) and the context's row limit.
// A function body runs over the context's dataset, so one that reads data
// sees it; it never calls other functions.
sparql::EvaluatorOptions make_query_evaluator(SparqlContext& context);

// Options without custom functions, with the context's row limit.
sparql::EvaluatorOptions plain_evaluator_options(const SparqlContext& context);

}  // namespace vezuzo::shacl_sparql
