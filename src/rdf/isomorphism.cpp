/*
 * Decides whether two graphs are equal up to a renaming of blank nodes. Each graph is split into
 * ground triples, compared as sets, and edges that touch blank nodes. Colour refinement then sorts
 * the blank nodes into classes by their surroundings, and a search breaks the ties that remain.
 * Colours are hashes and only guide the search: with blank nodes present, true is returned only
 * after mapping_works has compared the actual terms. Branches beyond the depth limit are dropped,
 * so false can also mean that the limit was reached.
 */
#include "rdf/isomorphism.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vezuzo::rdf {
namespace {

// A triple whose blank nodes are indices into the graph's blank list.
struct Edge {
  Term s, p, o;
  int s_blank = -1, o_blank = -1;  // predicates are never blank
};

struct Side {
  std::vector<Edge> edges;                  // triples with at least one blank node
  std::unordered_set<Triple, TripleHash> ground;
  std::vector<std::vector<int>> blank_edges;  // edges touching each blank node
  std::size_t blank_count = 0;
};

Side prepare(const Graph& g) {
  Side side;
  std::unordered_map<Term, int> index;
  // Numbers blank nodes from 0 in order of first sight; a node seen before keeps its number.
  auto blank_id = [&](const Term& t) {
    auto [it, inserted] = index.try_emplace(t, static_cast<int>(index.size()));
    return it->second;
  };
  for (const Triple& t : g) {
    if (!t.subject.is_blank() && !t.object.is_blank()) {
      side.ground.insert(t);
      continue;
    }
    Edge e{t.subject, t.predicate, t.object};
    if (t.subject.is_blank()) e.s_blank = blank_id(t.subject);
    if (t.object.is_blank()) e.o_blank = blank_id(t.object);
    side.edges.push_back(std::move(e));
  }
  side.blank_count = index.size();
  side.blank_edges.resize(side.blank_count);
  for (std::size_t i = 0; i < side.edges.size(); ++i) {
    const Edge& e = side.edges[i];
    side.blank_edges[e.s_blank >= 0 ? e.s_blank : e.o_blank].push_back(static_cast<int>(i));
    // An edge from a node to itself is listed once, because refine tests both roles for each
    // listed edge and a second entry would count them twice.
    if (e.s_blank >= 0 && e.o_blank >= 0 && e.o_blank != e.s_blank) {
      side.blank_edges[e.o_blank].push_back(static_cast<int>(i));
    }
  }
  return side;
}

// The order of the arguments matters, so refine can tell roles apart by folding in 1 for subject
// and 2 for object.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdull;
}

// One round of refinement: a blank node's new colour folds in, for each edge
// it touches, its role, the predicate and the other end's colour.
std::vector<std::uint64_t> refine(const Side& side, const std::vector<std::uint64_t>& colour) {
  std::vector<std::uint64_t> next(side.blank_count);
  std::vector<std::uint64_t> parts;
  for (std::size_t b = 0; b < side.blank_count; ++b) {
    parts.clear();
    for (int ei : side.blank_edges[b]) {
      const Edge& e = side.edges[ei];
      std::uint64_t h = e.p.hash();
      std::uint64_t s = e.s_blank >= 0 ? colour[e.s_blank] : e.s.hash();
      std::uint64_t o = e.o_blank >= 0 ? colour[e.o_blank] : e.o.hash();
      if (e.s_blank == static_cast<int>(b)) parts.push_back(mix(mix(h, 1), o));
      if (e.o_blank == static_cast<int>(b)) parts.push_back(mix(mix(h, 2), s));
    }
    // Edges come in insertion order, which may differ between isomorphic graphs, and mix depends
    // on order; sorting makes the colour independent of it.
    std::sort(parts.begin(), parts.end());
    // Starting from the old colour keeps nodes that already differ apart, barring a hash
    // collision, so classes split but don't merge.
    std::uint64_t h = colour[b];
    for (std::uint64_t p : parts) h = mix(h, p);
    next[b] = h;
  }
  return next;
}

std::size_t distinct(const std::vector<std::uint64_t>& v) {
  return std::unordered_set<std::uint64_t>(v.begin(), v.end()).size();
}

// Refines both sides together until the number of colour classes is stable.
void stabilise(const Side& a, const Side& b, std::vector<std::uint64_t>& ca,
               std::vector<std::uint64_t>& cb) {
  // Only the first side's classes are counted, yet both sides get the same number of rounds,
  // without which their colours could not be compared.
  std::size_t classes = distinct(ca);
  for (std::size_t round = 0; round <= a.blank_count; ++round) {
    ca = refine(a, ca);
    cb = refine(b, cb);
    std::size_t now = distinct(ca);
    if (now == classes) break;
    classes = now;
  }
}

bool same_colour_multiset(std::vector<std::uint64_t> x, std::vector<std::uint64_t> y) {
  std::sort(x.begin(), x.end());
  std::sort(y.begin(), y.end());
  return x == y;
}

