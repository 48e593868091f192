/*
 * Checks an in-memory quad store: pattern scans with their estimates, the choice of graph, and the
 * mapping between terms and ids. The scan and graph tests share a small fixture whose helper turns
 * terms into ids, runs a scan and gathers the quads in a set. The interning tests start from an
 * empty store instead, because they check an exact term count and which spelling came first.
 */
#include "sparql/eval/store/memory_store.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace vezuzo::sparql {
namespace {

using rdf::Term;

// Six adds leave five quads: a p b, a p c and b q c in the default graph, c p a in g, and a q a in
// h. The counts expected by the tests below follow from this, so a new quad here changes them.
struct Fixture {
  MemoryStore store;
  Term a = Term::iri("http://x/a"), b = Term::iri("http://x/b"), c = Term::iri("http://x/c");
  Term p = Term::iri("http://x/p"), q = Term::iri("http://x/q");
  Term g = Term::iri("http://x/g"), h = Term::iri("http://x/h");
  Fixture() {
    store.add(a, p, b);
    store.add(a, p, c);
    store.add(b, q, c);
    store.add(a, p, b);  // duplicate collapses
    store.add(c, p, a, g);
    store.add(a, q, a, h);
  }
  // Returns distinct quads, so the size does not depend on the order of delivery. An empty
  // optional leaves that position unbound.
  std::set<std::tuple<TermId, TermId, TermId, TermId>> scan(std::optional<Term> s,
                                                            std::optional<Term> pr,
                                                            std::optional<Term> o,
                                                            GraphSelector<TermId> sel) {
    std::set<std::tuple<TermId, TermId, TermId, TermId>> out;
    auto id = [&](const std::optional<Term>& t) -> std::optional<TermId> {
      if (!t) return std::nullopt;
      // Interning gives an id even for a term the store has not seen; such an id simply matches no
      // quad.
      return store.intern(*t);
    };
    store.scan(id(s), id(pr), id(o), sel, [&](const EvalDataset::Quad& quad) {
      out.insert({quad.subject, quad.predicate, quad.object, quad.graph});
      // True asks the store to go on with the next quad.
      return true;
    });
    return out;
  }
};

TEST(MemoryStore, AnswersEveryBoundPositionCombination) {
  Fixture f;
  auto def = GraphSelector<TermId>::default_graph();
  struct Row {
    std::optional<Term> s, p, o;
    std::size_t count;
  };
  // The first eight rows cover the eight ways to bind subject, predicate and object. For example,
  // p alone finds a p b and a p c, so 2. The last two bind known terms without a match: c p a
  // exists only in graph g, and b occurs as a subject only with q.
  const Row rows[] = {
      {{}, {}, {}, 3},     {f.a, {}, {}, 2},  {{}, f.p, {}, 2},  {{}, {}, f.c, 2},
      {f.a, f.p, {}, 2},   {f.a, {}, f.c, 1}, {{}, f.q, f.c, 1}, {f.a, f.p, f.b, 1},
      {f.c, f.p, f.a, 0},  {f.b, f.p, {}, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.count);
    auto found = f.scan(row.s, row.p, row.o, def);
    EXPECT_EQ(found.size(), row.count);
    // The estimate must equal the true count here, not just come close to it.
    EXPECT_EQ(f.store.estimate(row.s ? std::optional(f.store.intern(*row.s)) : std::nullopt,
                               row.p ? std::optional(f.store.intern(*row.p)) : std::nullopt,
                               row.o ? std::optional(f.store.intern(*row.o)) : std::nullopt, def),
              row.count);
    for (auto& [s, p, o, g] : found) {
      if (row.s) {
        EXPECT_EQ(s, f.store.intern(*row.s));
      }
      if (row.p) {
        EXPECT_EQ(p, f.store.intern(*row.p));
      }
      if (row.o) {
        EXPECT_EQ(o, f.store.intern(*row.o));
      }
      EXPECT_EQ(g, f.store.default_graph_id());
    }
  }
}

TEST(MemoryStore, SelectsNamedGraphsAndNeverMixesInTheDefaultGraph) {
  Fixture f;
  TermId g = f.store.intern(f.g), h = f.store.intern(f.h);
  EXPECT_EQ(f.scan({}, {}, {}, GraphSelector<TermId>::named(g)).size(), 1u);
  // One quad from g and one from h make 2; the three default-graph quads must stay out.
  auto all = f.scan({}, {}, {}, GraphSelector<TermId>::any_named());
  EXPECT_EQ(all.size(), 2u);
  for (auto& quad : all) EXPECT_TRUE(std::get<3>(quad) == g || std::get<3>(quad) == h);
  // An unknown graph name interns but matches nothing.
  TermId unknown = f.store.intern(Term::iri("http://x/nowhere"));
  EXPECT_TRUE(f.scan({}, {}, {}, GraphSelector<TermId>::named(unknown)).empty());
  std::vector<TermId> names;
  f.store.named_graphs([&](TermId id) { names.push_back(id); });
  EXPECT_EQ(names.size(), 2u);
}

TEST(MemoryStore, InternsOnceAndRoundTrips) {
  MemoryStore store;
  Term lit = Term::lang_literal("chat", "fr");
  TermId id = store.intern(lit);
  EXPECT_EQ(store.intern(Term::lang_literal("chat", "fr")), id);
  EXPECT_EQ(store.term(id), lit);
  // The same text without a language tag is a different term, and looking it up must not add it.
  EXPECT_FALSE(store.find(Term::literal("chat")).has_value());
  EXPECT_NE(id, store.default_graph_id());
  // Through many growths of the table every term keeps its one id.
  std::vector<TermId> ids;
  for (int i = 0; i < 5000; ++i) ids.push_back(store.intern(Term::literal(std::to_string(i))));
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(store.find(Term::literal(std::to_string(i))), ids[i]);
    ASSERT_EQ(store.intern(Term::literal(std::to_string(i))), ids[i]);
    ASSERT_EQ(store.term(ids[i]), Term::literal(std::to_string(i)));
  }
  EXPECT_EQ(store.find(lit), id);
  EXPECT_FALSE(store.find(Term::iri("0")).has_value());
  // The tagged literal plus 5000 numbers make 5001. Repeated interning and failed lookups add
  // nothing to the count.
  EXPECT_EQ(store.term_count(), 5001u);
}

TEST(MemoryStore, LanguageTagsMatchWithoutCaseAndKeepTheFirstSpelling) {
  MemoryStore store;
  TermId first = store.intern(Term::lang_literal("chat", "FR"));
  EXPECT_EQ(store.intern(Term::lang_literal("chat", "fr")), first);
  EXPECT_EQ(store.find(Term::lang_literal("chat", "Fr")), first);
  // "FR" was interned first, so the later "fr" returns the same id without changing the stored
  // tag.
  EXPECT_EQ(store.term(first).language(), "FR");
}

}  // namespace
}  // namespace vezuzo::sparql
