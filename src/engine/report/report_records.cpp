/*
 * Ranks severities, decides from them whether results conform, finds the mentions that belong to
 * one message, and puts results in report order. The conformance test and the sort share one
 * ranking, so they agree on what is more severe.
 */
#include "engine/report/report_records.h"

#include <algorithm>

namespace vezuzo::report {

int severity_rank(const algebra::Severity& severity) {
  switch (severity.kind) {
    case algebra::SeverityKind::Info:
      return 0;
    case algebra::SeverityKind::Warning:
      return 1;
    case algebra::SeverityKind::Violation:
    case algebra::SeverityKind::Custom:
      break;
  }
  return 2;
}

int severity_rank_of_iri(std::string_view iri) {
  return severity_rank(algebra::severity_from_iri(std::string(iri)));
}

bool results_conform(const std::vector<ReportResult>& results, const algebra::Severity& minimum) {
  // With Warning (1) as the minimum, an Info result (0) still conforms and a Warning does not.
  // Custom severities rank 2, like Violation; no results at all conform.
  int threshold = severity_rank(minimum);
  return std::none_of(results.begin(), results.end(), [&](const ReportResult& result) {
    return severity_rank_of_iri(result.severity) >= threshold;
  });
}

std::span<const MessageMention> message_mentions(const ReportResult& result, std::size_t index) {
  const std::vector<MessageMention>& all = result.mentions;
  // Finds one unbroken run, so a message's mentions must stand together in the vector. A message
  // without mentions gives an empty span.
  auto first = std::find_if(all.begin(), all.end(), [&](const MessageMention& m) { return m.message == index; });
  auto last = std::find_if(first, all.end(), [&](const MessageMention& m) { return m.message != index; });
  return {first, last};
}

void sort_report_results(std::vector<ReportResult>& results) {
  if (results.size() < 2) return;
  // Keys are computed once per result rather than once per comparison.
  struct Key {
    int rank;
    std::string focus;
    std::string shape;
    std::size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(results.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    keys.push_back({severity_rank_of_iri(results[i].severity), results[i].focus.to_ntriples(),
                    results[i].source_shape.to_ntriples(), i});
  }
  std::stable_sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    if (int c = a.focus.compare(b.focus); c != 0) return c < 0;
    if (int c = a.shape.compare(b.shape); c != 0) return c < 0;
    // Read through the index, so `results` must stay untouched until the sort is done; the moves
    // come after it. Full ties keep their earlier order.
    return results[a.index].component < results[b.index].component;
  });
  std::vector<ReportResult> sorted;
  sorted.reserve(results.size());
  for (const Key& key : keys) sorted.push_back(std::move(results[key.index]));
  results = std::move(sorted);
}

}  // namespace vezuzo::report
