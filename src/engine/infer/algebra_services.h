#pragma once
// Rule inference over the algebra path's shape evaluation: focus nodes of a
// selector through the dataset's TargetAccess, conditions and filter shapes
// through a fresh evaluation context per rule run. Also infer_fixpoint with
// these services filled in.

#include "engine/infer/fixpoint.h"
#include "engine/validate/evaluation.h"

namespace vezuzo::infer {

// The schema must outlive the services. use_quad_view: focus selection reads
// the quad view (the shapes graph came with the data), else the data view.
RuleServices algebra_rule_services(const algebra::Schema& schema, bool use_quad_view,
                                   validate::EvaluationLimits limits = {});

// infer_fixpoint whose focus selection reads the quad view exactly when the
// shapes graph was not given separately.
base::Result<InferenceOutcome> infer_fixpoint(
    const rdf::Graph& data_graph, const algebra::Schema& schema, bool strict,
    const std::vector<parse::lower::SparqlFunctionDef>& sparql_functions,
    const std::vector<RulePlan>& rule_plans, std::shared_ptr<const dataset::SourcePart> source_part,
    bool separate_input, shacl_sparql::SharedParsedQueries parse_cache,
    const InferenceLimits& limits = {});

}  // namespace vezuzo::infer
