#pragma once
// Rule inference for a session over a compiled preparation: its normalised
// schema, SPARQL functions, rule plans, frozen source part and parse cache.

#include "engine/compiled/preparation.h"
#include "engine/infer/algebra_services.h"

namespace vezuzo::infer {

// Errors: the source part's build error, and those of infer_fixpoint.
base::Result<InferenceOutcome> infer_for_preparation(const rdf::Graph& data_graph,
                                                     const compiled::CompiledPreparation& preparation,
                                                     bool strict, bool separate_input,
                                                     const InferenceLimits& limits = {});

}  // namespace vezuzo::infer
