// The delta shortcut of rule inference: which plans have an answer, which
// focus nodes a delta names, the join order, and a small fixpoint driver
// whose delta runs end with exactly the triples of full runs.

#include <gtest/gtest.h>

#include <set>

#include "engine/shacl_sparql/native/native_delta.h"
#include "native_fixture.h"

namespace vezuzo::shacl_sparql {
namespace {

using namespace testing;
using rdf::Term;
using rdf::Triple;

// The dataset parameter is unnamed because lowering here does not look at the data. The pattern
// order thus depends on the query text alone.
NativePlan plan_of(const std::string& body, dataset::FrozenDataset&) {
  auto parsed = parse(body);
  EXPECT_TRUE(parsed.ok()) << parsed.error().message;
  opt::sparql_native::LowerOptions options;  // the query's own order
  auto lowered = opt::sparql_native::lower_sparql_native(*parsed, options);
  EXPECT_TRUE(lowered.lowered()) << lowered.reason;
  // A refused query has already been reported as a failure, and the empty plan only gives the
  // caller something to go on with.
  return lowered.plan ? *lowered.plan : NativePlan{};
}

// "none", or the focus terms sorted.
std::string delta_answer(const std::string& body, dataset::FrozenDataset& d,
                         const std::vector<Triple>& delta) {
  NativePlan plan = plan_of(body, d);
  auto answer = native_delta_foci(plan, d, delta);
  EXPECT_TRUE(answer.ok());
  // "none" and the empty string mean different things. "none" says the shortcut cannot name the
  // foci for this plan and delta, while an empty text says that it can and that there are none.
  if (!*answer) return "none";
  // The set sorts the terms, so the text does not depend on the order of the answer. Each term is
  // followed by a space, which is why the expected strings end in one.
  std::set<std::string> out;
  for (TermId id : **answer) out.insert(d.term_of(id).to_ntriples());
  std::string text;
  for (const auto& s : out) text += s + " ";
  return text;
}

TEST(NativeDelta, PlansWithoutAnAnswer) {
  auto d = freeze("ex:a ex:p ex:b . ex:b ex:q ex:c .");
  const std::vector<Triple> delta = {{ex("b"), ex("q"), ex("c")}};
  // Each query has one trait that rules out an answer: a FILTER, a BIND, a UNION, a path closure,
  // a projection without ?this, or no ?this at all.
  const char* none[] = {
      "SELECT * { ?this ex:p ?x FILTER(?x != ex:a) }",
      "SELECT * { ?this ex:p ?x BIND(STR(?x) AS ?s) }",
      "SELECT * { { ?this ex:p ?x } UNION { ?this ex:q ?x } }",
      "SELECT * { ?this ex:p+ ?x }",
      "SELECT ?x { ?this ex:p ?x }",
      "SELECT * { ?a ex:p ?b }",
  };
  for (const char* q : none) {
    SCOPED_TRACE(q);
    EXPECT_EQ(delta_answer(q, *d, delta), "none");
  }
  // The shape of the plan decides before the delta does: even an empty delta gives "none" here,
  // while the supported plan below gives an empty answer.
  EXPECT_EQ(delta_answer("SELECT * { ?a ex:p ?b }", *d, {}), "none");
  EXPECT_EQ(delta_answer("SELECT * { ?this ex:p ?x }", *d, {}), "");
}

TEST(NativeDelta, FocusNodesOfSolutionsUsingTheDelta) {
  auto d = freeze("ex:s1 ex:p ex:a . ex:s2 ex:p ex:a . ex:c ex:p ex:d . ex:e ex:p ex:f . "
                  "ex:f ex:q ex:g . ex:a ex:q ex:b .");
  const std::string chain = "SELECT * { ?this ex:p ?x . ?x ex:q ?y }";
  // The delta triple fits the second pattern and binds ?x to ex:a. Joining back through ex:p finds
  // both subjects that point at ex:a.
  EXPECT_EQ(delta_answer(chain, *d, {{ex("a"), ex("q"), ex("b")}}),
            "<http://ex/s1> <http://ex/s2> ");
  // The delta fits the first pattern, but ex:d has no ex:q triple, so no solution is completed and
  // ex:c is not named. In the next case ex:f has one, so ex:e is.
  EXPECT_EQ(delta_answer(chain, *d, {{ex("c"), ex("p"), ex("d")}}), "");
  EXPECT_EQ(delta_answer(chain, *d, {{ex("e"), ex("p"), ex("f")}}), "<http://ex/e> ");
  EXPECT_EQ(delta_answer("SELECT DISTINCT ?this { ?this ex:p ?x . ?x ex:q ?y }", *d,
                         {{ex("a"), ex("q"), ex("b")}}),
            "<http://ex/s1> <http://ex/s2> ");
  // No shared slot: no answer when the delta matches, empty when it does not.
  const std::string apart = "SELECT * { ?this ex:p ?x . ?y ex:q ?z }";
  EXPECT_EQ(delta_answer(apart, *d, {{ex("e"), ex("p"), ex("f")}}), "none");
  EXPECT_EQ(delta_answer(apart, *d, {{ex("e"), ex("r"), ex("f")}}), "");
  // A constant GRAPH pattern is never a pivot; a constant subject must match.
  EXPECT_EQ(delta_answer("SELECT * { ?this ex:p ?x GRAPH ex:g { ?x ex:q ?y } }", *d,
                         {{ex("a"), ex("q"), ex("b")}}),
            "");
  EXPECT_EQ(delta_answer("SELECT * { ?this ex:p ex:a . ex:zz ex:q ?y }", *d,
                         {{ex("a"), ex("q"), ex("b")}}),
            "");
}

TEST(NativeDelta, PicksTheMostSharedThenTheLast) {
  using opt::sparql_native::TripleScan;
  auto scan = [](Slot s, Slot o) { return TripleScan{s, Term::iri("http://ex/p"), o, {}, 0}; };
  const TripleScan p0 = scan(0, 1), p1 = scan(1, 2), p2 = scan(1, 3), p3 = scan(4, 5);
  std::vector<const TripleScan*> patterns = {&p0, &p1, &p2, &p3};
  const SlotSet bound = pattern_variables(p0);
  // Slots 0 and 1 are bound. Patterns 1 and 2 each share slot 1 and pattern 3 shares nothing, so
  // the tie goes to the later one. The result is a position in the list of remaining patterns, not
  // a pattern number.
  EXPECT_EQ(pick_next_pattern({1, 2, 3}, patterns, bound), 1u);  // pattern 2
  // Sharing no bound slot gives no pick at all, rather than a cross product.
  EXPECT_EQ(pick_next_pattern({3}, patterns, bound), std::nullopt);
  const TripleScan p4 = scan(0, 1);
  patterns.push_back(&p4);
  EXPECT_EQ(pick_next_pattern({4, 1, 2}, patterns, bound), 0u);  // two shared
}

// A rule run to its fixpoint: every pass runs the plan for the foci it is
// given and adds the template triples (?this ex:p ?z) the data lacks.
std::set<std::string> fixpoint(bool use_delta) {
  // The rule is the transitive closure of ex:p. The cycle a, b, c, d makes the derivations
  // overlap, while ex:e, ex:f and ex:g form a short tail that is finished after one pass.
  auto d = freeze("ex:a ex:p ex:b . ex:b ex:p ex:c . ex:c ex:p ex:d . ex:d ex:p ex:a . "
                  "ex:e ex:p ex:f . ex:f ex:q ex:a . ex:g ex:p ex:e .");
  NativePlan plan = plan_of("SELECT ?this ?z { ?this ex:p ?x . ?x ex:p ?z }", *d);
  const Slot z = *plan.var_index("z");
  std::vector<Term> foci;
  for (const char* n : {"a", "b", "c", "d", "e", "f", "g"}) foci.push_back(ex(n));
  // The bound only keeps a broken delta from looping forever. A full run needs three passes: the
  // first adds 5 triples, the second 8, the third none.
  for (int pass = 0; pass < 50; ++pass) {
    auto result = run_native_plan(plan, *d, foci);
    EXPECT_TRUE(result.ok());
    std::vector<Triple> added;
    for (std::size_t k = 0; k < foci.size(); ++k)
      for (const SlotValues& row : result->rows_per_focus[k]) {
        Triple t{foci[k], ex("p"), d->term_of(*slot_value(row, z))};
        TermId s = *d->dictionary().intern_term(t.subject);
        TermId p = *d->dictionary().intern_term(t.predicate);
        TermId o = *d->dictionary().intern_term(t.object);
        // The second check drops repeats within one pass. In pass 2, ex:a reaches ex:d through
        // both ex:b and ex:c, and neither row finds the triple in the data yet.
        if (!d->data_view_contains(s, p, o) &&
            std::find(added.begin(), added.end(), t) == added.end())
          added.push_back(t);
      }
    if (added.empty()) break;
    // The insert must come before the delta question, because a new solution may join two triples
    // of the same pass. After pass 1, ex:a reaches itself only through the new ex:a ex:p ex:c and
    // ex:c ex:p ex:a.
    EXPECT_TRUE(d->insert_inferred_triples(added).ok());
    if (use_delta) {
      auto next = native_delta_foci(plan, *d, added);
      EXPECT_TRUE(next.ok() && next->has_value());
      // The foci are replaced, not extended: a focus that the delta does not name can have no new
      // solution. After pass 1 only the four cycle nodes remain.
      foci.clear();
      for (TermId id : **next) foci.push_back(d->term_of(id));
    }
  }
  // Terms are compared as text because each run builds its own dataset, so ids need not agree
  // between the two.
  std::set<std::string> out;
  dataset::TripleCursor cursor = d->scan_pattern({}, std::nullopt);
  dataset::IdTriple t;
  while (cursor.next(t))
    out.insert(d->term_of(t.subject).to_ntriples() + d->term_of(t.predicate).to_ntriples() +
               d->term_of(t.object).to_ntriples());
  return out;
}

TEST(NativeDelta, DeltaRunsReachTheFullFixpoint) {
  const std::set<std::string> full = fixpoint(false);
  // The four cycle nodes reach each other and themselves, 16 triples. Adding e to f, g to e, g to
  // f and the one ex:q triple makes 20.
  EXPECT_EQ(full.size(), 20u);
  EXPECT_EQ(fixpoint(true), full);
}

}  // namespace
}  // namespace vezuzo::shacl_sparql
