/*
 * Runs rule inference for a compiled preparation by handing its stored parts to infer_fixpoint,
 * with one entry for a plain RDF graph and one for a dataset that is already frozen.
 */
#include "engine/rules/preparation_inference.h"

namespace vezuzo::rules {

base::Result<InferenceOutcome> infer_for_preparation(const rdf::Graph& data_graph,
                                                     const shape_eval::CompiledPreparation& preparation,
                                                     bool strict, bool separate_input,
                                                     const InferenceLimits& limits) {
  // Obtained before inference starts, so a failure here returns without running a single rule.
  VZ_ASSIGN_OR_RETURN(std::shared_ptr<const dataset::SourcePart> source, preparation.source_part());
  return infer_fixpoint(data_graph, *preparation.normalized_schema, strict,
                        preparation.sparql_functions, preparation.rule_plans,
                        std::move(source), separate_input, preparation.parse_cache, limits);
}

base::Result<InferenceOutcome> infer_for_preparation(std::unique_ptr<dataset::FrozenDataset> frozen,
                                                     const shape_eval::CompiledPreparation& preparation,
                                                     bool strict, const InferenceLimits& limits) {
  // Ownership of the dataset passes on here, and the caller's pointer is empty afterwards. No
  // source part is fetched on this path.
  return infer_fixpoint(std::move(frozen), *preparation.normalized_schema, strict, preparation.sparql_functions,
                        preparation.rule_plans, preparation.parse_cache, limits);
}

}  // namespace vezuzo::rules
