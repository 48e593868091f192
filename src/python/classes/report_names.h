#pragma once
// The names davuziri's outputs (text, JSON, Turtle, N-Triples and the rdflib
// graph alike) give the blank nodes of one part of a report, a part being
// one module call of several whose reports make one (a dataset's graphs):
// a node of the caller's documents under the label they wrote for it; any
// other node under the module's label, led by "p{index}" past the first
// part unless it is one of the shared labels (a shapes graph's nodes, the
// same in every part), with "_" added until it is none of the caller's
// labels in any part. Touches no Python object.

#include <cstddef>
#include <span>
#include <string>

#include "base/flat_hash_table.h"
#include "engine/report/blank_names.h"
#include "engine/report/report_records.h"
#include "python/classes/report_terms.h"
#include "rdf/graph.h"

namespace vezuzo::python::classes {

using LabelSet = base::FlatHashSet<std::string>;

// The labels the caller wrote for the blank nodes of `report` and those the
// results' messages mention: those of `written` first, then those of
// `shapes_labels` (when given).
LabelMap caller_labels_in(const rdf::Graph& report, const rdf::WrittenLabels& written,
                          const LabelMap* shapes_labels, std::span<const report::ReportResult> results = {});

class CallerNames : public report::BlankNames {
 public:
  // `taken`: every part's caller labels; `shared`: the labels that stay as
  // they are in every part. Both must outlive the names.
  CallerNames(LabelMap callers, std::size_t index, const LabelSet& taken, const LabelSet& shared);

  void append_label(std::string& out, const rdf::Term& blank) const override;
  const LabelMap& callers() const { return callers_; }

 private:
  LabelMap callers_;
  std::string prefix_;
  const LabelSet& taken_;
  const LabelSet& shared_;
};

}  // namespace vezuzo::python::classes
