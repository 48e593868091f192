// An OPTIONAL's condition that no left row can change is tested once per
// row of its optional side, not once per joined pair; the conjuncts of a
// condition are tested cheapest first, so that one already false or an
// error ends the test before an EXISTS evaluates its pattern. The answers
// are always those of the plain evaluation (no seeding, no pushdown).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sparql/eval/evaluator.h"
#include "sparql/eval/store/memory_store.h"
#include "sparql/parser/query_parser.h"
#include "support/answer_rows.h"
#include "support/counting_dataset.h"

namespace vezuzo::sparql {
namespace {

using rdf::Term;
using vezuzo::testing::CountingDataset;

Term ex(const std::string& local) { return Term::iri("http://ex/" + local); }

struct Plan {
  bool seeded = true;
  bool pushdown = true;
  const char* minting_key = nullptr;
};
constexpr Plan kPlain{false, false};

// Sorted answer rows of one run and the quads it read.
struct Outcome {
  std::vector<std::string> rows;
  std::size_t reads = 0;
};

Outcome run(MemoryStore& store, const std::string& text, Plan plan = {}) {
  auto query = parse_query("PREFIX ex: <http://ex/> " + text);
  if (!query.ok()) return {{"parse error: " + query.error().message}};
  EvaluatorOptions options;
  options.set_seeded_joins(plan.seeded);
  options.set_condition_pushdown(plan.pushdown);
  if (plan.minting_key) options.set_minting_key(plan.minting_key);
  auto prepared = PreparedQuery::prepare(std::move(*query), options);
  if (!prepared.ok()) return {{"error: " + prepared.error().message}};
  CountingDataset counting(store);
  Outcome out;
  out.rows = vezuzo::testing::answer_rows(*prepared, counting);
  out.reads = counting.visited;
  return out;
}

// 40 people with a name, each knowing two others; one in three with an
// e-mail.
MemoryStore people() {
  MemoryStore store;
  for (int i = 0; i < 40; ++i) {
    Term p = ex("p" + std::to_string(i));
    store.add(p, ex("name"), Term::literal("P" + std::to_string(i)));
    store.add(p, ex("knows"), ex("p" + std::to_string((i + 1) % 40)));
    store.add(p, ex("knows"), ex("p" + std::to_string((i * 7 + 3) % 40)));
    if (i % 3 == 0) store.add(p, ex("email"), Term::literal("p" + std::to_string(i) + "@x"));
  }
  return store;
}

// The OPTIONAL reads no more than its left side and its side filtered on
// its own (FILTERs in a group of their own), where the side is read once (a
// side sharing no variable with the left one, in seeded plans) or held
// whole; conjuncts reading left variables stay on the joined rows.
TEST(OptionalConditions, AConditionNoLeftRowCanChangeIsTestedOncePerRowOfItsSide) {
  struct Case {
    const char* left;
    const char* side;
    const char* side_filters;  // no left row can change them
    const char* pair_filters;  // read a left variable
  };
  const Case cases[] = {
      // A variable bound only inside the EXISTS: sameTerm is an error on
      // every row, and no row is extended.
      {"?a ex:name ?n .", "?q ex:knows ?r",
       "FILTER(EXISTS { ?s ex:knows ?t }) FILTER(sameTerm(?t, ?r))", ""},
      {"?a ex:name ?n .", "?q ex:knows ?r", "FILTER(EXISTS { ?r ex:email ?e })", ""},
      {"?a ex:name ?n .", "?q ex:knows ?r", "FILTER(NOT EXISTS { ?q ex:email ?e } && ?q != ?r)",
       ""},
      {"?a ex:name ?n .", "?q ex:knows ?r", "FILTER(EXISTS { ?r ex:email ?e })",
       "FILTER(?n != \"P3\")"},
      // A left variable the side binds in every row: each side row meets
      // two left rows.
      {"?a ex:knows ?b .", "?q ex:knows ?a", "FILTER(EXISTS { ?a ex:email ?e })", ""},
  };
  MemoryStore store = people();
  for (const Case& c : cases) {
    const std::string both = std::string("SELECT * { ") + c.left + " OPTIONAL { " + c.side + " " +
                             c.side_filters + " " + c.pair_filters + " } }";
    const std::string left = std::string("SELECT * { ") + c.left + " }";
    const std::string side = std::string("SELECT * { { ") + c.side + " " + c.side_filters + " } }";
    SCOPED_TRACE(both);
    const Outcome plain = run(store, both, kPlain);
    ASSERT_FALSE(plain.rows.empty());
    const bool shares = std::string(c.left).find("?a") != std::string::npos &&
                        std::string(c.side).find("?a") != std::string::npos;
    for (bool seeded : {true, false}) {
      SCOPED_TRACE(seeded ? "seeded" : "held whole");
      const Plan plan{seeded, true};
      const Outcome pushed = run(store, both, plan);
      EXPECT_EQ(pushed.rows, plain.rows);
      // A seeded side sharing a variable is read under each left row.
      if (seeded && shares) continue;
      EXPECT_LE(pushed.reads, run(store, left, plan).reads + run(store, side, plan).reads);
    }
  }
}

// Conditions whose answer a left row can change stay on the joined rows;
// moved to the side (its FILTERs in a group of their own) they would give
// other answers.
TEST(OptionalConditions, AConditionALeftRowCanChangeStaysOnTheJoinedRows) {
  struct Case {
    const char* side;
    const char* filter;
    const char* minting_key = nullptr;
  };
  const Case cases[] = {
      // A left variable named only inside the EXISTS, or under BOUND.
      {"?q ex:knows ?r", "FILTER(EXISTS { ?q ex:knows ?a })"},
      {"?q ex:knows ?r", "FILTER(!BOUND(?n))"},
      // A left variable the side binds in some rows only.
      {"?a ex:knows ?r OPTIONAL { ?r ex:email ?n }", "FILTER(!BOUND(?n) || ?n = \"P1\")"},
      // A minted value reads the whole joined row.
      {"?q ex:knows ?r", "FILTER(STRSTARTS(STRUUID(), \"a\"))", "key"},
      {"?q ex:knows ?r", "FILTER(RAND() < 0.5)", "key"},
  };
  MemoryStore store = people();
  for (const Case& c : cases) {
    const std::string left = "SELECT * { ?a ex:name ?n OPTIONAL { ";
    const std::string query = left + c.side + " " + c.filter + " } }";
    SCOPED_TRACE(query);
    Plan plain = kPlain;
    plain.minting_key = c.minting_key;
    const Outcome expected = run(store, query, plain);
    ASSERT_FALSE(expected.rows.empty());
    ASSERT_FALSE(expected.rows.front().starts_with("error")) << expected.rows.front();
    EXPECT_NE(run(store, left + "{ " + c.side + " " + c.filter + " } } }", plain).rows,
              expected.rows);
    for (bool seeded : {true, false}) {
      SCOPED_TRACE(seeded ? "seeded" : "held whole");
      EXPECT_EQ(run(store, query, {seeded, true, c.minting_key}).rows, expected.rows);
    }
  }
}

// A FILTER keeps a row only when every conjunct is true: one that is false
// or an error decides, and an EXISTS beside it is never evaluated. The
// query then reads what it reads without the EXISTS.
TEST(FilterConditions, AConjunctFalseOrAnErrorEndsTheTestBeforeAnExists) {
  struct Case {
    const char* with_exists;
    const char* without;
  };
  const Case cases[] = {
      // Over a UNION, false and an error (a string compared with a number).
      {"SELECT * { { ?a ex:name ?n } UNION { ?a ex:email ?n } "
       "FILTER(EXISTS { ?s ex:knows ?t } && ?n = \"none\") }",
       "SELECT * { { ?a ex:name ?n } UNION { ?a ex:email ?n } FILTER(?n = \"none\") }"},
      {"SELECT * { { ?a ex:name ?n } UNION { ?a ex:email ?n } "
       "FILTER(EXISTS { ?s ex:knows ?t }) FILTER(?n > 1) }",
       "SELECT * { { ?a ex:name ?n } UNION { ?a ex:email ?n } FILTER(?n > 1) }"},
      // After a BIND it reads.
      {"SELECT * { ?a ex:name ?n BIND(STR(?a) AS ?s) "
       "FILTER(NOT EXISTS { ?a ex:knows ?t } && ?s = \"none\") }",
       "SELECT * { ?a ex:name ?n BIND(STR(?a) AS ?s) FILTER(?s = \"none\") }"},
      // An OPTIONAL's condition on joined rows, and on its side's rows.
      {"SELECT * { ?a ex:name ?n OPTIONAL { ?a ex:knows ?r "
       "FILTER(EXISTS { ?r ex:knows ?t }) FILTER(?n = \"none\") } }",
       "SELECT * { ?a ex:name ?n OPTIONAL { ?a ex:knows ?r FILTER(?n = \"none\") } }"},
      {"SELECT * { ?a ex:name ?n OPTIONAL { ?q ex:knows ?r "
       "FILTER(EXISTS { ?s ex:knows ?t }) FILTER(sameTerm(?t, ?r)) } }",
       "SELECT * { ?a ex:name ?n OPTIONAL { ?q ex:knows ?r FILTER(sameTerm(?t, ?r)) } }"},
  };
  MemoryStore store = people();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.with_exists);
    const Outcome with = run(store, c.with_exists);
    const Outcome without = run(store, c.without);
    EXPECT_EQ(with.rows, without.rows);
    EXPECT_EQ(with.reads, without.reads);
  }
}

}  // namespace
}  // namespace vezuzo::sparql
