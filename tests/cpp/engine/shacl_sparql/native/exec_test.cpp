// Runs of hand-checked plans: rows per focus, repeated slots, BIND without a
// value, DISTINCT per focus, PathScan ends, closures over cycles, and the
// row limit.

#include <gtest/gtest.h>

#include "engine/shacl_sparql/native/path_closure.h"
#include "native_fixture.h"

namespace vezuzo::shacl_sparql {
namespace {

using namespace testing;
using rdf::Term;

// Rows per focus as text: "?x=<...> ?y=<...>" per row, sorted.
std::vector<std::vector<std::string>> run(const std::string& body, dataset::FrozenDataset& d,
                                          const std::vector<Term>& foci,
                                          NativeRunOptions options = {}) {
  auto parsed = parse(body);
  EXPECT_TRUE(parsed.ok());
  auto lowered = lower(*parsed, d);
  EXPECT_TRUE(lowered.lowered()) << lowered.reason;
  auto result = run_native_plan(*lowered.plan, d, foci, options);
  EXPECT_TRUE(result.ok()) << result.error().message;
  // The outer list has one entry per focus in the order given, so a focus without solutions shows
  // as an empty list rather than going missing.
  std::vector<std::vector<std::string>> out;
  for (const auto& rows : result->rows_per_focus) {
    std::vector<std::string> texts;
    for (const SlotValues& row : rows) {
      std::string text;
      // A row holds pairs of slot and id, and a variable without a value has no pair. It is
      // therefore absent from the text instead of printed as empty.
      for (const auto& [slot, id] : row) {
        const std::string& name = lowered.plan->variables[slot];
        // ?this is left out because the position in the outer list already tells the focus. A row
        // that binds nothing else becomes "", so {""} means one row and {} means none.
        if (name == "this") continue;
        text += (text.empty() ? "?" : " ?") + name + "=" + d.term_of(id).to_ntriples();
      }
      texts.push_back(text);
    }
    // Row order is not part of what these tests promise, so it is sorted away.
    std::sort(texts.begin(), texts.end());
    out.push_back(texts);
  }
  return out;
}

using Lists = std::vector<std::vector<std::string>>;

TEST(NativeRun, RowsComeBackPerFocus) {
  auto d = freeze("ex:a ex:p ex:b . ex:c ex:p ex:c . ex:d ex:q ex:e .");
  // Without foci there are no lists at all, not one empty list.
  EXPECT_TRUE(run("SELECT ?x { ?this ex:p ?x }", *d, {}).empty());
  // The foci are neither in data order nor all in the data, which shows that the lists follow the
  // caller's order. The ASK plan still returns its rows with ?x.
  EXPECT_EQ(run("ASK { ?this ex:p ?x }", *d, {ex("d"), ex("a"), ex("zz")}),
            (Lists{{}, {"?x=<http://ex/b>"}, {}}));
  // A pattern without ?this answers for a focus the data lacks too.
  EXPECT_EQ(run("SELECT ?s { ?s ex:q ?o }", *d, {ex("nowhere")}),
            (Lists{{"?s=<http://ex/d>"}}));
  // A slot used twice must hold the same term in both places. Only ex:c points at itself, and its
  // row binds nothing but ?this.
  EXPECT_EQ(run("SELECT * { ?this ex:p ?this }", *d, {ex("a"), ex("c")}),
            (Lists{{}, {""}}));
  EXPECT_EQ(run("SELECT ?x { ?x ex:p ?x }", *d, {ex("a")}), (Lists{{"?x=<http://ex/c>"}}));
  EXPECT_EQ(run("SELECT ?x { ?this ex:unused ?x }", *d, {ex("a")}), (Lists{{}}));
}

TEST(NativeRun, BindWithoutValueKeepsTheRow) {
  auto d = freeze("ex:a ex:p _:b . ex:a ex:q 1 .");
  // STR of a blank node is an error, so ?s stays unbound while the row survives. Only the row
  // count is checked, as the label of the blank node is not fixed.
  EXPECT_EQ(run("SELECT ?x ?s { ?this ex:p ?x BIND(STR(?x) AS ?s) }", *d, {ex("a")})[0].size(), 1u);
  EXPECT_EQ(run("SELECT * { ?this ex:q ?x BIND(STR(?u) AS ?s) }", *d, {ex("a")}),
            (Lists{{"?x=\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>"}}));
  EXPECT_EQ(run("SELECT * { ?this ex:q ?x BIND(STR(ex:a) AS ?s) }", *d, {ex("a")}),
            (Lists{{"?x=\"1\"^^<http://www.w3.org/2001/XMLSchema#integer> ?s=\"http://ex/a\""}}));
  EXPECT_EQ(run("SELECT * { ?this ex:q ?x BIND(?x = 1 AS ?e) }", *d, {ex("a")}),
            (Lists{{"?x=\"1\"^^<http://www.w3.org/2001/XMLSchema#integer> ?e=\"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>"}}));
}

TEST(NativeRun, DistinctKeepsOneRowPerFocus) {
  auto d = freeze("ex:a ex:p ex:x , ex:y . ex:b ex:p ex:x . ex:x ex:q ex:v . ex:y ex:q ex:v .");
  // ex:a reaches ex:v through ex:x and ex:y, and DISTINCT merges the two rows. It does not merge
  // across foci: ex:b keeps its own row, and so does the second listing of ex:a.
  EXPECT_EQ(run("SELECT DISTINCT ?v { ?this ex:p/ex:q ?v }", *d, {ex("a"), ex("b"), ex("a")}),
            (Lists{{"?v=<http://ex/v>"}, {"?v=<http://ex/v>"}, {"?v=<http://ex/v>"}}));
  // Without DISTINCT both routes count, because the sequence path gives one row for each middle
  // node.
  EXPECT_EQ(run("SELECT ?v { ?this ex:p/ex:q ?v }", *d, {ex("a")})[0].size(), 2u);
}

TEST(NativeRun, PathScanEnds) {
  auto d = freeze("ex:a ex:p ex:b . ex:b ex:p ex:a . ex:c ex:p ex:d . ex:a ex:p ex:d .");
  // A zero-length path links a bound end to itself even when the term is not in the graph. With
  // ex:p+ in the next check the same focus has no row.
  EXPECT_EQ(run("SELECT ?v { ?this ex:p* ?v }", *d, {ex("lonely")}),
            (Lists{{"?v=<http://ex/lonely>"}}));
  EXPECT_EQ(run("SELECT ?v { ?this ex:p+ ?v }", *d, {ex("lonely")}), (Lists{{}}));
  EXPECT_EQ(run("SELECT ?v { ?this ex:p+ ?v }", *d, {ex("a")}),
            (Lists{{"?v=<http://ex/a>", "?v=<http://ex/b>", "?v=<http://ex/d>"}}));
  // Here the object is the bound end, so the answers are the nodes that lead to ex:d. ex:b counts
  // because it gets there through ex:a.
  EXPECT_EQ(run("SELECT ?v { ?v ex:p+ ?this }", *d, {ex("d")}),
            (Lists{{"?v=<http://ex/a>", "?v=<http://ex/b>", "?v=<http://ex/c>"}}));
  // Only the terms on a cycle; with * every term of the graph.
  EXPECT_EQ(run("SELECT ?x { ?x ex:p+ ?x }", *d, {ex("a")}),
            (Lists{{"?x=<http://ex/a>", "?x=<http://ex/b>"}}));
  // The zero-length match holds for each of the four terms a, b, c and d, whether or not it lies
  // on a cycle.
  EXPECT_EQ(run("SELECT ?x { ?x ex:p* ?x }", *d, {ex("a")})[0].size(), 4u);
  // Both ends constant: the row once, however many ways connect them.
  EXPECT_EQ(run("SELECT * { ex:a (ex:p|ex:p/ex:p)* ex:d }", *d, {ex("z")}), (Lists{{""}}));
  EXPECT_EQ(run("SELECT * { ex:d ex:p* ex:a }", *d, {ex("z")}), (Lists{{}}));
}

TEST(NativeRun, RowLimitFailsWithItsValue) {
  auto d = freeze("ex:a ex:p 1 , 2 , 3 . ex:b ex:p 1 , 2 , 3 .");
  // The three patterns share no variable, so each step multiplies the rows by the 6 triples: 6,
  // then 36, then 216.
  auto parsed = parse("SELECT * { ?a ex:p ?x . ?b ex:p ?y . ?c ex:p ?z }");
  auto lowered = lower(*parsed, *d);
  ASSERT_TRUE(lowered.lowered());
  NativeRunOptions options;
  // 36 rows fit under 100 and 216 do not, so the run fails at the third pattern. The failure is an
  // error result, not a shortened list of rows.
  options.row_limit = 100;
  auto result = run_native_plan(*lowered.plan, *d, {ex("a")}, options);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "native query needs more than 100 rows at one step");
  // The limit is inclusive: exactly 216 rows are still allowed.
  options.row_limit = 216;
  EXPECT_TRUE(run_native_plan(*lowered.plan, *d, {ex("a")}, options).ok());
}

TEST(NativeRun, BothEndsFreeOnALongChainStopsAtTheLimit) {
  // The chain has 2001 nodes and no cycle, so ?x ex:p+ ?x has no solution. Finding that out means
  // walking from each node to the end, 2000 + 1999 + ... + 1 steps.
  std::string chain;
  for (int i = 0; i < 2000; ++i)
    chain += "ex:n" + std::to_string(i) + " ex:p ex:n" + std::to_string(i + 1) + " .\n";
  auto d = freeze(chain);
  auto parsed = parse("SELECT ?x { ?x ex:p+ ?x }");
  auto lowered = lower(*parsed, *d);
  ASSERT_TRUE(lowered.lowered());
  NativeRunOptions options;
  // The limit has to count the work of the walk as well as the finished rows, otherwise this query
  // would never meet it.
  options.row_limit = 10000;
  // No row comes out, but the walk (about two million steps) is bounded.
  auto result = run_native_plan(*lowered.plan, *d, {ex("a")}, options);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "native query needs more than 10000 rows at one step");
}

