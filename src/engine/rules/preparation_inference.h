#pragma once
// Rule inference for a session over a compiled preparation: its normalised
// schema, SPARQL functions, rule plans, frozen source part and parse cache.

#include "engine/shape_eval/preparation.h"
#include "engine/rules/algebra_services.h"

namespace vezuzo::rules {

// Errors: the source part's build error, and those of infer_fixpoint.
base::Result<InferenceOutcome> infer_for_preparation(const rdf::Graph& data_graph,
                                                     const shape_eval::CompiledPreparation& preparation,
                                                     bool strict, bool separate_input,
                                                     const InferenceLimits& limits = {});
// The same over a separately given data graph already frozen over the
// preparation's source part (relabelled, quad view with the shapes graph).
base::Result<InferenceOutcome> infer_for_preparation(std::unique_ptr<dataset::FrozenDataset> frozen,
                                                     const shape_eval::CompiledPreparation& preparation,
                                                     bool strict, const InferenceLimits& limits = {});

}  // namespace vezuzo::rules
