/*
 * Tests reading a frozen dataset by terms instead of identifiers: point lookups, target selection
 * and streams of term pairs, ending with eight threads that read through one shared source layer.
 * Where a shapes graph is present the tests set two views apart, the data graph alone and the quad
 * view, which also shows the shapes graph if the dataset was frozen with the union. A plain
 * rdf::Graph serves as the yardstick for target selection.
 */
#include "engine/dataset/dataset_views.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/dataset/dataset_fixtures.h"
#include "engine/dataset/profile.h"

namespace vezuzo::dataset {
namespace {

using testing::graph_of;
using testing::term;

// Keeps the order of the terms, so comparisons made through it check order as well as content.
std::vector<std::string> texts(const std::vector<rdf::Term>& terms) {
  std::vector<std::string> out;
  for (const auto& t : terms) out.push_back(t.to_ntriples());
  return out;
}

TEST(GraphAccess, AnswersOverTheQuadView) {
  rdf::Graph data = graph_of({{"a", "b", "x"}, {"a", "a", "y"}, {"a", "b", "z"}, {"c", "b", "x"}});
  auto ds = *FrozenDataset::freeze_data_graph(data);
  const GraphAccess& g = *ds;
  EXPECT_EQ(g.objects(term("a"), term("b")), (TermSet{term("x"), term("z")}));
  EXPECT_EQ(g.subjects(term("b"), term("x")), (TermSet{term("a"), term("c")}));
  // Predicates come once each and sorted: (a b x) was inserted first and b has two objects.
  EXPECT_EQ(texts(g.edges(term("a"))), (std::vector<std::string>{"<http://x/a>", "<http://x/b>"}));
  EXPECT_TRUE(g.edges(term("x")).empty());
  EXPECT_TRUE(g.contains(term("c"), term("b"), term("x")));
  EXPECT_FALSE(g.contains(term("c"), term("b"), term("z")));
  // Unknown terms find nothing and are not interned.
  const auto size = ds->dictionary().size();
  EXPECT_TRUE(g.objects(term("nowhere"), term("b")).empty());
  EXPECT_TRUE(g.subjects(term("b"), rdf::Term::literal("x")).empty());
  EXPECT_FALSE(g.contains(term("a"), term("b"), term("new")));
  EXPECT_EQ(ds->dictionary().size(), size);
}

TEST(GraphAccess, ContainsRecordsOneMembershipProbe) {
  auto ds = *FrozenDataset::freeze_data_graph(graph_of({{"a", "p", "b"}}));
  start_thread_profile();
  EXPECT_TRUE(ds->contains(term("a"), term("p"), term("b")));
  EXPECT_FALSE(ds->contains(term("a"), term("p"), term("a")));
  Profile p = *take_thread_profile();
  EXPECT_EQ(p.probes[1][7].count, 2u);
  EXPECT_EQ(p.probes[1][7].rows, 1u);
  std::uint64_t layer_probes = 0;
  for (const auto& label : p.probes)
    for (const auto& c : label) layer_probes += c.count;
  // The sum over every label and slot shows that a lookup is not counted a second time elsewhere.
  EXPECT_EQ(layer_probes, 2u);
}

TEST(TargetAccess, SelectsFromTheChosenView) {
  rdf::Graph shapes = graph_of({{"S", "type", "Shape"}, {"a", "p", "'1"}});
  rdf::Graph data = graph_of({{"a", "p", "'1"}, {"b", "p", "'2"}, {"a", "p", "'3"}, {"c", "q", "d"}});
  auto ds = *FrozenDataset::freeze_with_shapes_graph(data, testing::source_of(shapes), true, true);
  // The flag picks the view: false reads the data graph, true the quad view. Both work on the one
  // dataset, which was frozen with the union.
  DatasetTargetAccess data_view(*ds, false), quad_view(*ds, true);
  EXPECT_EQ(texts(data_view.subjects_with(term("p"))),
            (std::vector<std::string>{"<http://x/a>", "<http://x/b>"}));
  EXPECT_EQ(data_view.objects_with(term("p")).size(), 3u);
  EXPECT_TRUE(data_view.subjects_with(term("type")).empty());
  EXPECT_EQ(texts(quad_view.subjects_with(term("type"))), (std::vector<std::string>{"<http://x/S>"}));
  // Nodes are subjects and objects: a, b, c, d and three literals make 7. The shapes graph adds S
  // and Shape; its a and '1 are there already.
  EXPECT_EQ(data_view.all_nodes().size(), 7u);
  EXPECT_EQ(quad_view.all_nodes().size(), 9u);
  EXPECT_TRUE(data_view.has_node(rdf::Term::literal("2")));
  EXPECT_FALSE(data_view.has_node(term("q")));  // a predicate only
  EXPECT_FALSE(data_view.has_node(term("S")));
  EXPECT_TRUE(quad_view.has_node(term("Shape")));
  EXPECT_TRUE(data_view.subjects_with(term("unused")).empty());
}

TEST(TargetAccess, PlainGraphGivesTheSameAnswers) {
  rdf::Graph g = graph_of({{"a", "p", "'1"}, {"b", "p", "'2"}, {"a", "p", "'3"}, {"c", "q", "d"}});
  auto ds = *FrozenDataset::freeze_data_graph(g);
  DatasetTargetAccess frozen(*ds, false);
  GraphTargetAccess plain(g);
  for (const char* p : {"p", "q", "none"}) {
    // Distinct in both; the order is each receiver's scan order.
    auto sorted = [](std::vector<rdf::Term> v) {
      std::sort(v.begin(), v.end());
      return v;
    };
    EXPECT_EQ(sorted(frozen.subjects_with(term(p))), sorted(plain.subjects_with(term(p))));
    EXPECT_EQ(sorted(frozen.objects_with(term(p))), sorted(plain.objects_with(term(p))));
  }
  EXPECT_EQ(frozen.all_nodes(), plain.all_nodes());
  // q is only a predicate and '9 is not in the graph, so neither is a node for either receiver.
  for (const char* n : {"a", "d", "q", "'1", "'9"}) EXPECT_EQ(frozen.has_node(term(n)), plain.has_node(term(n)));
}

TEST(DatasetScans, TermPairsAndExistingBlankNodes) {
  rdf::Graph shapes = graph_of({{"_:s", "p", "_:t"}});
  rdf::Graph data = graph_of({{"_:d", "p", "a"}, {"a", "q", "'x"}, {"a", "p", "_:e"}});
  auto ds = *FrozenDataset::freeze_with_shapes_graph(data, testing::source_of(shapes), true, false);
  std::vector<std::string> pairs;
  auto c = predicate_triples(*ds, term("p"));
  for (rdf::Term a, b; c.next(a, b);) pairs.push_back(a.to_ntriples() + " " + b.to_ntriples());
  std::sort(pairs.begin(), pairs.end());
  // The union is off, so the shapes graph's pair (_:s, _:t) does not appear, though the blank
  // nodes of both graphs are reported further down.
  EXPECT_EQ(pairs, (std::vector<std::string>{"<http://x/a> _:e", "_:d <http://x/a>"}));
  std::vector<std::string> out;
  auto o = outgoing_triples(*ds, term("a"));
  for (rdf::Term p, v; o.next(p, v);) out.push_back(p.to_ntriples() + " " + v.to_ntriples());
  EXPECT_EQ(out, (std::vector<std::string>{"<http://x/p> _:e", "<http://x/q> \"x\""}));
  EXPECT_EQ(existing_blank_nodes(*ds), (TermSet{term("_:d"), term("_:e"), term("_:s"), term("_:t")}));
  rdf::Term a, b;
  EXPECT_FALSE(predicate_triples(*ds, term("unknown")).next(a, b));
}

TEST(DatasetScans, SharedSourceLayerReadFromEightThreads) {
  rdf::Graph shapes;
  for (int i = 0; i < 2000; ++i) {
    // Each of the 50 objects gets 2000 / 50 = 40 subjects, and each subject one p and one q edge;
    // the checks in the threads rest on these counts.
    shapes.insert(term("s" + std::to_string(i)), term("p"), term("o" + std::to_string(i % 50)));
    shapes.insert(term("s" + std::to_string(i)), term("q"), rdf::Term::literal(std::to_string(i)));
  }
  SourceDemand demand{{"http://x/p"}, true, true};
  auto source = testing::source_of(shapes, demand);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs.
    threads.emplace_back([&, t] {
      rdf::Graph data = graph_of({{"d", "p", "o1"}});
      auto ds = *FrozenDataset::freeze_with_shapes_graph(data, source, true, true);
      for (int i = 0; i < 300; ++i) {
        // Spreads the lookups over the subjects while the threads still meet on the same 50
        // objects: i = 200 in thread 2 gives 2602 % 2000 = 602.
        const int n = (i * 13 + t) % 2000;
        // The thread's own data adds d as a subject of o1, hence 41 there and 40 elsewhere.
        if (ds->subjects(term("p"), term("o" + std::to_string(n % 50))).size() != 40u + (n % 50 == 1))
          ++wrong;
        if (ds->edges(term("s" + std::to_string(n))).size() != 2) ++wrong;
        if (ds->objects(term("s" + std::to_string(n)), term("q")).size() != 1) ++wrong;
        TripleCursor c = ds->scan_pattern({std::nullopt, std::nullopt, ds->dictionary().find_term_id(
                                                                        rdf::Term::literal(std::to_string(n)))},
                                          std::nullopt);
        IdTriple x;
        if (!c.next(x)) ++wrong;
      }
    });
  }
  // The joins come before the reads: the counter and the index states are final only once every
  // thread is done.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  // The indexes belong to the shared layer, not to the eight datasets, which are gone by now.
  EXPECT_EQ(source->layer->subject_index_state(), IndexState::Built);
  EXPECT_EQ(source->layer->object_index_state(), IndexState::Built);
  EXPECT_EQ(source->layer->reverse_index_state(source->base->ids.find(term("p"))->id),
            IndexState::Built);
}

}  // namespace
}  // namespace vezuzo::dataset
