#include "engine/checks/id_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/checks/path_walker.h"

namespace vezuzo::checks {
namespace {

using algebra::Path;
using rdf::Term;

Term node(const std::string& name) { return Term::iri("urn:" + name); }
Path p(const std::string& name) { return Path::pred(node(name)); }
std::string numbered(std::string prefix, int i) { return prefix.append(std::to_string(i)); }

// A chain with a cycle, a fan-out, shared targets reached twice and a
// literal at the end of one step.
rdf::Graph fixture() {
  rdf::Graph g;
  g.insert({node("a"), node("next"), node("b")});
  g.insert({node("b"), node("next"), node("c")});
  g.insert({node("c"), node("next"), node("a")});
  g.insert({node("c"), node("next"), node("d")});
  for (int i = 0; i < 12; ++i) {
    g.insert({node("a"), node("has"), node(numbered("x", i))});
    g.insert({node(numbered("x", i)), node("city"), Term::literal(numbered("c", i % 5))});
  }
  g.insert({node("b"), node("has"), node("x0")});
  g.insert({node("d"), node("name"), Term::literal("dee")});
  return g;
}

std::vector<Term> sorted(std::vector<Term> terms) {
  std::sort(terms.begin(), terms.end());
  return terms;
}

// The id walk reaches exactly the term walker's nodes, each once, for every
// kind of step, both directions and starts inside and outside the graph's
// subjects.
TEST(IdPath, ReachesTheTermWalkersNodes) {
  auto frozen = dataset::FrozenDataset::freeze_data_graph(fixture());
  ASSERT_TRUE(frozen.ok()) << frozen.error().message;
  const dataset::FrozenDataset& ds = **frozen;
  const std::vector<std::pair<const char*, Path>> paths = {
      {"id", Path::id()},
      {"pred", p("next")},
      {"unknown predicate", p("nowhere")},
      {"inverse", Path::inverse(p("has"))},
      {"seq", Path::seq({p("has"), p("city")})},
      {"seq through a dead end", Path::seq({p("name"), p("next")})},
      {"alt overlapping", Path::alt({p("has"), Path::seq({p("next"), p("has")})})},
      {"star over a cycle", Path::star(p("next"))},
      {"one or more", Path::one_or_more(p("next"))},
      {"zero or one", Path::zero_or_one(p("next"))},
      {"star of an inverse", Path::star(Path::inverse(p("next")))},
      {"star then seq", Path::seq({Path::star(p("next")), p("has"), p("city")})},
      {"star of an alt", Path::star(Path::alt({p("next"), p("has")}))},
  };
  const std::vector<Term> starts = {node("a"), node("c"), node("d"), node("x3"),
                                    Term::literal("c3"), Term::literal("dee")};
  for (const auto& [name, path] : paths) {
    auto compiled = IdPath::compile(ds, path);
    ASSERT_TRUE(compiled) << name;
    for (const Term& start : starts) {
      for (bool backward : {false, true}) {
        SCOPED_TRACE(std::string(name) + " from " + start.to_ntriples() + (backward ? " backward" : ""));
        NodeSet walked = backward ? walk_path_inverse(ds, start, path) : walk_path(ds, start, path);
        std::vector<dataset::TermId> ids;
        compiled->walk(ds, *ds.dictionary().find_term_id(start), backward, ids);
        std::vector<Term> reached;
        for (dataset::TermId id : ids) reached.push_back(ds.term_of(id));
        EXPECT_EQ(reached.size(), walked.size());
        EXPECT_EQ(sorted(reached), sorted({walked.begin(), walked.end()}));
      }
    }
  }
}

// Closures inside closures and very deep paths stay with the term walker.
TEST(IdPath, LeavesNestedClosuresAndDeepPathsToTheTermWalker) {
  auto frozen = dataset::FrozenDataset::freeze_data_graph(fixture());
  ASSERT_TRUE(frozen.ok()) << frozen.error().message;
  Path deep = p("next");
  for (int i = 0; i < 40; ++i) deep = Path::make_inverse(std::move(deep));
  EXPECT_FALSE(IdPath::compile(**frozen, deep));
  EXPECT_FALSE(IdPath::compile(**frozen, Path::star(Path::seq({p("has"), Path::star(p("next"))}))));
  EXPECT_TRUE(IdPath::compile(**frozen, Path::star(Path::star(p("next")))));
}

// Terms in the iteration order of the set built from them in their order.
std::vector<Term> set_order(const std::vector<Term>& terms) {
  dataset::TermSet set;
  for (const Term& t : terms) set.insert(t);
  return {set.begin(), set.end()};
}

// The report road walks on identifiers but must list a single step's values
// in the order the term walker's set gives them: the same members, inserted in the
// same order, for fan-outs both below and above the linear look-up's bound.
TEST(IdPath, SingleStepsMatchTheTermWalkerInMembersAndOrder) {
  rdf::Graph graph;
  for (int fan : {0, 1, 2, 7, 8, 9, 40}) {
    const Term hub = node(numbered("hub", fan));
    for (int i = 0; i < fan; ++i) {
      graph.insert({hub, node("p"), node(numbered("o", i))});
      graph.insert({node(numbered("s", i)), node("p"), hub});
      graph.insert({hub, node("q"), Term::literal(numbered("v", i % 3))});
    }
  }
  auto frozen = dataset::FrozenDataset::freeze_data_graph(graph);
  ASSERT_TRUE(frozen.ok()) << frozen.error().message;
  const dataset::FrozenDataset& ds = **frozen;
  std::vector<dataset::TermId> ids;
  for (int fan : {1, 2, 7, 8, 9, 40}) {
    const Term hub = node(numbered("hub", fan));
    for (const char* predicate : {"p", "q"}) {
      for (bool backward : {false, true}) {
        SCOPED_TRACE(std::to_string(fan) + " " + predicate + (backward ? " backward" : ""));
        const algebra::Path path = algebra::Path::pred(node(predicate));
        NodeSet walked = backward ? walk_path_inverse(ds, hub, path) : walk_path(ds, hub, path);
        IdPath::compile(ds, path)->walk(ds, *ds.dictionary().find_term_id(hub), backward, ids);
        std::vector<Term> stepped;
        for (dataset::TermId id : ids) stepped.push_back(ds.term_of(id));
        EXPECT_EQ(stepped.size(), walked.size());
        EXPECT_EQ(set_order(stepped), std::vector<Term>(walked.begin(), walked.end()));
      }
    }
  }
}

}  // namespace
}  // namespace vezuzo::checks
