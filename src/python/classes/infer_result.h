#pragma once
// The Python class InferResult: the graph after the rules ran (shared, not
// copied) and the inferred triples in derivation order, both served as
// N-Triples made on first access outside the interpreter lock. Read-only.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "python/frame/class_table.h"
#include "python/frame/once_text.h"
#include "rdf/graph.h"
#include "rdf/term.h"
#include "rdf/triple.h"

namespace vezuzo::python::classes {

struct InferResultRecord {
  std::vector<std::string> diagnostics;
  std::vector<rdf::Triple> inferred;
  std::shared_ptr<const rdf::Graph> graph;
  // The labels the data document wrote for its blank nodes.
  rdf::WrittenLabels data_labels;
  // The prefixes the data document declared, then the shapes document's.
  std::vector<std::pair<std::string, std::string>> prefixes;
  std::uint64_t inferred_count = 0;
  frame::OnceText graph_ntriples;
  frame::OnceText inferred_ntriples;
};

extern frame::ClassDef infer_result_class;

}  // namespace vezuzo::python::classes
