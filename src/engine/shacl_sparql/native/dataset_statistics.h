#pragma once
// A frozen dataset's counts as the native planner's StatisticsSource, so
// lowered plans get join orders from the real data. The counts are taken
// once, when made; they only order joins, never change answers.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/dataset/frozen_dataset.h"
#include "opt/sparql_native/plan_statistics.h"

namespace vezuzo::shacl_sparql {

class FrozenDatasetStatistics final : public opt::sparql_native::StatisticsSource {
 public:
  explicit FrozenDatasetStatistics(const dataset::FrozenDataset& dataset);

  std::uint64_t count_triples() const override { return counts_.triple_count; }
  std::uint64_t count_subjects() const override { return counts_.subject_count; }
  std::uint64_t count_objects() const override { return counts_.object_count; }
  std::uint64_t count_predicates() const override { return counts_.predicate_count; }
  std::optional<std::uint64_t> count_predicate_triples(std::string_view iri) const override;

 private:
  dataset::PlanCounts counts_;
};

}  // namespace vezuzo::shacl_sparql