// Closures compiled and walked directly.
struct Closure {
  // Held by reference, so the dataset must outlive the closure object.
  dataset::FrozenDataset& d;
  std::vector<std::string> operator()(const algebra::Path& path, const Term& start,
                                      std::uint8_t kind, bool backward = false,
                                      std::optional<Term> graph = std::nullopt) {
    auto compiled = backward ? compile_path_backward(path, d) : compile_path_forward(path, d);
    EXPECT_TRUE(compiled.ok());
    // No graph id means the default graph.
    std::optional<TermId> g;
    if (graph) g = *d.dictionary().intern_term(*graph);
    // The start is interned rather than looked up, since ex:lone is in no triple and still needs
    // an id to start from.
    auto set = path_closure(*d.dictionary().intern_term(start), *compiled, kind, d, g);
    std::vector<std::string> out;
    for (TermId id : *set) out.push_back(d.term_of(id).to_ntriples());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST(PathClosure, EveryKindOverCycles) {
  // The second argument is the named graph ex:g. Its single edge from ex:b to ex:c is missing from
  // the default graph, where ex:b leads back to ex:a.
  auto d = freeze("ex:a ex:p ex:b . ex:b ex:p ex:a . ex:x ex:s ex:y . ex:y ex:t ex:c .",
                  "ex:b ex:p ex:c .");
  Closure closure{*d};
  const algebra::Path p = algebra::Path::pred(ex("p"));
  using V = std::vector<std::string>;
  const std::string a = "<http://ex/a>", b = "<http://ex/b>", c = "<http://ex/c>",
                    x = "<http://ex/x>", lone = "<http://ex/lone>";
  // Kinds 0 and 2 contain the start even when it has no edges. Kind 1 needs at least one step, so
  // it contains the start only if a walk comes back to it, as from ex:a below.
  EXPECT_EQ(closure(p, ex("lone"), 0), V{lone});
  EXPECT_EQ(closure(p, ex("lone"), 1), V{});
  EXPECT_EQ(closure(p, ex("lone"), 2), V{lone});
  EXPECT_EQ(closure(p, ex("a"), 1), (V{a, b}));
  EXPECT_EQ(closure(p, ex("a"), 0), (V{a, b}));
  EXPECT_EQ(closure(p, ex("a"), 2), (V{a, b}));
  // Backward sequence walks its far end first.
  const algebra::Path st = algebra::Path::seq({algebra::Path::pred(ex("s")), algebra::Path::pred(ex("t"))});
  // From ex:c the walk takes ex:t back to ex:y first and then ex:s back to ex:x. Keeping the
  // written order would look for ex:s into ex:c and find nothing.
  EXPECT_EQ(closure(st, ex("c"), 1, true), V{x});
  EXPECT_EQ(closure(st, ex("x"), 1), V{c});
  // ^p forward is p backward.
  EXPECT_EQ(closure(algebra::Path::inverse(p), ex("a"), 1), closure(p, ex("a"), 1, true));
  // The named graph's own triples, cached apart from the default graph's.
  EXPECT_EQ(closure(p, ex("b"), 1, false, ex("g")), V{c});
  // Same path, start and kind as the line above but another graph, so a cache key without the
  // graph would return ex:c here.
  EXPECT_EQ(closure(p, ex("b"), 1), (V{a, b}));
  // An identity member reaches the start too; an empty alternative nothing.
  const algebra::Path with_id = algebra::Path::make_alt({algebra::Path::id(), p});
  EXPECT_EQ(closure(with_id, ex("a"), 2), (V{a, b}));
  EXPECT_EQ(closure(algebra::Path::make_alt({}), ex("a"), 1), V{});
  // The inner star already matches with zero steps, so one round of it reaches ex:lone although
  // kind 1 alone would not.
  EXPECT_EQ(closure(algebra::Path::make_star(p), ex("lone"), 1), V{lone});
}

}  // namespace
}  // namespace vezuzo::shacl_sparql
