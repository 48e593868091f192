/*
 * Connects the rule engine to the algebra path's shape evaluation. Two callbacks are filled in,
 * one selecting focus nodes and one opening a conformance checker, and both receive the SPARQL
 * context of the running inference. The two infer_fixpoint functions here put these callbacks and
 * the limits into options and pass the work on to the fixpoint loop.
 */
#include "engine/rules/algebra_services.h"

#include "engine/dataset/dataset_views.h"
#include "engine/shape_eval/validation_run.h"

namespace vezuzo::rules {

namespace {

// One evaluation context serves all questions asked of the same object, so its lifetime decides
// how long evaluation state is kept.
class AlgebraConformance final : public ShapeConformance {
 public:
  AlgebraConformance(const algebra::Schema& schema, shacl_sparql::SparqlContext& sparql,
                     shape_eval::EvaluationLimits limits)
      : ctx_(sparql.dataset(), schema.arena, schema.prefixes, &sparql, limits) {}

  bool conforms(const rdf::Term& node, algebra::ShapeId shape) override {
    return shape_eval::evaluate_shape_atom(ctx_, node, shape).holds;
  }

 private:
  shape_eval::EvaluationContext ctx_;
};

}  // namespace

RuleServices algebra_rule_services(const algebra::Schema& schema, bool use_quad_view,
                                   shape_eval::EvaluationLimits limits) {
  RuleServices services;
  // The callback captures the schema by reference and the flag by value. Target access is built
  // anew for each call, over the dataset the given context holds at that time.
  services.focus_nodes = [&schema, use_quad_view](const algebra::Selector& selector,
                                                  shacl_sparql::SparqlContext& sparql) {
    dataset::DatasetTargetAccess targets(sparql.dataset(), use_quad_view);
    return shape_eval::statement_focus_nodes(targets, sparql.dataset(), selector, schema.arena,
                                           &sparql);
  };
  services.open_conformance = [&schema, limits](shacl_sparql::SparqlContext& sparql) {
    return std::unique_ptr<ShapeConformance>(new AlgebraConformance(schema, sparql, limits));
  };
  return services;
}

namespace {

InferenceOptions inference_options(const algebra::Schema& schema, bool separate_input,
                                   const InferenceLimits& limits) {
  InferenceOptions options;
  options.limits = limits;
  shape_eval::EvaluationLimits evaluation;
  // The bound on function calls in rule expressions is applied to shape evaluation too; the other
  // evaluation limits keep their defaults.
  evaluation.max_function_calls = limits.expressions.max_function_calls;
  // The flag is inverted: a separately given shapes graph means that focus selection must not read
  // the quad view.
  options.services = algebra_rule_services(schema, !separate_input, evaluation);
  return options;
}

}  // namespace

base::Result<InferenceOutcome> infer_fixpoint(
    const rdf::Graph& data_graph, const algebra::Schema& schema, bool strict,
    const std::vector<parse::lower::SparqlFunctionDef>& sparql_functions,
    const std::vector<RulePlan>& rule_plans, std::shared_ptr<const dataset::SourcePart> source_part,
    bool separate_input, shacl_sparql::SharedParsedQueries parse_cache,
    const InferenceLimits& limits) {
  // Passing InferenceOptions where this function takes InferenceLimits selects the overload that
  // does the work, so this call is not a recursion.
  return infer_fixpoint(data_graph, schema, strict, sparql_functions, rule_plans, std::move(source_part),
                        separate_input, std::move(parse_cache),
                        inference_options(schema, separate_input, limits));
}

base::Result<InferenceOutcome> infer_fixpoint(
    std::unique_ptr<dataset::FrozenDataset> frozen, const algebra::Schema& schema, bool strict,
    const std::vector<parse::lower::SparqlFunctionDef>& sparql_functions,
    const std::vector<RulePlan>& rule_plans, shacl_sparql::SharedParsedQueries parse_cache,
    const InferenceLimits& limits) {
  // The dataset was frozen with a separate shapes graph, hence the fixed true, which makes focus
  // selection read the data view.
  return infer_fixpoint(std::move(frozen), schema, strict, sparql_functions, rule_plans, std::move(parse_cache),
                        inference_options(schema, /*separate_input=*/true, limits));
}

}  // namespace vezuzo::rules
