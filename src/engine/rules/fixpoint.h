#pragma once
// Rule inference to a fixed point: the rules of a shapes graph run over a
// frozen copy of the data graph, group by group in order, pass after pass,
// until no rule adds a triple. Each group commits its triples as one new
// revision; a later pass runs only the rules that read a predicate derived
// in the pass before. Problems while rules run become sorted, distinct
// diagnostic texts. The errors: a limit met (passes, inferred triples, time,
// function calls; each text names the limit and its value), an interrupt
// (base/interrupt.h), and the dataset's own freezing and insertion errors.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/schema.h"
#include "base/result.h"
#include "engine/shape_eval/preparation.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/rules/rule_node_expr.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "opt/footprint.h"
#include "parse/lower/sparql_functions.h"
#include "rdf/graph.h"
#include "rdf/triple.h"

namespace vezuzo::rules {

// One active rule: its index in the schema's rule list, its order and what
// it reads (full: selector, conditions and head; body: selector and
// conditions only). The compiled preparation's own plan.
using RulePlan = shape_eval::RulePlan;

// Plans for every rule that is not deactivated, sorted by (order, index);
// a rule without an order sits at 0 (shape_eval::plan_rules).
std::vector<RulePlan> plan_rules(const algebra::Schema& schema);

struct RuleWorkItem {
  xsd::Decimal order_key;
  const algebra::Rule* rule = nullptr;
  opt::PredicateFootprint full_footprint;
  opt::PredicateFootprint body_footprint;
};

// One per plan, in plan order; a plan outside the rule list is a broken invariant.
std::vector<RuleWorkItem> rule_work_items(const std::vector<RulePlan>& plans,
                                          const algebra::Schema& schema);

// Bounds on runaway rules (a rule whose derivations feed themselves without
// end); past one, inference fails with a text naming it and its value. The
// defaults are far beyond what sound rules need.
struct InferenceLimits {
  std::uint64_t max_passes = 1000;
  std::uint64_t max_inferred_triples = 10000000;
  std::chrono::milliseconds time_limit = std::chrono::hours(1);
  NodeExprLimits expressions;
};

// What a rule run asks of shape evaluation and focus selection, over the
// dataset the SPARQL context holds at that moment.
struct RuleServices {
  std::function<std::vector<rdf::Term>(const algebra::Selector&, shacl_sparql::SparqlContext&)>
      focus_nodes;
  std::function<std::unique_ptr<ShapeConformance>(shacl_sparql::SparqlContext&)> open_conformance;
};

struct InferenceOptions {
  InferenceLimits limits;
  RuleServices services;
};

struct InferenceOutcome {
  std::unique_ptr<dataset::FrozenDataset> dataset;
  // Each added triple once, group by group in commit order.
  std::vector<rdf::Triple> inferred_triples;
  std::vector<std::string> diagnostics;
};

inline constexpr std::string_view kFreshBlankNodeDiagnostic =
    "sh:SPARQLRule CONSTRUCT fresh blank nodes are not supported because they can prevent "
    "fixpoint termination";

// source_part may be null: the data graph is then frozen on its own.
base::Result<InferenceOutcome> infer_fixpoint(
    const rdf::Graph& data_graph, const algebra::Schema& schema, bool strict,
    const std::vector<parse::lower::SparqlFunctionDef>& sparql_functions,
    const std::vector<RulePlan>& rule_plans, std::shared_ptr<const dataset::SourcePart> source_part,
    bool separate_input, shacl_sparql::SharedParsedQueries parse_cache,
    const InferenceOptions& options);
// The same over a data graph already frozen as the overload above freezes it
// (a data graph read into identifiers needs no RDF graph for the rules).
base::Result<InferenceOutcome> infer_fixpoint(
    std::unique_ptr<dataset::FrozenDataset> frozen, const algebra::Schema& schema, bool strict,
    const std::vector<parse::lower::SparqlFunctionDef>& sparql_functions,
    const std::vector<RulePlan>& rule_plans, shacl_sparql::SharedParsedQueries parse_cache,
    const InferenceOptions& options);

// The focus nodes, in order, that meet every condition of the rule.
std::vector<rdf::Term> filter_rule_conditions(const std::vector<rdf::Term>& focus_nodes,
                                              const algebra::Rule& rule, ShapeConformance& shapes);

// "strict inference failed: " and the diagnostics joined by "; "; nothing
// when there are none.
std::optional<std::string> strict_inference_failure(const std::vector<std::string>& diagnostics);

}  // namespace vezuzo::rules
