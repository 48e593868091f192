#include "engine/report/report_graph.h"

#include <unordered_set>
#include <vector>

#include "engine/report/focus_validation.h"
#include "rdf/vocabulary.h"

namespace vezuzo::report {
namespace {

rdf::Term sh(std::string_view local) { return rdf::Term::iri(sh_iri(local)); }

// The triples below a path's blank nodes: the path operators and list cells.
void copy_path_structure(const rdf::Term& path, const rdf::Graph& shapes, rdf::Graph& report,
                         std::unordered_set<rdf::Term, rdf::TermHash>& copied) {
  static const std::vector<rdf::Term> structure = {
      sh("inversePath"), sh("alternativePath"), sh("zeroOrMorePath"), sh("oneOrMorePath"),
      sh("zeroOrOnePath"), rdf::Term::iri(std::string(rdf::kRdfNs) + "first"),
      rdf::Term::iri(std::string(rdf::kRdfNs) + "rest")};
  std::vector<rdf::Term> stack{path};
  while (!stack.empty()) {
    rdf::Term node = std::move(stack.back());
    stack.pop_back();
    if (!node.is_blank() || !copied.insert(node).second) continue;
    for (const rdf::Term& predicate : structure) {
      for (const rdf::Triple& triple : shapes.match(node, predicate, rdf::Term())) {
        report.insert(triple);
        stack.push_back(triple.object);
      }
    }
  }
}

}  // namespace

rdf::Graph build_report_graph(const ReportOutcome& outcome, const rdf::Graph& shapes_graph) {
  rdf::Graph graph;
  const rdf::Term type = rdf::Term::iri(std::string(rdf::kRdfNs) + "type");
  const rdf::Term report = rdf::Term::fresh_blank();
  graph.insert(report, type, sh("ValidationReport"));
  graph.insert(report, sh("conforms"),
               rdf::Term::typed_literal(outcome.conforms ? "true" : "false",
                                        "http://www.w3.org/2001/XMLSchema#boolean"));
  std::unordered_set<rdf::Term, rdf::TermHash> copied;
  for (const ReportResult& result : outcome.results) {
    const rdf::Term node = rdf::Term::fresh_blank();
    graph.insert(report, sh("result"), node);
    graph.insert(node, type, sh("ValidationResult"));
    graph.insert(node, sh("focusNode"), result.focus);
    if (result.result_path) {
      graph.insert(node, sh("resultPath"), *result.result_path);
      copy_path_structure(*result.result_path, shapes_graph, graph, copied);
    }
    if (result.value) graph.insert(node, sh("value"), *result.value);
    graph.insert(node, sh("resultSeverity"), rdf::Term::iri(result.severity));
    graph.insert(node, sh("sourceConstraintComponent"), rdf::Term::iri(result.component));
    for (const rdf::Term& message : result.messages) graph.insert(node, sh("resultMessage"), message);
    graph.insert(node, sh("sourceShape"), result.source_shape);
    if (result.source_constraint) graph.insert(node, sh("sourceConstraint"), *result.source_constraint);
  }
  return graph;
}

}  // namespace vezuzo::report
