#pragma once
// The report graph handed to Python as terms instead of text: the report
// node's triples first, then each result's (its own, then those of the path
// nodes it leads to) in the report's result order, then anything else in
// graph order. A blank node also carries the label the caller's document
// wrote for it, when it is a node of a document whose labels were kept.

#include <mutex>
#include <string>
#include <vector>

#include "base/flat_hash_table.h"
#include "engine/report/blank_names.h"
#include "engine/report/message_names.h"
#include "python/frame/adapters.h"
#include "rdf/graph.h"
#include "rdf/term.h"
#include "rdf/triple.h"

namespace vezuzo::python::classes {

// Blank nodes and the labels their document wrote, looked up by node: a
// prepared validator's shapes graph keeps one for all its results.
using LabelMap = base::FlatHashMap<rdf::Term, std::string, rdf::TermHash>;

struct ReportTerms {
  rdf::Term report;  // null for a graph without a report node
  std::vector<rdf::Triple> triples;
  base::FlatHashMap<rdf::Term, std::string, rdf::TermHash> caller_labels;
};

// Touches no Python object. `shapes_labels`, when given, names the shapes'
// nodes the data's labels leave unnamed.
ReportTerms order_report_terms(const rdf::Graph& report, const rdf::WrittenLabels& caller_labels,
                               const LabelMap* shapes_labels = nullptr);
// The same order, without the caller's labels.
ReportTerms order_report_triples(const rdf::Graph& report);

// (report_node, [(s, p, o), ...]) with each term a tuple: (0, iri),
// (1, label, caller_label or None), (2, lexical, datatype or None, lang or None)
// where the datatype is None for xsd:string and language-tagged literals.
frame::Result<frame::PyRef> report_terms_to_python(const ReportTerms& terms);
// The same with each blank node (1, label), labelled by `names`, in the
// messages too (those of `messages`).
frame::Result<frame::PyRef> named_report_terms_to_python(const ReportTerms& terms, const report::BlankNames& names,
                                                         const report::MentionedMessages& messages);

// The Python value, made on first access and kept: the ordering runs
// without the interpreter lock (a second reader waits for it), the
// conversion with it; two racing conversions keep the first.
class ReportTermsCell {
 public:
  ReportTermsCell() = default;
  ReportTermsCell(ReportTermsCell&& other) noexcept : value_(std::move(other.value_)) {}

  frame::Result<frame::PyRef> get(const rdf::Graph& report, const rdf::WrittenLabels& caller_labels,
                                  const LabelMap* shapes_labels = nullptr);

 private:
  frame::PyRef value_;
  std::mutex compute_mutex_;
  std::optional<ReportTerms> computed_;  // guarded by compute_mutex_
};

}  // namespace vezuzo::python::classes
