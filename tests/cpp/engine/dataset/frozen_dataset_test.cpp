/*
 * Checks how a frozen dataset is put together and what its views show. Freezing splits the data
 * graph: triples that the source layer already holds can be shared through a visibility filter,
 * the rest go to a session layer. scan_triples then gives the data graph, scan_default_graph the
 * quad view, and scan_named_graph the shapes graph. Later tests add inferred triples, which drive
 * the revision and the closure cache, or require that reading straight to identifiers gives the
 * same dataset as going through an rdf::Graph.
 */
#include "engine/dataset/frozen_dataset.h"

#include <gtest/gtest.h>

#include "engine/dataset/dataset_fixtures.h"
#include "engine/dataset/data_graph_sink.h"
#include "engine/dataset/graph_copies.h"
#include "rdf/read/reader.h"

namespace vezuzo::dataset {
namespace {

using testing::graph_of;
using testing::lines;
using testing::source_of;
using testing::term;

// Ten shapes triples (sN p oN); the data graph repeats the first k of them.
rdf::Graph ten_shapes() {
  rdf::Graph g;
  for (int i = 0; i < 10; ++i) g.insert(term("s" + std::to_string(i)), term("p"), term("o" + std::to_string(i)));
  return g;
}

// Takes the first k triples in the iteration order of g; callers depend on how many there are, not
// on which.
rdf::Graph first_of(const rdf::Graph& g, int k, const std::vector<testing::T>& extra = {}) {
  rdf::Graph out = graph_of(extra);
  int i = 0;
  for (const rdf::Triple& t : g) {
    if (i++ == k) break;
    out.insert(t);
  }
  return out;
}

TEST(FrozenDataset, VisibilityFilterKeepsTheSmallerSet) {
  auto source = source_of(ten_shapes());
  struct Case {
    int shared;
    FilterKind kind;
    std::size_t set_size;
  };
  // Of the ten source triples the filter lists the smaller side: with 5 shared it names the 5
  // visible ones, and the tie goes to Only; with 6 it names the 4 hidden ones. All needs no list,
  // and an empty Only shows nothing of the source.
  for (const Case& c : {Case{5, FilterKind::Only, 5}, Case{6, FilterKind::Except, 4},
                        Case{10, FilterKind::All, 0}, Case{0, FilterKind::Only, 0}}) {
    SCOPED_TRACE(c.shared);
    rdf::Graph data = first_of(ten_shapes(), c.shared, {{"d", "q", "e"}});
    auto ds = *FrozenDataset::freeze_with_shapes_graph(data, source, true, false);
    EXPECT_EQ(ds->source_view()->filter.kind, c.kind);
    EXPECT_EQ(ds->source_view()->filter.triples.size(), c.set_size);
    EXPECT_EQ(ds->session_layer().triple_count(), 1u);
    EXPECT_EQ(lines(*ds, ds->scan_triples({})), lines(data));
    EXPECT_EQ(ds->statistics().triple_count, data.size());
    EXPECT_EQ(ds->revision(), 0u);
  }
}

TEST(FrozenDataset, AFewTriplesOfALargeHiddenSourceAreTheSessionsOwn) {
  // Eighty shapes triples; the data repeats ten of them (an eighth) and has one more.
  rdf::Graph shapes;
  rdf::Graph data = graph_of({{"d", "q", "e"}});
  for (int i = 0; i < 80; ++i) {
    const rdf::Triple triple{term("s" + std::to_string(i)), term("p"), term("o" + std::to_string(i))};
    shapes.insert(triple);
    if (i < 10) data.insert(triple);
  }
  auto ds = *FrozenDataset::freeze_with_shapes_graph(data, source_of(shapes), true, false);
  // Here the ten shared triples are copied rather than filtered: the Only list is empty, so the
  // source shows nothing, and the session layer holds 10 + 1. With 5 of 10 shared, as in the test
  // above, the filter is used.
  EXPECT_EQ(ds->source_view()->filter.kind, FilterKind::Only);
  EXPECT_TRUE(ds->source_view()->filter.triples.empty());
  EXPECT_EQ(ds->session_layer().triple_count(), 11u);
  // Each triple once in either view; none of the rest of the source.
  EXPECT_EQ(lines(*ds, ds->scan_triples({})), lines(data));
  EXPECT_EQ(lines(*ds, ds->scan_default_graph({})), lines(data));
  EXPECT_EQ(ds->statistics().triple_count, 11u);
  EXPECT_TRUE(ds->contains(term("s0"), term("p"), term("o0")));
  EXPECT_TRUE(ds->frozen_key_lookup(*ds->intern_triple({term("s0"), term("p"), term("o0")})));
  // s79 is in the source but not in the data, so it stays hidden.
  EXPECT_FALSE(ds->contains(term("s79"), term("p"), term("o79")));
  // The source stays whole as the shapes graph.
  const TermId name = *ds->dictionary().find_term_id(rdf::Term::iri(kShapesGraphName));
  EXPECT_EQ(lines(*ds, ds->scan_named_graph(name, {})), lines(shapes));
  // A shared triple derived again is nothing new.
  ASSERT_TRUE(ds->insert_inferred_triples(testing::triples_of({{"s0", "p", "o0"}})).ok());
  EXPECT_EQ(ds->revision(), 0u);
}

TEST(FrozenDataset, GraphModesDecideWhatTheQuadViewShows) {
  rdf::Graph shapes = graph_of({{"S", "path", "p"}, {"a", "p", "b"}});
  rdf::Graph data = graph_of({{"a", "p", "b"}, {"a", "p", "c"}});
  auto source = source_of(shapes);
  for (bool union_with_source : {false, true}) {
    SCOPED_TRACE(union_with_source);
    auto ds = *FrozenDataset::freeze_with_shapes_graph(data, source, true, union_with_source);
    // The data graph view is the same in both modes; the flag acts on the quad view and, with it,
    // on contains and the triple count.
    EXPECT_EQ(lines(*ds, ds->scan_triples({})), lines(data));
    auto quad = lines(*ds, ds->scan_default_graph({}));
    EXPECT_EQ(quad.size(), union_with_source ? 3u : 2u);  // (a p b) once either way
    // The lookup succeeds in both modes: the dictionary knows the source's terms even when its
    // triples are not shown.
    const TermId S = *ds->dictionary().find_term_id(term("S"));
    const TermId path = *ds->dictionary().find_term_id(term("path"));
    const TermId p = *ds->dictionary().find_term_id(term("p"));
    EXPECT_EQ(ds->contains_triple(S, path, p), union_with_source);
    EXPECT_EQ(ds->contains(term("S"), term("path"), term("p")), union_with_source);
    EXPECT_EQ(ds->statistics().triple_count, union_with_source ? 3u : 2u);
    // The shapes graph is the named graph urn:x-shacl:shapes-graph.
    const TermId name = *ds->dictionary().find_term_id(rdf::Term::iri(kShapesGraphName));
    EXPECT_EQ(lines(*ds, ds->scan_named_graph(name, {})), lines(shapes));
    // The materialised data graph never includes the shapes graph.
    EXPECT_EQ(lines(materialize_graph(*ds, ds->scan_triples({}))), lines(data));
  }
}

TEST(FrozenDataset, EmbeddedShapesLeaveTheSessionLayerEmpty) {
  rdf::Graph g = graph_of({{"S", "path", "p"}, {"a", "p", "b"}, {"_:x", "p", "'1"}});
  // The data is the shapes graph itself. Relabelling is off, so _:x is one node in both; under a
  // fresh label its triple would differ from the source's and could not be shared.
  auto ds = *FrozenDataset::freeze_with_shapes_graph(g, source_of(g), false, false);
  EXPECT_EQ(ds->session_layer().triple_count(), 0u);
  EXPECT_EQ(ds->source_view()->filter.kind, FilterKind::All);
  EXPECT_EQ(lines(*ds, ds->scan_triples({})), lines(g));
  EXPECT_EQ(lines(*ds, ds->scan_default_graph({})), lines(g));
  EXPECT_EQ(ds->statistics().triple_count, 3u);
  EXPECT_EQ(ds->statistics().subject_count, 3u);
}

TEST(FrozenDataset, WithoutSourceBothViewsAreTheSessionLayer) {
  rdf::Graph data = graph_of({{"a", "p", "b"}, {"b", "p", "c"}});
  auto ds = *FrozenDataset::freeze_data_graph(data);
  EXPECT_FALSE(ds->source_view().has_value());
  EXPECT_EQ(lines(*ds, ds->scan_triples({})), lines(*ds, ds->scan_default_graph({})));
  EXPECT_EQ(ds->statistics().object_count, 2u);
  IdQuad q;
  EXPECT_FALSE(ds->scan_all_named_graphs({}).next(q));
  // An identifier that names no graph gives an empty scan, not an error.
  EXPECT_FALSE(ds->scan_named_graph(12345, {}).next(q));
}

TEST(FrozenDataset, NamedShapesGraphIsSeparateFromTheDefaultGraph) {
  rdf::Graph data = graph_of({{"a", "p", "b"}});
  rdf::Graph shapes = graph_of({{"S", "path", "p"}, {"a", "p", "b"}});
  // (a p b) is in both graphs: it must count once in the default graph and still be listed in the
  // named one.
  auto ds = *FrozenDataset::freeze_with_named_shapes_graph(data, shapes);
  EXPECT_EQ(lines(*ds, ds->scan_default_graph({})), lines(data));
  const TermId name = *ds->dictionary().find_term_id(rdf::Term::iri(kShapesGraphName));
  EXPECT_EQ(lines(*ds, ds->scan_named_graph(name, {})), lines(shapes));
  EXPECT_EQ(lines(*ds, ds->scan_all_named_graphs({})), lines(shapes));
  EXPECT_EQ(ds->statistics().triple_count, 1u);
}

TEST(FrozenDataset, InferredTriplesRaiseTheRevisionOnlyWhenNew) {
  rdf::Graph shapes = graph_of({{"S", "path", "p"}});
  rdf::Graph data = graph_of({{"a", "p", "b"}});
  for (bool union_with_source : {false, true}) {
    SCOPED_TRACE(union_with_source);
    auto ds = *FrozenDataset::freeze_with_shapes_graph(data, source_of(shapes), true, union_with_source);
    // Puts an entry in the closure cache so that its emptying can be seen below, even for an
    // insertion that adds nothing.
    ds->store_closure({0, "x", 0, std::nullopt}, std::make_shared<const TermIdSet>(TermIdSet{1}));
    ASSERT_TRUE(ds->insert_inferred_triples(testing::triples_of({{"a", "p", "b"}})).ok());
    EXPECT_EQ(ds->revision(), 0u);
    EXPECT_EQ(ds->closure_cache_size(), 0u);  // emptied all the same
    const std::uint64_t before = ds->statistics().triple_count;
    // One batch with a repeat inside it: the revision rises by one for the batch, not once for
    // each new triple.
    ASSERT_TRUE(ds->insert_inferred_triples(
                      testing::triples_of({{"a", "q", "c"}, {"a", "q", "c"}, {"S", "path", "p"}}))
                    .ok());
    EXPECT_EQ(ds->revision(), 1u);
    // (S path p) was only in the shapes graph: it is now part of the data
    // graph and of its copy, once in either view.
    auto copy = lines(materialize_graph(*ds, ds->scan_triples({})));
    EXPECT_EQ(copy, lines(graph_of({{"a", "p", "b"}, {"a", "q", "c"}, {"S", "path", "p"}})));
    EXPECT_EQ(lines(*ds, ds->scan_default_graph({})), copy);
    // With the union (S path p) was counted already, so only (a q c) is new to the statistics;
    // without it both are. Either way the total ends at 3.
    EXPECT_EQ(ds->statistics().triple_count, before + (union_with_source ? 1 : 2));
    EXPECT_TRUE(ds->contains(term("a"), term("q"), term("c")));
  }
}

TEST(FrozenDataset, RevisionNeverWraps) {
  auto ds = *FrozenDataset::freeze_data_graph(graph_of({{"a", "p", "b"}}));
  ds->set_revision_for_testing(UINT64_MAX);
  // A known triple needs no new revision, so it is accepted even at the limit.
  EXPECT_TRUE(ds->insert_inferred_triples(testing::triples_of({{"a", "p", "b"}})).ok());
  auto st = ds->insert_inferred_triples(testing::triples_of({{"a", "p", "c"}}));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message, "dataset revision overflowed u64");
  // The failed insertion leaves the revision at the limit; wrapping to 0 would make a changed
  // dataset look like a new one.
  EXPECT_EQ(ds->revision(), UINT64_MAX);
}

TEST(FrozenDataset, SessionsMayClearTheUnionAndRaiseTheRevision) {
  rdf::Graph shapes = graph_of({{"S", "path", "p"}, {"a", "p", "b"}});
  auto ds = *FrozenDataset::freeze_with_shapes_graph(graph_of({{"a", "p", "b"}}), source_of(shapes), true, true);
  const IdTriple only_shapes = *ds->intern_triple({term("S"), term("path"), term("p")});
  const IdTriple shared = *ds->intern_triple({term("a"), term("p"), term("b")});
  EXPECT_TRUE(ds->frozen_key_lookup(only_shapes));
  ds->set_union_with_source(false);
  EXPECT_FALSE(ds->frozen_key_lookup(only_shapes));
  // The shared triple is part of the data graph too, so turning the union off does not hide it.
  EXPECT_TRUE(ds->frozen_key_lookup(shared));
  EXPECT_FALSE(ds->contains(term("S"), term("path"), term("p")));
  EXPECT_TRUE(ds->raise_revision().ok());
  EXPECT_EQ(ds->revision(), 1u);
  ds->set_revision_for_testing(UINT64_MAX);
  EXPECT_FALSE(ds->raise_revision().ok());
}

TEST(FrozenDataset, ClosureCacheIsBoundedByTotalSize) {
  auto ds = *FrozenDataset::freeze_data_graph(rdf::Graph());
  // Makes a set of the n identifiers 0 to n - 1. They need no terms behind them, since the checks
  // below look only at presence and size.
  auto set_of = [](std::uint32_t n) {
    auto s = std::make_shared<TermIdSet>();
    s->reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) s->insert(i);
    return ClosureSet(std::move(s));
  };
  // A single set above the bound is not kept at all, which the null result shows.
  ds->store_closure({1, "p", 0, std::nullopt}, set_of(1000001));
  EXPECT_EQ(ds->cached_closure({1, "p", 0, std::nullopt}), nullptr);
  ds->store_closure({1, "p", 0, std::nullopt}, set_of(600000));
  // 600,000 + 500,000 would pass the bound. The newcomer is refused and the earlier entry stays;
  // nothing is evicted to make room.
  ds->store_closure({2, "p", 0, std::nullopt}, set_of(500000));
  EXPECT_NE(ds->cached_closure({1, "p", 0, std::nullopt}), nullptr);
  EXPECT_EQ(ds->cached_closure({2, "p", 0, std::nullopt}), nullptr);
  ds->store_closure({1, "p", 0, std::nullopt}, set_of(3));  // the first entry stays
  EXPECT_EQ(ds->cached_closure({1, "p", 0, std::nullopt})->size(), 600000u);
  EXPECT_EQ(ds->closure_cache_size(), 600000u);
}

