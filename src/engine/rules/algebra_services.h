#pragma once
// Rule inference over the algebra path's shape evaluation: focus nodes of a
// selector through the dataset's TargetAccess, conditions and filter shapes
// through a fresh evaluation context per rule run. Also infer_fixpoint with
// these services filled in.

#include "engine/rules/fixpoint.h"
#include "engine/shape_eval/evaluation.h"

namespace vezuzo::rules {

// The schema must outlive the services. use_quad_view: focus selection reads
// the quad view (the shapes graph came with the data), else the data view.
RuleServices algebra_rule_services(const algebra::Schema& schema, bool use_quad_view,
                                   shape_eval::EvaluationLimits limits = {});

// infer_fixpoint whose focus selection reads the quad view exactly when the
// shapes graph was not given separately.
base::Result<InferenceOutcome> infer_fixpoint(
    const rdf::Graph& data_graph, const algebra::Schema& schema, bool strict,
    const std::vector<parse::lower::SparqlFunctionDef>& sparql_functions,
    const std::vector<RulePlan>& rule_plans, std::shared_ptr<const dataset::SourcePart> source_part,
    bool separate_input, shacl_sparql::SharedParsedQueries parse_cache,
    const InferenceLimits& limits = {});
// The same over a data graph frozen with a separately given shapes graph.
base::Result<InferenceOutcome> infer_fixpoint(
    std::unique_ptr<dataset::FrozenDataset> frozen, const algebra::Schema& schema, bool strict,
    const std::vector<parse::lower::SparqlFunctionDef>& sparql_functions,
    const std::vector<RulePlan>& rule_plans, shacl_sparql::SharedParsedQueries parse_cache,
    const InferenceLimits& limits = {});

}  // namespace vezuzo::rules
