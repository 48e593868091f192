/*
 * Walks property paths forwards and backwards over a small cyclic graph and compares the nodes
 * reached with expected sets. The fixed cases run over three kinds of graph that must agree: a
 * plain list of triples, an in-memory rdf::Graph and a frozen dataset. A second test derives its
 * expectations from forward walks, so that the two directions check each other. The remaining
 * tests cover single steps and then size: very deep paths, nested closures and long chains.
 * Results are compared as sorted N-Triples text.
 */
#include "engine/checks/path_walker.h"

#include "engine/dataset/frozen_dataset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vezuzo::checks {
namespace {

using algebra::Path;
using rdf::Term;
using rdf::Triple;

Term node(const std::string& name) { return Term::iri("urn:" + name); }
Path pred(const std::string& name) { return Path::pred(node(name)); }

// A GraphAccess that scans a list of triples: small enough to be obviously right.
class ListGraph final : public dataset::GraphAccess {
 public:
  explicit ListGraph(std::vector<Triple> triples) : triples_(std::move(triples)) {}
  // Scans the whole list on each call. Collecting into a set means a node matched by several
  // triples is returned once.
  dataset::TermSet objects(const Term& s, const Term& p) const override {
    dataset::TermSet out;
    for (const auto& t : triples_)
      if (t.subject == s && t.predicate == p) out.insert(t.object);
    return out;
  }
  dataset::TermSet subjects(const Term& p, const Term& o) const override {
    dataset::TermSet out;
    for (const auto& t : triples_)
      if (t.predicate == p && t.object == o) out.insert(t.subject);
    return out;
  }
  // Empty for each node, so a walk over this graph can find its way only through objects, subjects
  // and contains.
  std::vector<Term> edges(const Term&) const override { return {}; }
  bool contains(const Term& s, const Term& p, const Term& o) const override {
    return std::find(triples_.begin(), triples_.end(), Triple{s, p, o}) != triples_.end();
  }
  const std::vector<Triple>& triples() const { return triples_; }

 private:
  std::vector<Triple> triples_;
};

// a p b p c p a is a cycle; x also reaches b; d loops on q; c carries a literal.
std::vector<Triple> small_graph_triples() {
  return {
      {node("a"), node("p"), node("b")}, {node("b"), node("p"), node("c")},
      {node("c"), node("p"), node("a")}, {node("x"), node("p"), node("b")},
      {node("b"), node("q"), node("d")}, {node("d"), node("q"), node("d")},
      {node("a"), node("q"), node("b")}, {node("c"), node("r"), Term::literal("lit")},
  };
}

rdf::Graph as_graph(const std::vector<Triple>& triples) {
  rdf::Graph graph;
  for (const auto& t : triples) graph.insert(t);
  return graph;
}

// A set's iteration order is no part of the result, so both sides are turned into sorted text
// before they are compared.
std::vector<std::string> sorted(const NodeSet& set) {
  std::vector<std::string> out;
  for (const auto& t : set) out.push_back(t.to_ntriples());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> names(std::initializer_list<const char*> list) {
  std::vector<std::string> out;
  // A name that starts with a quote is already the N-Triples form of a literal and stays as it is;
  // others become IRIs, so "a" gives "<urn:a>". Names must not be empty, since front() needs a
  // character.
  for (const char* n : list) out.push_back(std::string(n).front() == '"' ? n : "<urn:" + std::string(n) + ">");
  std::sort(out.begin(), out.end());
  return out;
}

TEST(PathWalker, WalksEveryPathKindOverACyclicGraph) {
  struct Case {
    const char* what;
    Path path;
    const char* start;
    bool inverse;
    std::vector<std::string> expected;
  };
  // Backward through p then q from d takes the last part first: q leads back to b and d, then p
  // leads back from b to a and x, and from d to nothing. A star includes its start, even without
  // edges, while one-or-more from x leaves x out because no edge returns to it. The star of two p
  // steps goes a, c, b, a and so still covers the three-node cycle. An empty sequence stays at the
  // start; an empty alternative reaches nothing.
  const Case cases[] = {
      {"id", Path::id(), "a", false, names({"a"})},
      {"pred", pred("p"), "a", false, names({"b"})},
      {"pred backward", pred("p"), "b", true, names({"a", "x"})},
      {"pred to a literal", pred("r"), "c", false, names({"\"lit\""})},
      {"unknown node", pred("p"), "nowhere", false, {}},
      {"star without edges", Path::make_star(pred("p")), "d", false, names({"d"})},
      {"star around the cycle", Path::make_star(pred("p")), "a", false, names({"a", "b", "c"})},
      {"star on a self-loop", Path::make_star(pred("q")), "b", false, names({"b", "d"})},
      {"star backward", Path::make_star(pred("p")), "b", true, names({"a", "b", "c", "x"})},
      {"seq", Path::make_seq({pred("p"), pred("q")}), "a", false, names({"d"})},
      {"seq backward", Path::make_seq({pred("p"), pred("q")}), "d", true, names({"a", "x"})},
      {"seq there and back", Path::make_seq({pred("p"), Path::make_inverse(pred("p"))}), "a", false,
       names({"a", "x"})},
      {"empty seq", Path::make_seq({}), "a", false, names({"a"})},
      {"alt merges", Path::make_alt({pred("p"), pred("q")}), "a", false, names({"b"})},
      {"alt backward", Path::make_alt({pred("p"), pred("q")}), "b", true, names({"a", "x"})},
      {"empty alt", Path::make_alt({}), "a", false, {}},
      {"inverse", Path::make_inverse(pred("q")), "d", false, names({"b", "d"})},
      {"inverse of star forward", Path::make_inverse(Path::make_star(pred("p"))), "c", false,
       names({"a", "b", "c", "x"})},
      {"zero or one", Path::zero_or_one(pred("p")), "a", false, names({"a", "b"})},
      {"one or more", Path::one_or_more(pred("p")), "x", false, names({"a", "b", "c"})},
      {"star of a seq", Path::make_star(Path::make_seq({pred("p"), pred("p")})), "a", false,
       names({"a", "b", "c"})},
      {"seq through star", Path::make_seq({Path::make_star(pred("p")), pred("r")}), "x", false,
       names({"\"lit\""})},
  };
  // The same triples feed all three graphs, so a case that fails for only one of them points at
  // that graph's lookups rather than at the expected set.
  ListGraph access(small_graph_triples());
  rdf::Graph graph = as_graph(access.triples());
  auto frozen = dataset::FrozenDataset::freeze_data_graph(graph);
  ASSERT_TRUE(frozen.ok()) << frozen.error().message;
  const dataset::FrozenDataset& dataset = **frozen;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.path.debug_text());
    Term start = node(c.start);
    if (c.inverse) {
      EXPECT_EQ(sorted(walk_path_inverse(access, start, c.path)), c.expected);
      EXPECT_EQ(sorted(walk_path_inverse(graph, start, c.path)), c.expected);
      EXPECT_EQ(sorted(walk_path_inverse(dataset, start, c.path)), c.expected);
    } else {
      EXPECT_EQ(sorted(walk_path(access, start, c.path)), c.expected);
      EXPECT_EQ(sorted(walk_path(graph, start, c.path)), c.expected);
      EXPECT_EQ(sorted(walk_path(dataset, start, c.path)), c.expected);
    }
  }
}

