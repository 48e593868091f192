/*
 * Lists the terms that could fill a repair hole, choosing the source by the kind of constraint: a
 * fixed term, the constraint's own list, or the nodes of the graph filtered or unfiltered. Graph
 * terms are deduplicated and sorted by text first, so the result does not depend on the iteration
 * order of the graph. The limit is applied last, except that the unfiltered case first balances
 * literals against other nodes.
 */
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
      // The text is built only on the first sight of a term and kept beside it, so that sorting
      // does not serialize again for each comparison.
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

// Cuts sorted candidates to the limit so that neither literals nor other
// nodes crowd out the other kind: each keeps up to half the limit, and what
// one kind leaves unused goes to the other. The order stays sorted.
std::vector<rdf::Term> fair_share(std::vector<rdf::Term> sorted, std::size_t limit) {
  // In N-Triples text a literal starts with a quote, which sorts before the < of an IRI and the _
  // of a blank node. A plain cut of the sorted list would therefore favour literals.
  const auto literals = static_cast<std::size_t>(
      std::count_if(sorted.begin(), sorted.end(), [](const rdf::Term& t) { return t.is_literal(); }));
  const std::size_t others = sorted.size() - literals;
  // With limit 10, 20 literals and 4 others: max(5, 10 - 4) keeps 6 literals and leaves 4 places
  // for the others. With 20 of each, both get 5. With 3 literals and 27 others, 3 and 7 are kept.
  const std::size_t keep_literals =
      std::min(literals, std::max(limit / 2, limit - std::min(limit, others)));
  std::size_t keep_others = limit - keep_literals;
  std::size_t literals_left = keep_literals;
  // The counters are captured by reference and run down from the front, so the first terms of each
  // kind survive.
  std::erase_if(sorted, [&](const rdf::Term& t) {
    std::size_t& left = t.is_literal() ? literals_left : keep_others;
    if (left == 0) return true;
    --left;
    return false;
  });
  return sorted;
}

}  // namespace

std::vector<rdf::Term> hole_candidates(const HoleConstraint& constraint, const rdf::Graph& graph,
                                       std::size_t limit) {
  std::vector<rdf::Term> out;
  if (limit == 0) return out;
  auto reusable_then_fresh = [&] {
    std::vector<rdf::Term> reused = graph_node_candidates(graph);
    if (reused.size() > limit) reused = fair_share(std::move(reused), limit);
    // A full list would cut the fresh node anyway.
    if (reused.size() < limit) reused.push_back(rdf::Term::fresh_blank());
    return reused;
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
    // These terms keep the order of the constraint and need not occur in the graph.
    out = one_of->terms;
  } else {
    out = reusable_then_fresh();  // AnyNode, ConformsTo, ConformsToAll
  }
  if (out.size() > limit) out.resize(limit);
  return out;
}

}  // namespace vezuzo::repair
