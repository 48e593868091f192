/*
 * Holds a frozen dataset, the view through which the evaluator reads it, and the caches shared by
 * the queries run on it. The evaluator options are built on first use, with the SHACL functions
 * registered in them, and the setters drop them so that the next use builds them anew. Query texts
 * go through prepare_sparql_query, which tries the context's own cache, then the shared one, and
 * parses last.
 */
#include "engine/shacl_sparql/sparql_context.h"

#include "engine/shacl_sparql/compiled_constraint.h"
#include "engine/shacl_sparql/sparql_functions.h"
#include "engine/shacl_sparql/sparql_rules.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::shacl_sparql {

// The view is made from *dataset_, so dataset_ must be declared before eval_view_ in the class:
// members are initialized in the order of declaration, not of this list. The row limit starts at
// the evaluator's default.
SparqlContext::SparqlContext(std::unique_ptr<dataset::FrozenDataset> dataset,
                             bool name_shapes_graph, SharedParsedQueries shared_parsed_queries)
    : dataset_(std::move(dataset)),
      eval_view_(std::make_unique<dataset::DatasetEvalView>(*dataset_)),
      shared_parsed_queries_(std::move(shared_parsed_queries)),
      row_limit_(sparql::EvaluatorOptions().row_limit()) {
  VZ_CHECK(dataset_ != nullptr, "a SPARQL context needs a dataset");
  if (name_shapes_graph) shapes_graph_ = rdf::Term::iri(dataset::kShapesGraphName);
}

SparqlContext::~SparqlContext() = default;

void SparqlContext::set_functions(std::vector<parse::lower::SparqlFunctionDef> functions) {
  functions_ = std::move(functions);
  options_.reset();
}

void SparqlContext::set_strict(bool strict) {
  strict_ = strict;
  options_.reset();
}

void SparqlContext::set_row_limit(std::size_t rows) {
  row_limit_ = rows;
  options_.reset();
}

// Can be called only on an rvalue, because it uses the context up: the dataset and the view are
// gone afterwards.
std::unique_ptr<dataset::FrozenDataset> SparqlContext::into_dataset() && {
  // Registered functions point at the view; drop them before the view.
  options_.reset();
  target_queries.clear();
  compiled_constraints.clear();
  compiled_rules.clear();
  parsed_queries.clear();
  batch_rule_queries.clear();
  functions_.clear();
  eval_view_.reset();
  return std::move(dataset_);
}

// The reference holds until a setter or into_dataset resets the options. make_query_evaluator
// returns a copy, which does not depend on that.
const sparql::EvaluatorOptions& SparqlContext::evaluator_options() {
  if (options_) return *options_;
  sparql::EvaluatorOptions options = plain_evaluator_options(*this);
  for (const auto& function : functions_) {
    auto parsed = prepare_sparql_query(*this, function.query);
    // A body that does not parse was reported when the shapes were
    // lowered; calls of its IRI then fail as calls of an unknown function.
    if (!parsed.ok()) continue;
    // A function body gets plain options, with the row limit but no registered functions, so
    // building the options never calls itself.
    sparql::EvaluatorOptions body = plain_evaluator_options(*this);
    if (functions_mint_) {
      body.set_minting_key("function " + function.iri);
      body.set_minting_blank_name(minting_blank_name_);
    }
    auto prepared = sparql::PreparedQuery::prepare(std::move(parsed).value(), std::move(body));
    if (!prepared.ok()) continue;
    options.register_function(
        function.iri,
        sparql_function_closure(std::move(prepared).value(), function.parameters, *eval_view_));
  }
  options_ = std::move(options);
  return *options_;
}

base::Result<sparql::Query> prepare_sparql_query(SparqlContext& context, std::string_view text) {
  std::string key(text);
  if (auto it = context.parsed_queries.find(key); it != context.parsed_queries.end())
    return it->second;
  // The shared map is only read. What this context parses goes into its own map.
  if (const auto& shared = context.shared_parsed_queries(); shared && !shared->empty()) {
    if (auto it = shared->find(key); it != shared->end()) return it->second;
  }
  VZ_ASSIGN_OR_RETURN(sparql::Query query, sparql::parse_query(text));
  // The cache keeps a copy, so the caller can substitute values in the returned query without
  // changing the cached one. A text that fails to parse is not stored and is parsed again next
  // time.
  context.parsed_queries.insert_or_assign(std::move(key), query);
  return query;
}

sparql::EvaluatorOptions make_query_evaluator(SparqlContext& context) {
  return context.evaluator_options();
}

sparql::EvaluatorOptions plain_evaluator_options(const SparqlContext& context) {
  sparql::EvaluatorOptions options;
  options.set_row_limit(context.row_limit());
  return options;
}

}  // namespace vezuzo::shacl_sparql