TEST(PathWalker, InverseWalkFindsExactlyTheNodesThatReachTheStart) {
  ListGraph access(small_graph_triples());
  // This list must hold each term of small_graph_triples, because the expected set is found by
  // trying these nodes as starts. A term added there but not here would turn up in the backward
  // walk and be missing from the expectation. "nowhere" is in no triple, yet reaches itself
  // through id or a star.
  std::vector<Term> nodes;
  for (const char* n : {"a", "b", "c", "d", "x", "nowhere"}) nodes.push_back(node(n));
  nodes.push_back(Term::literal("lit"));
  const Path paths[] = {
      Path::id(),
      pred("p"),
      Path::make_inverse(pred("p")),
      Path::make_seq({pred("p"), pred("q"), pred("q")}),
      Path::make_seq({Path::make_inverse(pred("q")), pred("p"), pred("r")}),
      Path::make_alt({pred("q"), Path::make_seq({pred("p"), pred("p")}), Path::id()}),
      Path::make_star(pred("p")),
      Path::make_star(Path::make_alt({pred("p"), Path::make_inverse(pred("q"))})),
      Path::make_seq({Path::make_star(pred("q")), Path::make_inverse(Path::make_star(pred("p")))}),
      Path::make_inverse(Path::make_seq({pred("p"), Path::make_star(pred("q"))})),
  };
  for (const Path& path : paths) {
    for (const Term& target : nodes) {
      SCOPED_TRACE(path.debug_text() + " to " + target.to_ntriples());
      NodeSet expected;
      for (const Term& from : nodes)
        if (walk_path(access, from, path).count(target)) expected.insert(from);
      EXPECT_EQ(sorted(walk_path_inverse(access, target, path)), sorted(expected));
    }
  }
}

