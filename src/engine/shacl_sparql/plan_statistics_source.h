#pragma once
// The frozen dataset's counts as the native planner reads them. Taken once
// when made; the planner only orders joins with them.

#include <string_view>

#include "engine/dataset/frozen_dataset.h"
#include "opt/sparql_native/plan_statistics.h"

namespace vezuzo::shacl_sparql {

class DatasetStatistics final : public opt::sparql_native::StatisticsSource {
 public:
  explicit DatasetStatistics(const dataset::FrozenDataset& dataset)
      : counts_(dataset.plan_statistics()) {}
  std::uint64_t count_triples() const override { return counts_.triple_count; }
  std::uint64_t count_subjects() const override { return counts_.subject_count; }
  std::uint64_t count_objects() const override { return counts_.object_count; }
  std::uint64_t count_predicates() const override { return counts_.predicate_count; }
  std::optional<std::uint64_t> count_predicate_triples(std::string_view iri) const override {
    auto it = counts_.predicate_triples.find(rdf::Term::iri(iri));
    if (it == counts_.predicate_triples.end()) return std::nullopt;
    return it->second;
  }

 private:
  dataset::PlanCounts counts_;
};

}  // namespace vezuzo::shacl_sparql
