/*
 * Serves the planner from counts taken at construction, looking up a predicate's triples by its
 * IRI term.
 */
#include "engine/shacl_sparql/native/dataset_statistics.h"

namespace vezuzo::shacl_sparql {

FrozenDatasetStatistics::FrozenDatasetStatistics(const dataset::FrozenDataset& dataset)
    : counts_(dataset.plan_statistics()) {}

std::optional<std::uint64_t> FrozenDatasetStatistics::count_predicate_triples(
    std::string_view iri) const {
  auto it = counts_.predicate_triples.find(rdf::Term::iri(iri));
  // A predicate without an entry gives no count, not zero.
  if (it == counts_.predicate_triples.end()) return std::nullopt;
  return it->second;
}

}  // namespace vezuzo::shacl_sparql
