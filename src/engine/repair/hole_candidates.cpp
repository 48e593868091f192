#include "engine/repair/hole_candidates.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>

#include "engine/checks/value_type_check.h"

namespace vezuzo::repair {

std::vector<rdf::Term> graph_node_candidates(const rdf::Graph& graph) {
  std::unordered_set<rdf::Term, rdf::TermHash> seen;
  std::vector<std::pair<std::string, rdf::Term>> kept;
  for (const rdf::Triple& t : graph) {
    for (const rdf::Term* term : {&t.subject, &t.object}) {
      if (seen.insert(*term).second) kept.emplace_back(term->to_ntriples(), *term);
    }
  }
  std::sort(kept.begin(), kept.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<rdf::Term> out;
  out.reserve(kept.size());
  for (auto& entry : kept) out.push_back(std::move(entry.second));
  return out;
}

namespace {

template <class Keep>
std::vector<rdf::Term> graph_nodes_where(const rdf::Graph& graph, Keep&& keep) {
  std::vector<rdf::Term> nodes = graph_node_candidates(graph);
  std::erase_if(nodes, [&](const rdf::Term& t) { return !keep(t); });
  return nodes;
}

bool kind_allowed(const algebra::NodeKindSet& kinds, const rdf::Term& t) {
  return (t.is_iri() && kinds.iri) || (t.is_blank() && kinds.blank) ||
         (t.is_literal() && kinds.literal);
}

}  // namespace

std::vector<rdf::Term> hole_candidates(const HoleConstraint& constraint, const rdf::Graph& graph,
                                       std::size_t limit) {
  std::vector<rdf::Term> out;
  if (limit == 0) return out;
  auto reusable_then_fresh = [&] {
    std::vector<rdf::Term> nodes =
        graph_nodes_where(graph, [](const rdf::Term& t) { return !t.is_literal(); });
    // A full list would cut the fresh node anyway.
    if (nodes.size() < limit) nodes.push_back(rdf::Term::fresh_blank());
    return nodes;
  };
  const auto& v = constraint.value;
  if (std::holds_alternative<hole::FreshNode>(v)) {
    out.push_back(rdf::Term::fresh_blank());
  } else if (const auto* eq = std::get_if<hole::Equals>(&v)) {
    out.push_back(eq->term);
  } else if (const auto* type = std::get_if<hole::MatchesValueType>(&v)) {
    out = graph_nodes_where(
        graph, [&](const rdf::Term& t) { return checks::test_value_type(type->value_type, t); });
  } else if (const auto* kind = std::get_if<hole::MatchesNodeKind>(&v)) {
    out = graph_nodes_where(graph, [&](const rdf::Term& t) { return kind_allowed(kind->kinds, t); });
  } else if (const auto* one_of = std::get_if<hole::OneOf>(&v)) {
    out = one_of->terms;
  } else {
    out = reusable_then_fresh();  // AnyNode, ConformsTo, ConformsToAll
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace vezuzo::repair
