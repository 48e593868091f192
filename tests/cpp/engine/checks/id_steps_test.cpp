#include "engine/checks/id_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/checks/path_walker.h"

namespace vezuzo::checks {
namespace {

using rdf::Term;

Term node(const std::string& name) { return Term::iri("urn:" + name); }

// Terms in the iteration order of the set built from them in their order.
std::vector<Term> set_order(const std::vector<Term>& terms) {
  dataset::TermSet set;
  for (const Term& t : terms) set.insert(t);
  return {set.begin(), set.end()};
}

// The report road steps on identifiers but must list a node's values in the
// order the term walker's set gives them: the same members, inserted in the
// same order, for fan-outs both below and above the linear look-up's bound.
TEST(IdSteps, MatchTheTermWalkerInMembersAndOrder) {
  rdf::Graph graph;
  for (int fan : {0, 1, 2, 7, 8, 9, 40}) {
    const Term hub = node("hub" + std::to_string(fan));
    for (int i = 0; i < fan; ++i) {
      graph.insert({hub, node("p"), node("o" + std::to_string(i))});
      graph.insert({node("s" + std::to_string(i)), node("p"), hub});
      graph.insert({hub, node("q"), Term::literal("v" + std::to_string(i % 3))});
    }
  }
  auto frozen = dataset::FrozenDataset::freeze_data_graph(graph);
  ASSERT_TRUE(frozen.ok()) << frozen.error().message;
  const dataset::FrozenDataset& ds = **frozen;
  std::vector<dataset::TermId> ids;
  for (int fan : {1, 2, 7, 8, 9, 40}) {
    const Term hub = node("hub" + std::to_string(fan));
    for (const char* predicate : {"p", "q"}) {
      for (bool backward : {false, true}) {
        SCOPED_TRACE(std::to_string(fan) + " " + predicate + (backward ? " backward" : ""));
        const algebra::Path path = algebra::Path::pred(node(predicate));
        NodeSet walked = backward ? walk_path_inverse(ds, hub, path) : walk_path(ds, hub, path);
        step_ids(ds, *ds.dictionary().find_term_id(hub), *ds.dictionary().find_term_id(node(predicate)),
                 backward, ids);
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
