#include "python/classes/report_names.h"

#include <string_view>

namespace vezuzo::python::classes {

LabelMap caller_labels_in(const rdf::Graph& report, const rdf::WrittenLabels& written,
                          const LabelMap* shapes_labels, std::span<const report::ReportResult> results) {
  LabelMap out;
  // Nodes only a message names (a SPARQL variable's, say): few, when any.
  base::FlatHashSet<rdf::Term, rdf::TermHash> mentioned;
  for (const report::ReportResult& result : results) {
    for (const report::MessageMention& mention : result.mentions) mentioned.insert(mention.node);
  }
  const std::size_t labelled = written.size() + (shapes_labels != nullptr ? shapes_labels->size() : 0);
  if (labelled <= report.size()) {
    // Fewer labels than triples (a report of many results): each labelled
    // node looked up in the report.
    auto in_report = [&](const rdf::Term& node) {
      return !report.with_subject(node).empty() || !report.with_object(node).empty() || mentioned.contains(node);
    };
    for (const auto& [node, label] : written) {
      if (in_report(node)) out.emplace(node, label);
    }
    if (shapes_labels != nullptr) {
      for (const auto& [node, label] : *shapes_labels) {
        if (in_report(node)) out.emplace(node, label);
      }
    }
    return out;
  }
  base::FlatHashSet<rdf::Term, rdf::TermHash> blanks;
  for (const rdf::Triple& triple : report) {
    if (triple.subject.is_blank()) blanks.insert(triple.subject);
    if (triple.object.is_blank()) blanks.insert(triple.object);
  }
  blanks.insert(mentioned.begin(), mentioned.end());
  for (const auto& [node, label] : written) {
    if (blanks.contains(node)) out.emplace(node, label);
  }
  if (shapes_labels != nullptr) {
    // Looked up node by node: the map may hold a whole dataset's nodes.
    for (const rdf::Term& node : blanks) {
      auto found = shapes_labels->find(node);
      if (found != shapes_labels->end()) out.emplace(node, found->second);
    }
  }
  return out;
}

CallerNames::CallerNames(LabelMap callers, std::size_t index, const LabelSet& taken, const LabelSet& shared)
    : callers_(std::move(callers)), taken_(taken), shared_(shared) {
  if (index > 0) prefix_ = 'p' + std::to_string(index);
}

void CallerNames::append_label(std::string& out, const rdf::Term& blank) const {
  if (auto found = callers_.find(blank); found != callers_.end()) {
    out += found->second;
    return;
  }
  // abseil's own string_view: the tables look up without a copy.
  const std::string_view own = blank.value();
  const std::size_t start = out.size();
  if (!prefix_.empty() && !shared_.contains(absl::string_view(own.data(), own.size()))) out += prefix_;
  out += own;
  while (!taken_.empty() && taken_.contains(absl::string_view(out.data() + start, out.size() - start))) out += '_';
}

}  // namespace vezuzo::python::classes