TEST(FrozenDataset, ReadsADataGraphWithoutAnRdfGraphInBetween) {
  // Five statements, two triples: the second line is a repeat, the two language tags differ only
  // in case, and the last line belongs to a named graph, which this sink leaves out.
  const std::string text =
      "<http://x/a> <http://x/p> <http://x/b> .\n"
      "<http://x/a> <http://x/p> <http://x/b> .\n"
      "<http://x/n> <http://x/q> \"v\"@EN .\n"
      "<http://x/n> <http://x/q> \"v\"@en .\n"
      "<http://x/a> <http://x/p> <http://x/c> <http://x/g> .\n";
  DataGraphSink sink;
  ASSERT_TRUE(rdf::read_document(rdf::ReadSyntax::NQuads, text, {}, sink).ok());
  auto ds = sink.finish();
  rdf::Graph g;
  g.insert(term("a"), term("p"), term("b"));
  g.insert(term("n"), term("q"), rdf::Term::lang_literal("v", "EN"));
  EXPECT_EQ(lines(*ds, ds->scan_triples({})), lines(g));  // first tag spelling kept
  EXPECT_EQ(ds->statistics().triple_count, 2u);
}

// Literals reach the sink by their parts, not as terms: the read must hold
// the terms and triples that a read into a graph holds.
TEST(FrozenDataset, LiteralsByTheirPartsGiveWhatAGraphReadGives) {
  struct Case {
    const char* name;
    rdf::ReadSyntax syntax;
    std::string_view text;
  };
  // The first document sets equal and near-equal literals side by side: "7" and its xsd:string
  // form are one term, the integer 7 another, and en-GB and EN-gb one tag. The second has Turtle's
  // short forms, where 7 and "7"^^xsd:integer must meet again.
  const Case cases[] = {
      {"n-triples literal forms", rdf::ReadSyntax::NTriples,
       "<http://x/a> <http://x/p> \"7\" .\n"
       "<http://x/a> <http://x/p> \"7\"^^<http://www.w3.org/2001/XMLSchema#string> .\n"
       "<http://x/a> <http://x/p> \"7\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
       "<http://x/b> <http://x/p> \"7\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n"
       "<http://x/a> <http://x/q> \"7\"@en-GB .\n"
       "<http://x/b> <http://x/q> \"7\"@EN-gb .\n"
       "<http://x/a> <http://x/q> \"a\\tb\\u00E9\" .\n"
       "<http://x/b> <http://x/q> \"\" .\n"},
      {"turtle shorthand", rdf::ReadSyntax::Turtle,
       "@prefix x: <http://x/> . @prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n"
       "x:a x:p 7, 7.0, true, 1e3, \"7\"^^xsd:integer, '7', \"\"\"two\nlines\"\"\" ; x:q x:a, \"v\"@de, \"v\"@DE .\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataGraphSink sink;
    ASSERT_TRUE(rdf::read_document(c.syntax, c.text, {}, sink).ok());
    auto by_ids = sink.finish();
    rdf::Graph graph;
    rdf::GraphSink graph_sink(graph);
    ASSERT_TRUE(rdf::read_document(c.syntax, c.text, {}, graph_sink).ok());
    auto by_graph = *FrozenDataset::freeze_data_graph(graph);
    // Equal sizes catch a term interned twice by one route, which the sorted lines alone would not
    // reveal.
    EXPECT_EQ(by_ids->dictionary().size(), by_graph->dictionary().size());
    EXPECT_EQ(lines(*by_ids, by_ids->scan_triples({})), lines(*by_graph, by_graph->scan_triples({})));
  }
}

// The graph road interns a graph's triples in order; the interned road
// re-interns a read's dictionary in identifier order. Both must hand out the
// same identifiers, hold the same triples and relabel the same blank nodes.
TEST(FrozenDataset, InternedGraphFreezesAsItsGraphWould) {
  rdf::Graph shapes = graph_of({{"S", "path", "p"}, {"_:b", "p", "'v"}, {"a", "p", "b"}});
  const std::vector<rdf::Triple> read = {
      {term("a"), term("p"), term("b")},  // also in the shapes graph
      {term("_:b"), term("q"), rdf::Term::lang_literal("v", "EN")},
      {term("n"), term("q"), rdf::Term::lang_literal("v", "en")},  // one term with the first spelling
      {term("a"), term("p"), term("b")},  // a repeat
      {term("_:c"), term("p"), term("_:b")},
  };
  rdf::Graph graph;
  InternedGraph interned;
  for (const rdf::Triple& t : read) {
    // The graph drops the repeat, while the interned list keeps all five triples; freezing must
    // even this out.
    graph.insert(t);
    interned.triples.push_back({*interned.dictionary.intern_term(t.subject),
                                *interned.dictionary.intern_term(t.predicate),
                                *interned.dictionary.intern_term(t.object)});
  }
  auto source = source_of(shapes);
  for (bool relabel : {false, true}) {
    SCOPED_TRACE(relabel);
    auto by_graph = *FrozenDataset::freeze_with_shapes_graph(graph, source, relabel, false);
    std::vector<IdTriple> order;
    // Freezing consumes its input, so each round works on a copy.
    InternedGraph copy{interned.dictionary, interned.triples};
    auto by_ids = *FrozenDataset::freeze_with_shapes_graph(std::move(copy), source, relabel, false, &order);
    // Relabelled blank nodes get random labels: compare them by what they stand for.
    auto shown = [](const FrozenDataset& ds, TermId id) {
      const rdf::Term& t = ds.term_of(id);
      // A fresh label is traced back to the label it replaced; the map runs from given to fresh,
      // so it is searched by value.
      for (const auto& [given, fresh] : ds.dictionary().fresh_blank_nodes())
        if (fresh == t) return "fresh for " + given.to_ntriples();
      return t.to_ntriples();
    };
    ASSERT_EQ(by_ids->dictionary().size(), by_graph->dictionary().size());
    // Identifiers are compared one by one, so both routes must hand them out in the same order,
    // not merely hold the same terms.
    for (TermId id = 0; id < by_ids->dictionary().size(); ++id)
      EXPECT_EQ(shown(*by_ids, id), shown(*by_graph, id)) << id;
    // Only _:b occurs in both graphs; _:c collides with nothing and keeps its label.
    EXPECT_EQ(by_ids->dictionary().fresh_blank_nodes().size(), relabel ? 1u : 0u);
    auto shown_lines = [&](const FrozenDataset& ds) {
      std::vector<std::string> out;
      TripleCursor cursor = ds.scan_triples({});
      for (IdTriple t; cursor.next(t);)
        out.push_back(shown(ds, t.subject) + " " + shown(ds, t.predicate) + " " + shown(ds, t.object));
      std::sort(out.begin(), out.end());
      return out;
    };
    EXPECT_EQ(shown_lines(*by_ids), shown_lines(*by_graph));
    EXPECT_EQ(shown_lines(*by_ids).size(), 4u);
    EXPECT_EQ(by_ids->source_view()->filter.kind, by_graph->source_view()->filter.kind);
    EXPECT_EQ(by_ids->source_view()->filter.triples, by_graph->source_view()->filter.triples);
    EXPECT_EQ(by_ids->statistics().triple_count, by_graph->statistics().triple_count);
    EXPECT_EQ(by_ids->statistics().subject_count, by_graph->statistics().subject_count);
    // Document order, repeats included, in the dataset's identifiers.
    ASSERT_EQ(order.size(), read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(by_ids->term_of(order[i].predicate), read[i].predicate);
      // After relabelling, the subject _:b has another label, so subjects are compared only when
      // labels are kept.
      if (!relabel) {
        EXPECT_EQ(by_ids->term_of(order[i].subject), read[i].subject);
      }
    }
    // The third triple was written with en but reads back as EN: tags that differ in case are one
    // term, spelled as first met.
    EXPECT_EQ(by_ids->term_of(order[2].object).language(), "EN");
  }
}

TEST(FrozenDataset, CompiledDemandReachesTheLayers) {
  struct Set {
    std::vector<std::string> predicates;
    bool forward = false, inverse = false, any_predicate = false;
  };
  struct Unit {
    Set data, shapes_graph;
  };
  std::vector<Unit> units(2);
  units[0].data = {{"http://x/p"}, false, true, false};
  units[0].shapes_graph = {{"http://x/q"}, false, false, false};
  units[1].data = {{"http://x/r"}, true, false, true};
  SourceDemand demand = collect_compiled_demand(units);
  // p is there for its inverse use, and q comes from the shapes graph set with no direction asked;
  // r, a data predicate used forward, adds no IRI.
  EXPECT_EQ(demand.demand_iris, (std::vector<std::string>{"http://x/p", "http://x/q"}));
  EXPECT_TRUE(demand.subject_demand);
  EXPECT_FALSE(demand.object_demand);
}

}  // namespace
}  // namespace vezuzo::dataset
