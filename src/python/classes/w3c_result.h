#pragma once
// The Python class W3cResult: conformance, diagnostics and summary of a W3C
// report run, and the report graph served as Turtle, N-Triples and terms
// (each made on first access, outside the interpreter lock, then kept). The
// results stay as records too, for the documents written from several
// results at once (report_documents.h). Read-only.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "python/frame/class_table.h"
#include "engine/report/report_records.h"
#include "python/classes/report_terms.h"
#include "python/frame/once_text.h"
#include "rdf/graph.h"
#include "rdf/triple.h"

namespace vezuzo::python::classes {

struct W3cResultRecord {
  std::vector<std::string> diagnostics;
  // In the report's order, with the texts of their blank paths.
  std::vector<report::ReportResult> results;
  report::PathTexts paths;
  std::vector<rdf::Triple> inferred;  // kept only when asked for
  rdf::Graph report;
  // The labels the caller's documents wrote for their blank nodes: the
  // data's, and the shapes' when the call asked for them.
  rdf::WrittenLabels caller_labels;
  // The shapes document's, when a prepared validator kept them: one map for
  // all its results.
  std::shared_ptr<const LabelMap> shapes_labels;
  // The prefixes the data document declared, then the shapes document's.
  std::vector<std::pair<std::string, std::string>> prefixes;
  frame::OnceText results_text;
  frame::OnceText report_turtle;
  frame::OnceText report_ntriples;
  frame::OnceText inferred_ntriples;
  ReportTermsCell report_terms;
  bool conforms = true;
};

extern frame::ClassDef w3c_result_class;

}  // namespace vezuzo::python::classes