// One direction is enough: the map is one-to-one and both sides have equally many distinct edges,
// so if each edge of a lands on an edge of b, none of b is left over.
bool mapping_works(const Side& a, const Side& b, const std::vector<int>& map) {
  // map: blank of a -> blank of b. Check every blank edge of a exists in b.
  std::unordered_multimap<std::size_t, int> b_index;
  auto edge_hash = [](const Term& p, std::uint64_t s, std::uint64_t o) {
    return static_cast<std::size_t>(mix(mix(p.hash(), s), o));
  };
  for (std::size_t i = 0; i < b.edges.size(); ++i) {
    const Edge& e = b.edges[i];
    b_index.emplace(edge_hash(e.p, e.s_blank >= 0 ? e.s_blank : e.s.hash(),
                              e.o_blank >= 0 ? e.o_blank : e.o.hash()),
                    static_cast<int>(i));
  }
  for (const Edge& e : a.edges) {
    int s = e.s_blank >= 0 ? map[e.s_blank] : -1;
    int o = e.o_blank >= 0 ? map[e.o_blank] : -1;
    std::size_t h = edge_hash(e.p, s >= 0 ? static_cast<std::uint64_t>(s) : e.s.hash(),
                              o >= 0 ? static_cast<std::uint64_t>(o) : e.o.hash());
    auto [lo, hi] = b_index.equal_range(h);
    bool found = false;
    for (auto it = lo; it != hi && !found; ++it) {
      const Edge& f = b.edges[it->second];
      // The hash only narrows the candidates. Here -1 on both sides means neither end is blank,
      // and then the terms themselves must match.
      found = f.p == e.p && f.s_blank == s && f.o_blank == o && (s >= 0 || f.s == e.s) &&
              (o >= 0 || f.o == e.o);
    }
    if (!found) return false;
  }
  return true;
}

// Needs equal colour multisets, or back() would meet an empty list. Filling the lists from the
// highest index down makes pop_back yield the lowest first, so colours {7, 7} on both sides give
// the map {0, 1}. Each index is used once.
std::vector<int> pair_by_colour(const std::vector<std::uint64_t>& ca,
                                const std::vector<std::uint64_t>& cb) {
  std::unordered_map<std::uint64_t, std::vector<int>> members;
  for (std::size_t i = cb.size(); i-- > 0;) members[cb[i]].push_back(static_cast<int>(i));
  std::vector<int> map(ca.size());
  for (std::size_t i = 0; i < ca.size(); ++i) {
    std::vector<int>& list = members[ca[i]];
    map[i] = list.back();
    list.pop_back();
  }
  return map;
}

// One node of the search. While pick is negative the frame has not been examined; afterwards pick
// is a blank node of the first graph, candidates are its possible partners in the second, and next
// is the one to try.
struct Frame {
  std::vector<std::uint64_t> ca, cb;
  int pick = -1;
  std::vector<int> candidates;
  std::size_t next = 0;
};

}  // namespace

bool isomorphic(const Graph& ga, const Graph& gb) {
  if (ga.size() != gb.size()) return false;
  Side a = prepare(ga), b = prepare(gb);
  if (a.ground != b.ground || a.edges.size() != b.edges.size() ||
      a.blank_count != b.blank_count) {
    return false;
  }
  // The ground triples were already found equal, and nothing else remains.
  if (a.blank_count == 0) return true;

  // Depth-first search over tie-breaking choices, with an explicit stack.
  // Each frame holds two colourings, so the depth also answers to a memory
  // budget.
  const std::size_t max_depth =
      std::min<std::size_t>(kMaxIsomorphismChoices, 1 + (std::size_t{1} << 25) / a.blank_count);
  std::vector<Frame> stack;
  Frame first;
  // Everything starts in one class, so the first differences come from the edges alone.
  first.ca.assign(a.blank_count, 1);
  first.cb.assign(b.blank_count, 1);
  stabilise(a, b, first.ca, first.cb);
  stack.push_back(std::move(first));
  std::uint64_t marker = 0x5bd1e995u;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.pick < 0) {
      // An isomorphism that respects the choices made so far would give both sides the same
      // colours, so a mismatch rules out this branch.
      if (!same_colour_multiset(top.ca, top.cb)) {
        stack.pop_back();
        continue;
      }
      // Find the smallest class with more than one member.
      std::unordered_map<std::uint64_t, int> count;
      for (std::uint64_t c : top.ca) ++count[c];
      int pick = -1;
      int best = 0;
      for (std::size_t i = 0; i < top.ca.size(); ++i) {
        int n = count[top.ca[i]];
        if (n > 1 && (pick < 0 || n < best)) {
          pick = static_cast<int>(i);
          best = n;
        }
      }
      // Pair the members of each colour class in order: right at once when
      // the classes are singletons or interchangeable (automorphic) nodes.
      if (mapping_works(a, b, pair_by_colour(top.ca, top.cb))) return true;
      // With every class a singleton, the pairing just tested was the only one these colours
      // allow.
      if (pick < 0) {
        stack.pop_back();
        continue;
      }
      // Any isomorphism under these colours sends pick to a node of the same colour, so trying
      // these candidates covers the branch; the smallest class gives the fewest.
      top.pick = pick;
      for (std::size_t j = 0; j < top.cb.size(); ++j) {
        if (top.cb[j] == top.ca[pick]) top.candidates.push_back(static_cast<int>(j));
      }
    }
    if (top.next >= top.candidates.size() || stack.size() > max_depth) {
      stack.pop_back();
      continue;
    }
    Frame child;
    child.ca = top.ca;
    child.cb = top.cb;
    // The same new marker goes to both chosen nodes, which had equal colours, so they still match
    // each other but leave their class. A marker is not reused by a later child.
    ++marker;
    child.ca[top.pick] = mix(child.ca[top.pick], marker);
    child.cb[top.candidates[top.next]] = mix(child.cb[top.candidates[top.next]], marker);
    // Must come before the push, which may reallocate the stack and invalidate top. When the child
    // is popped, this frame goes on with its next candidate.
    ++top.next;
    stabilise(a, b, child.ca, child.cb);
    stack.push_back(std::move(child));
  }
  return false;
}

}  // namespace vezuzo::rdf