TEST(PathWalker, SingleStepsOverAnInMemoryGraph) {
  rdf::Graph graph = as_graph(small_graph_triples());
  EXPECT_EQ(sorted(graph_objects_step(graph, node("a"), node("p"))), names({"b"}));
  EXPECT_EQ(sorted(graph_subjects_step(graph, node("p"), node("b"))), names({"a", "x"}));
  // A literal is never a subject, so a forward step from it finds nothing. A star still returns
  // it, since zero steps are enough.
  EXPECT_TRUE(graph_objects_step(graph, Term::literal("lit"), node("p")).empty());
  EXPECT_TRUE(walk_path(graph, Term::literal("lit"), Path::make_seq({pred("p"), pred("q")})).empty());
  EXPECT_EQ(sorted(walk_path(graph, Term::literal("lit"), Path::make_star(pred("p")))), names({"\"lit\""}));
}

// Two-part sequence and alternative that move their parts (an initializer
// list would copy the whole nested path at every level).
Path seq2(Path a, Path b) {
  std::vector<Path> parts;
  parts.push_back(std::move(a));
  parts.push_back(std::move(b));
  return Path::make_seq(std::move(parts));
}
Path alt2(Path a, Path b) {
  std::vector<Path> parts;
  parts.push_back(std::move(a));
  parts.push_back(std::move(b));
  return Path::make_alt(std::move(parts));
}

// Builds a path nested `depth` levels through `wrap`, around Pred(p).
template <class Wrap>
Path nested(int depth, Wrap wrap) {
  Path path = pred("p");
  // Moving the path in and out keeps the cost of a level constant; a copy would duplicate all the
  // levels built so far.
  for (int i = 0; i < depth; ++i) path = wrap(std::move(path));
  return path;
}

TEST(PathWalker, DeeplyNestedPathsDoNotDeepenTheStack) {
  constexpr int kDepth = 100000;
  ListGraph access(small_graph_triples());
  struct Case {
    const char* what;
    Path path;
    std::vector<std::string> forward_from_a;
  };
  // The expected set for the inverses relies on kDepth being even: the pairs cancel out and leave
  // p, which leads from a to b. An odd depth would leave one inverse and give c. The id parts add
  // no step, and q also leads from a to b, so sequences and alternatives end at b too. The paths
  // are also built and destroyed at this depth, so those operations must cope with it as well as
  // the walks.
  const Case cases[] = {
      {"inverses", nested(kDepth, [](Path p) { return Path::make_inverse(std::move(p)); }), names({"b"})},
      {"sequences", nested(kDepth, [](Path p) { return seq2(std::move(p), Path::id()); }), names({"b"})},
      {"alternatives", nested(kDepth, [](Path p) { return alt2(pred("q"), std::move(p)); }), names({"b"})},
      {"stars", nested(kDepth, [](Path p) { return Path::make_star(std::move(p)); }), names({"a", "b", "c"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sorted(walk_path(access, node("a"), c.path)), c.forward_from_a);
    EXPECT_FALSE(walk_path_inverse(access, node("a"), c.path).empty());
  }
}

TEST(PathWalker, NestedClosuresCostLinearTimeInTheirDepth) {
  // Each level re-walks the closure inside it on every round, so without
  // closures kept per start node the work doubles (at least) per level;
  // two thousand levels would never finish.
  constexpr int kDepth = 2000;
  ListGraph access(small_graph_triples());
  struct Case {
    const char* what;
    Path path;
    std::vector<std::string> forward_from_a;
  };
  // Here too the depth must be even for the last case. One star of an inverse follows p backwards
  // and from a also finds x, through b; the next level turns the direction round again and leaves
  // a, b and c.
  const Case cases[] = {
      {"stars in sequences", nested(kDepth, [](Path p) { return Path::make_star(seq2(std::move(p), Path::id())); }),
       names({"a", "b", "c"})},
      {"optional stars", nested(kDepth, [](Path p) { return Path::make_star(alt2(Path::id(), std::move(p))); }),
       names({"a", "b", "c"})},
      {"stars of inverses", nested(kDepth, [](Path p) { return Path::make_star(Path::make_inverse(std::move(p))); }),
       names({"a", "b", "c"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(sorted(walk_path(access, node("a"), c.path)), c.forward_from_a);
    EXPECT_FALSE(walk_path_inverse(access, node("a"), c.path).empty());
  }
}

TEST(PathWalker, LongChainsUnderStarStayOffTheStack) {
  constexpr int kLength = 100000;
  rdf::Graph graph;
  for (int i = 0; i < kLength; ++i) graph.insert(node(std::to_string(i)), node("next"), node(std::to_string(i + 1)));
  Path star = Path::make_star(pred("next"));
  // The star counts its start, so kLength edges give kLength + 1 nodes from either end of the
  // chain. The braces accept kLength because it is a constant; a run-time int would be a narrowing
  // conversion.
  EXPECT_EQ(walk_path(graph, node("0"), star).size(), std::size_t{kLength} + 1);
  EXPECT_EQ(walk_path_inverse(graph, node(std::to_string(kLength)), star).size(), std::size_t{kLength} + 1);
}

}  // namespace
}  // namespace vezuzo::checks
