#include "engine/report/report_graph.h"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/report/focus_validation.h"
#include "engine/report/shape_description.h"
#include "rdf/vocabulary.h"

namespace vezuzo::report {
namespace {

rdf::Term sh(std::string_view local) { return rdf::Term::iri(sh_iri(local)); }

// The path as a well-formed SHACL path of its own: its blank nodes (path
// operators and list cells) copied under fresh labels, so results never
// share path nodes and the report reads like the expected W3C reports.
const std::vector<rdf::Term>& path_predicates() {
  static const std::vector<rdf::Term> structure = {
      sh("inversePath"), sh("alternativePath"), sh("zeroOrMorePath"), sh("oneOrMorePath"),
      sh("zeroOrOnePath"), rdf::Term::iri(std::string(rdf::kRdfNs) + "first"),
      rdf::Term::iri(std::string(rdf::kRdfNs) + "rest")};
  return structure;
}

// The structure the path lowering reads at a node: a list cell wins over
// any path operator and only the first operator present counts, so a node
// that is both a list and an inverse path is copied as the list it was
// walked as.
std::vector<rdf::Term> read_structure(const rdf::Term& node, const rdf::Graph& shapes) {
  const std::vector<rdf::Term>& all = path_predicates();
  if (!shapes.match(node, all[5], rdf::Term()).empty()) return {all[5], all[6]};
  for (std::size_t i = 0; i < 5; ++i) {
    if (!shapes.match(node, all[i], rdf::Term()).empty()) return {all[i]};
  }
  return {};
}

// Path nodes copied as a tree: a node the shapes graph shares between two
// places gets one copy per place, as a path written out in Turtle would.
// Nesting is bounded by the path lowering; lists are walked in a loop.
constexpr std::size_t kTreeCopyBudget = 100000;

std::optional<rdf::Term> copy_tree(const rdf::Term& node, const rdf::Graph& shapes,
                                   std::vector<rdf::Triple>& out, std::size_t& budget,
                                   std::unordered_set<rdf::Term, rdf::TermHash>& ancestors) {
  if (!node.is_blank()) return node;
  if (budget == 0 || ancestors.contains(node) || ancestors.size() > 512) return std::nullopt;
  --budget;
  ancestors.insert(node);
  const rdf::Term copy = rdf::Term::fresh_blank();
  bool ok = true;
  for (const rdf::Term& predicate : read_structure(node, shapes)) {
    for (const rdf::Triple& triple : shapes.match(node, predicate, rdf::Term())) {
      auto object = copy_tree(triple.object, shapes, out, budget, ancestors);
      if (!object) {
        ok = false;
        break;
      }
      out.push_back(rdf::Triple{copy, predicate, *object});
    }
    if (!ok) break;
  }
  ancestors.erase(node);
  if (!ok) return std::nullopt;
  return copy;
}

rdf::Term copy_path(const rdf::Term& path, const rdf::Graph& shapes, rdf::Graph& report) {
  if (!path.is_blank()) return path;
  std::vector<rdf::Triple> tree;
  std::size_t budget = kTreeCopyBudget;
  std::unordered_set<rdf::Term, rdf::TermHash> ancestors;
  if (auto root = copy_tree(path, shapes, tree, budget, ancestors)) {
    report.insert_all(tree);
    return *root;
  }
  // Too large or cyclic for a tree: copy each node once, sharing kept.
  std::unordered_map<rdf::Term, rdf::Term, rdf::TermHash> copies;
  auto copy_of = [&](const rdf::Term& node, std::vector<rdf::Term>& stack) {
    auto [entry, fresh] = copies.try_emplace(node, rdf::Term());
    if (fresh) {
      entry->second = rdf::Term::fresh_blank();
      stack.push_back(node);
    }
    return entry->second;
  };
  std::vector<rdf::Term> stack;
  rdf::Term root = copy_of(path, stack);
  while (!stack.empty()) {
    rdf::Term node = std::move(stack.back());
    stack.pop_back();
    const rdf::Term subject = copies.at(node);
    for (const rdf::Term& predicate : read_structure(node, shapes)) {
      for (const rdf::Triple& triple : shapes.match(node, predicate, rdf::Term())) {
        rdf::Term object = triple.object.is_blank() ? copy_of(triple.object, stack) : triple.object;
        report.insert(subject, predicate, object);
      }
    }
  }
  return root;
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
  base::FlatHashSet<rdf::Term, rdf::TermHash> described;
  for (const ReportResult& result : outcome.results) {
    const rdf::Term node = rdf::Term::fresh_blank();
    graph.insert(report, sh("result"), node);
    graph.insert(node, type, sh("ValidationResult"));
    graph.insert(node, sh("focusNode"), result.focus);
    if (result.result_path) {
      graph.insert(node, sh("resultPath"), copy_path(*result.result_path, shapes_graph, graph));
    }
    if (result.value) graph.insert(node, sh("value"), *result.value);
    graph.insert(node, sh("resultSeverity"), rdf::Term::iri(result.severity));
    graph.insert(node, sh("sourceConstraintComponent"), rdf::Term::iri(result.component));
    for (const rdf::Term& message : result.messages) graph.insert(node, sh("resultMessage"), message);
    graph.insert(node, sh("sourceShape"), result.source_shape);
    copy_shape_description(shapes_graph, result.source_shape, graph, described);
    if (result.source_constraint) graph.insert(node, sh("sourceConstraint"), *result.source_constraint);
  }
  return graph;
}

rdf::Term report_node_of(const rdf::Graph& report) {
  static const rdf::Term type = rdf::Term::iri(rdf::kRdfType);
  static const rdf::Term validation_report = rdf::Term::iri("http://www.w3.org/ns/shacl#ValidationReport");
  for (const rdf::Triple& triple : report.match(rdf::Term(), type, validation_report)) return triple.subject;
  return rdf::Term();
}

}  // namespace vezuzo::report
