/*
 * Checks that a SPARQL constraint gives a focus node the same rows by whichever road it runs.
 * Tests build a context over a small graph and pass a constraint to eval_sparql_constraint, which
 * compiles it once per key and answers for $this as the focus. A native plan or the evaluator does
 * the work, and prefetch_sparql_constraint can answer many foci beforehand into a cache on the
 * compiled constraint. The context holds the compiled constraints, parsed queries, row limit and
 * native switch, so the order of calls within a test matters. Per-focus evaluator runs serve as
 * the reference when roads are compared.
 */
#include "engine/shacl_sparql/compiled_constraint.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/shacl_sparql/batch_safety.h"
#include "engine/shacl_sparql/prefetch.h"
#include "engine/shacl_sparql/sparql_rules.h"
#include "fixtures.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::shacl_sparql {
namespace {

using testing::context_of;
using testing::ex;
using testing::kPrefix;

// The signs of the ex:p values drive the filters: ex:a has one of each, ex:b a negative one, ex:c
// a positive one and ex:d none. Blank nodes carry an ex:id so that tests can find them again.
const char* kData = R"(
ex:a ex:p 1, -2 ; ex:q ex:b .
ex:b ex:p -5 ; ex:q ex:c .
ex:c ex:p 3 ; ex:r "x" .
ex:d ex:q ex:a .
[] ex:id "b1" ; ex:p -1 ; ex:q ex:a .
[] ex:id "b2" ; ex:p 4 .
[] ex:id "s1" ; ex:limit 0 .
[] ex:id "s2" ; ex:limit 100 .
)";

// A node of the context's dataset found by its ex:id.
rdf::Term node(SparqlContext& context, std::string_view id) {
  // Blank nodes are looked up by query in the context's own dataset, since the document gives them
  // no label to refer to. The id must be one the data holds.
  auto query = sparql::parse_query(kPrefix + "SELECT ?n WHERE { ?n ex:id \"" + std::string(id) + "\" }");
  auto prepared = sparql::PreparedQuery::prepare(std::move(query).value());
  auto results = prepared->execute(context.eval_dataset());
  auto row = results->next_solution();
  EXPECT_TRUE(row.ok() && *row) << id;
  return *(**row)[0];
}

algebra::SparqlConstraint constraint(std::string_view query) {
  algebra::SparqlConstraint c;
  c.query = kPrefix + std::string(query);
  return c;
}

// A failed evaluation is recorded as a test failure and then read as no rows, so the caller can go
// on.
std::vector<ConstraintRow> rows(SparqlContext& context, const algebra::SparqlConstraint& c,
                                const rdf::Term& focus) {
  auto result = eval_sparql_constraint(context, c, focus);
  EXPECT_TRUE(result.ok()) << result.error().message;
  return result.ok() ? std::move(result).value() : std::vector<ConstraintRow>();
}

// Row order is not part of a comparison, so the texts are sorted; the bindings inside a row keep
// their order. Each binding ends in a space, which expected strings must include.
std::vector<std::string> texts(const std::vector<ConstraintRow>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    std::string text;
    for (const auto& [name, term] : row.bindings) text += name + "=" + term.to_ntriples() + " ";
    out.push_back(text);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string integer(int v) {
  return "\"" + std::to_string(v) + "\"^^<http://www.w3.org/2001/XMLSchema#integer>";
}

TEST(CompiledConstraint, RowsPerFocusOfEveryKind) {
  auto context = context_of(kData);
  auto c = constraint("SELECT $this ?value WHERE { $this ex:p ?value FILTER (?value < 0) }");
  auto a = rows(*context, c, ex("a"));
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].value->to_ntriples(), integer(-2));
  EXPECT_FALSE(a[0].path.has_value());
  EXPECT_FALSE(a[0].message.has_value());
  // The query also selects $this, yet the row lists value alone: the focus is not repeated among
  // the bindings.
  EXPECT_EQ(texts(a), std::vector<std::string>{"value=" + integer(-2) + " "});
  EXPECT_TRUE(rows(*context, c, ex("c")).empty());
  // A blank-node focus matches itself only, never as a wildcard.
  EXPECT_EQ(texts(rows(*context, c, node(*context, "b1"))),
            std::vector<std::string>{"value=" + integer(-1) + " "});
  EXPECT_TRUE(rows(*context, c, node(*context, "b2")).empty());
  // A literal focus in predicate position matches nothing.
  auto predicate = constraint("SELECT ?s WHERE { ?s $this ?o }");
  // RDF allows no literal as a predicate; the result is an empty answer and not an error.
  EXPECT_TRUE(rows(*context, predicate, rdf::Term::literal("x")).empty());
  EXPECT_EQ(rows(*context, predicate, ex("r")).size(), 1u);
}

TEST(CompiledConstraint, AskGivesOneEmptyRowForTrue) {
  auto context = context_of(kData);
  auto c = constraint("ASK { $this ex:p ?v FILTER (?v < 0) }");
  auto a = rows(*context, c, ex("a"));
  ASSERT_EQ(a.size(), 1u);
  // ASK has no variables to report, so a true answer is a row with all its fields left at their
  // defaults.
  EXPECT_EQ(a[0], ConstraintRow{});
  EXPECT_TRUE(rows(*context, c, ex("c")).empty());
}

TEST(CompiledConstraint, StaticValuesBlankNodesIncludedAreNoWildcards) {
  auto context = context_of(kData);
  auto c = constraint(
      "SELECT ?value WHERE { $this ex:p ?value . $currentShape ex:limit ?l FILTER (?value > ?l) }");
  // The shape node stands for $currentShape, whose limit is 0: the 3 of ex:c exceeds it and the -5
  // of ex:b does not.
  c.shape = node(*context, "s1");
  EXPECT_EQ(rows(*context, c, ex("c")).size(), 1u);
  EXPECT_TRUE(rows(*context, c, ex("b")).empty());
  // A parameter bound to a blank node, likewise.
  auto p = constraint("SELECT ?value WHERE { $this ex:p ?value . $lim ex:limit ?l FILTER (?value > ?l) }");
  // The limit of this node is 100, which 3 does not exceed. Were the blank node treated as a
  // variable, it would also match the node with limit 0 and give a row.
  p.extra_bindings = {{"lim", node(*context, "s2")}};
  EXPECT_TRUE(rows(*context, p, ex("c")).empty());
  // The same on the native road: the blank node is a constant of the plan.
  auto native = constraint("SELECT ?l WHERE { $this ex:p ?v . $currentShape ex:limit ?l }");
  // No filter here, so a wildcard would show at once: it would return both limits, 0 and 100,
  // instead of 0 alone.
  native.shape = node(*context, "s1");
  ASSERT_TRUE((*compile_constraint(*context, native))->native_plan.has_value());
  EXPECT_EQ(texts(rows(*context, native, ex("c"))), std::vector<std::string>{"l=" + integer(0) + " "});
  context->set_native_execution(false);
  EXPECT_EQ(texts(rows(*context, native, ex("c"))), std::vector<std::string>{"l=" + integer(0) + " "});
  context->set_native_execution(true);
  // Without a shape, currentShape stays a variable.
  auto free = constraint("SELECT ?value WHERE { $this ex:p ?value . $currentShape ex:limit ?l FILTER (?value > ?l) }");
  // The free variable reaches both limit nodes; 3 exceeds 0 but not 100, hence one row.
  EXPECT_EQ(rows(*context, free, ex("c")).size(), 1u);
}

TEST(CompiledConstraint, ValueBoundToThis) {
  auto context = context_of(kData);
  auto c = constraint("SELECT $value WHERE { $value ex:q ?o }");
  // With this flag $value stands for the focus. Left free, it would match the four subjects of
  // ex:q whatever the focus, and ex:c would not come out empty.
  c.bind_value_to_this = true;
  EXPECT_EQ(rows(*context, c, ex("a")).size(), 1u);
  EXPECT_TRUE(rows(*context, c, ex("c")).empty());
}

TEST(CompiledConstraint, CompiledOncePerKey) {
  auto context = context_of(kData);
  auto c = constraint("ASK { $this ex:p ?v }");
  auto first = compile_constraint(*context, c);
  auto again = compile_constraint(*context, c);
  ASSERT_TRUE(first.ok() && again.ok());
  // Equal pointers show that the second call returned the stored object and did not compile an
  // equal one.
  EXPECT_EQ(first->get(), again->get());
  auto other = c;
  other.shape = ex("S");
  auto with_shape = compile_constraint(*context, other);
  EXPECT_NE(with_shape->get(), first->get());
  auto param = c;
  // The values of the parameters belong to the key, not just their names, because they are built
  // into the compiled query.
  param.extra_bindings = {{"x", ex("1")}};
  auto param2 = c;
  param2.extra_bindings = {{"x", ex("2")}};
  EXPECT_NE(compile_constraint(*context, param)->get(), compile_constraint(*context, param2)->get());
  // The four are the plain constraint, the one with a shape, and x bound to ex:1 and to ex:2.
  // Their query text is the same, so it was parsed once.
  EXPECT_EQ(context->compiled_constraints.size(), 4u);
  EXPECT_EQ(context->parsed_queries.size(), 1u);
}

TEST(CompiledConstraint, Failures) {
  auto context = context_of(kData);
  struct Case {
    algebra::SparqlConstraint constraint;
    std::string error;
  };
  auto bad_name = constraint("ASK { $this ex:p ?v }");
  bad_name.extra_bindings = {{"a b", ex("x")}};
  auto bad_path = constraint("SELECT $this WHERE { $this $PATH ?v }");
  // The identity path has no written form as a step of a sequence. As a branch of an alternative
  // it does, namely the question mark used in the path test further down.
  bad_path.path = algebra::Path::make_seq({algebra::Path::id(), algebra::Path::pred(ex("p"))});
  // The first three cases fail before there is anything to store. The last three compile and fail
  // when run, which accounts for the three stored constraints counted below.
  std::vector<Case> cases = {
      {constraint("SELECT WHERE {"), "line"},
      {bad_name, "The variable name is invalid"},
      {bad_path, "SHACL path cannot be expressed as a SPARQL property path: Seq("},
      {constraint("CONSTRUCT { $this ex:p ?v } WHERE { $this ex:p ?v }"),
       "SPARQL constraint unexpectedly produced graph results"},
      {constraint("SELECT ?failure WHERE { $this ex:p ?v BIND (true AS ?failure) }"),
       "SPARQL constraint reported ?failure for focus node <http://ex/a>"},
      // A boolean's value is read after XSD white space, here as everywhere.
      {constraint("SELECT ?failure WHERE { $this ex:p ?v "
                  "BIND (\" true \"^^<http://www.w3.org/2001/XMLSchema#boolean> AS ?failure) }"),
       "SPARQL constraint reported ?failure for focus node <http://ex/a>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto result = eval_sparql_constraint(*context, c.constraint, ex("a"));
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message.find(c.error), std::string::npos) << result.error().message;
  }
  // Failed compilations are not cached; a false ?failure is no failure.
  EXPECT_EQ(context->compiled_constraints.size(), 3u);
  // The one ex:p value of ex:c gives one ordinary row.
  EXPECT_EQ(rows(*context, constraint("SELECT ?failure WHERE { $this ex:p ?v BIND (false AS ?failure) }"),
                 ex("c"))
                .size(),
            1u);
}

TEST(CompiledConstraint, RowLimitOfTheContext) {
  auto context = context_of(kData);
  context->set_row_limit(3);
  // The three patterns share no variables, so their matches multiply: 2 values for ex:a times 17
  // triples times 17 triples is 578 rows, far above the limit of 3.
  auto result = eval_sparql_constraint(
      *context, constraint("SELECT ?s ?o WHERE { $this ex:p ?x . ?s ?p ?o . ?s2 ?p2 ?o2 } ORDER BY ?o"), ex("a"));
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("3"), std::string::npos) << result.error().message;
  // The native road holds rows under the same limit.
  auto cross = constraint("SELECT ?s WHERE { $this ex:p ?x . ?s ?p ?o . ?s2 ?p2 ?o2 }");
  ASSERT_TRUE((*compile_constraint(*context, cross))->native_plan.has_value());
  auto native = eval_sparql_constraint(*context, cross, ex("a"));
  ASSERT_FALSE(native.ok());
  EXPECT_NE(native.error().message.find("3"), std::string::npos) << native.error().message;
}

TEST(CompiledConstraint, DiagnosticListsBindingsInOrderAndSortedRows) {
  auto context = context_of(kData, /*name_shapes_graph=*/true);
  auto c = constraint(
      "SELECT ?value ?message WHERE { $this ex:p ?value BIND (\"low\" AS ?message) FILTER (?value < $max) }");
  c.shape = ex("S");
  // With max at 0, the -2 of ex:a passes the filter and 1 does not, so one row is found. The
  // second parameter is not used by the query but is still listed in the diagnostic.
  c.extra_bindings = {{"max", rdf::Term::typed_literal("0", "http://www.w3.org/2001/XMLSchema#integer")},
                      {"other", ex("o")}};
  auto found = rows(*context, c, ex("a"));
  ASSERT_EQ(found.size(), 1u);
  auto diagnostic = build_sparql_diagnostic(*context, c, ex("a"), found);
  ASSERT_TRUE(diagnostic.ok()) << diagnostic.error().message;
  std::vector<std::string> names;
  for (const auto& [name, term] : diagnostic->bindings) names.push_back(name);
  // The focus comes first, then shape and shapes graph, then the extra bindings in the order
  // given. The shapes graph appears because the context was built with a name for it.
  EXPECT_EQ(names, (std::vector<std::string>{"this", "currentShape", "shapesGraph", "max", "other"}));
  ASSERT_EQ(diagnostic->results.size(), 1u);
  ASSERT_EQ(diagnostic->results[0].size(), 2u);
  // Inside a result the bindings are sorted by name: message comes first although the query
  // selects value before it.
  EXPECT_EQ(diagnostic->results[0][0].first, "message");
  EXPECT_EQ(diagnostic->results[0][1].first, "value");
  // The query as it ran: static values in, $this free; it parses again.
  EXPECT_NE(diagnostic->query.find("?this"), std::string::npos);
  EXPECT_EQ(diagnostic->query.find("$max"), std::string::npos);
  EXPECT_TRUE(sparql::parse_query(diagnostic->query).ok());
}

TEST(CompiledConstraint, PathOfEveryKindAnswersAsThePathWrittenInPlace) {
  using algebra::Path;
  Path p = Path::pred(ex("p")), q = Path::pred(ex("q"));
  struct Case {
    Path path;
    const char* written;
  };
  // Each written form must mean the same as the path beside it, as the test compares the two runs
  // and has no fixed answers of its own.
  std::vector<Case> cases = {
      {p, "ex:p"},
      {Path::make_inverse(q), "^ex:q"},
      {Path::make_seq({q, p}), "ex:q/ex:p"},
      {Path::make_alt({p, q}), "ex:p|ex:q"},
      {Path::make_star(q), "ex:q*"},
      {Path::make_alt({Path::id(), q}), "ex:q?"},
      {Path::one_or_more(q), "ex:q+"},
  };
  // The placeholder stands in a plain pattern, inside NOT EXISTS, inside a sub-select, and twice
  // in one query, where the second use starts from ?v and not from the focus.
  const std::vector<std::string> queries = {
      "SELECT $this ?value WHERE { $this $PATH ?value }",
      "SELECT $this WHERE { $this ex:q ?x FILTER NOT EXISTS { $this $PATH ex:c } }",
      "SELECT $this ?value WHERE { { SELECT $this ?value WHERE { $this $PATH ?value } } }",
      "ASK { $this $PATH ?v FILTER EXISTS { ?v $PATH ?w } }",
  };
  auto context = context_of(kData);
  std::vector<rdf::Term> foci = {ex("a"), ex("b"), ex("c"), ex("d"), node(*context, "b1")};
  for (const auto& c : cases) {
    for (const auto& query : queries) {
      SCOPED_TRACE(std::string(c.written) + " in " + query);
      auto with_path = constraint(query);
      with_path.path = c.path;
      std::string in_place = query;
      // Replaces occurrences until none is left; 5 is the length of the placeholder. The loop ends
      // because no written path contains the placeholder itself.
      for (std::size_t at; (at = in_place.find("$PATH")) != std::string::npos;)
        in_place.replace(at, 5, c.written);
      for (const auto& focus : foci)
        EXPECT_EQ(texts(rows(*context, with_path, focus)), texts(rows(*context, constraint(in_place), focus)))
            << focus.to_ntriples();
    }
  }
}

using Answers = std::vector<base::Result<std::vector<ConstraintRow>>>;

// Both lists need one answer for each focus, in the order of foci. Failures must match by message,
// successes by their rows in any order.
void expect_same(const Answers& expected, const Answers& got, const std::vector<rdf::Term>& foci,
                 const char* what) {
  SCOPED_TRACE(what);
  for (std::size_t i = 0; i < foci.size(); ++i) {
    ASSERT_EQ(expected[i].ok(), got[i].ok()) << foci[i].to_ntriples();
    if (!got[i].ok()) {
      EXPECT_EQ(got[i].error().message, expected[i].error().message);
      continue;
    }
    EXPECT_EQ(texts(*got[i]), texts(*expected[i])) << foci[i].to_ntriples();
  }
}

// Per-focus runs on the evaluator, per-focus native runs, and both prefetch
// roads give each focus the same rows. The evaluator prefetches only where
// its batch run answers as the per-focus runs do.
void expect_prefetch_agrees(const std::string& query, bool evaluator_prefetches) {
  SCOPED_TRACE(query);
  auto context = context_of(kData);
  auto c = constraint(query);
  // The list mixes ordinary nodes with a node absent from the data, a repeated node, a blank node
  // and a literal, as a batch run could treat any of these differently from a single run.
  std::vector<rdf::Term> foci = {ex("a"), ex("b"), ex("c"), ex("d"), ex("none"), ex("a"),
                                 node(*context, "b1"), rdf::Term::literal("x")};
  auto answers = [&] {
    Answers out;
    for (const auto& focus : foci) out.push_back(eval_sparql_constraint(*context, c, focus));
    return out;
  };
  // The reference is taken first, with the native road off and before any prefetch, so no cache
  // can have shaped it.
  context->set_native_execution(false);
  Answers expected = answers();
  // This returns the object that the runs above stored in the context, so the prefetch state set
  // later can be watched through it.
  auto compiled = compile_constraint(*context, c);
  ASSERT_TRUE(compiled.ok());
  bool native = (*compiled)->native_plan.has_value();
  context->set_native_execution(true);
  expect_same(expected, answers(), foci, "native per focus");

  ASSERT_TRUE(prefetch_sparql_constraint(*context, c, foci).ok());
  // With the native road on, either a native plan or a query fit for the evaluator's batch run is
  // enough to build a cache.
  EXPECT_EQ((*compiled)->prefetch.has_value(), native || evaluator_prefetches);
  expect_same(expected, answers(), foci, "native prefetch");

  (*compiled)->prefetch.reset();
  // The cache was cleared just above because a prefetch does nothing while one is held; without
  // that, this round would test the native cache again.
  context->set_native_execution(false);
  ASSERT_TRUE(prefetch_sparql_constraint(*context, c, foci).ok());
  EXPECT_EQ((*compiled)->prefetch.has_value(), evaluator_prefetches);
  expect_same(expected, answers(), foci, "evaluator prefetch");
}

TEST(Prefetch, AnswersEqualPerFocusAnswers) {
  expect_prefetch_agrees("SELECT ?value WHERE { $this ex:p ?value FILTER (?value < 0) }", true);
  expect_prefetch_agrees("ASK { $this ex:p ?v FILTER (?v < 2) }", true);
  expect_prefetch_agrees("SELECT DISTINCT ?o WHERE { $this ex:q/ex:q? ?o } ORDER BY ?o", true);
  expect_prefetch_agrees("SELECT ?v WHERE { $this ex:p ?v OPTIONAL { $this ex:q ?o } }", true);
  expect_prefetch_agrees("SELECT $this ?x WHERE { { SELECT $this ?x WHERE { $this ex:q ?x } } }", true);
  // Foci with an ex:q value must fail with their own message while the others give no rows, so the
  // prefetch has to keep failures apart per focus.
  expect_prefetch_agrees("SELECT ?failure WHERE { $this ex:q ?x BIND (true AS ?failure) }", true);
  // Refused: LIMIT, $this only inside OPTIONAL, a sub-select that does not project $this.
  expect_prefetch_agrees("SELECT ?v WHERE { $this ex:p ?v } LIMIT 1", false);
  expect_prefetch_agrees("SELECT ?v WHERE { ?s ex:p ?v OPTIONAL { $this ex:q ?s } }", false);
  expect_prefetch_agrees("SELECT ?v WHERE { { SELECT ?v WHERE { $this ex:p ?v } } }", false);
  // An aggregate without GROUP BY counts over the whole run: ex:a alone gives 2, while a run over
  // many foci would add their solutions together.
  expect_prefetch_agrees("SELECT (COUNT(*) AS ?n) WHERE { $this ex:p ?v }", false);
  // Zero steps from a focus the data lacks; a FILTER or OPTIONAL over $this
  // where a free run has not bound it yet.
  expect_prefetch_agrees("ASK { $this ex:q* ?v }", false);
  expect_prefetch_agrees("SELECT ?v WHERE { { ?v ex:p ?x FILTER (?v != $this) } $this ex:q ?v }", false);
  expect_prefetch_agrees("SELECT ?v WHERE { $this ex:q ?v { ?v ex:p ?x OPTIONAL { ?v ex:q $this } } }", false);
}

TEST(Prefetch, ConditionsAndLifecycle) {
  auto context = context_of(kData);
  auto c = constraint("SELECT ?value WHERE { $this ex:p ?value FILTER (?value < 0) }");
  // Neither a single focus nor a focus beside a blank node leads to a cache, as the check after
  // these two calls shows.
  ASSERT_TRUE(prefetch_sparql_constraint(*context, c, {ex("a")}).ok());
  ASSERT_TRUE(prefetch_sparql_constraint(*context, c, {ex("a"), node(*context, "b1")}).ok());
  auto compiled = *compile_constraint(*context, c);
  EXPECT_FALSE(compiled->prefetch.has_value());
  // The same node given twice is enough to build a cache, which then holds it once.
  ASSERT_TRUE(prefetch_sparql_constraint(*context, c, {ex("a"), ex("a")}).ok());
  ASSERT_TRUE(compiled->prefetch.has_value());
  EXPECT_EQ(compiled->prefetch->prefetched.size(), 1u);
  // A second prefetch with other nodes does nothing.
  ASSERT_TRUE(prefetch_sparql_constraint(*context, c, {ex("b"), ex("c")}).ok());
  EXPECT_FALSE(compiled->prefetch->prefetched.contains(ex("b")));
  // Triples already present change nothing; a new one drops the cache.
  auto xsd = [](int v) { return rdf::Term::typed_literal(std::to_string(v), "http://www.w3.org/2001/XMLSchema#integer"); };
  // The data already has this triple, so answers computed earlier still hold and the cache may
  // stay.
  ASSERT_TRUE(refresh_prepared_queries(*context, {{ex("a"), ex("p"), xsd(1)}}).ok());
  EXPECT_TRUE(compiled->prefetch.has_value());
  ASSERT_TRUE(refresh_prepared_queries(*context, {{ex("a"), ex("p"), xsd(-9)}}).ok());
  EXPECT_FALSE(compiled->prefetch.has_value());
  // The rows are now -2 and the new -9. An old cache would still answer with -2 alone.
  EXPECT_EQ(rows(*context, c, ex("a")).size(), 2u);
  // A query that fails leaves no cache, and each focus reports the failure.
  auto failing = constraint("SELECT ?x WHERE { $this ex:p ?v . ?a ?b ?c . ?d ?e ?f } ORDER BY ?c");
  // Lowered only now, so that the limit cannot affect the steps above; the query's unconnected
  // patterns exceed it at once.
  context->set_row_limit(2);
  EXPECT_FALSE(prefetch_sparql_constraint(*context, failing, {ex("a"), ex("b")}).ok());
  EXPECT_FALSE((*compile_constraint(*context, failing))->prefetch.has_value());
  EXPECT_FALSE(eval_sparql_constraint(*context, failing, ex("a")).ok());
}

TEST(Prefetch, AskGivesOneRowPerFocus) {
  auto context = context_of(kData);
  auto c = constraint("ASK { $this ex:p ?v }");
  // ex:d has no ex:p value, so the prefetch must also record that a focus has no answer.
  ASSERT_TRUE(prefetch_sparql_constraint(*context, c, {ex("a"), ex("d")}).ok());
  EXPECT_EQ(rows(*context, c, ex("a")).size(), 1u);  // two solutions, one row
  EXPECT_TRUE(rows(*context, c, ex("d")).empty());
}

// Small random SELECT/ASK queries: the prefetch and the per-focus runs agree.
TEST(Prefetch, GeneratedQueriesAgree) {
  // The fixed seed gives the same sequence of numbers on each run, so a failing query can be met
  // again.
  std::mt19937 random(20261216);
  const std::vector<std::string> predicates = {"ex:p", "ex:q", "ex:r", "ex:q/ex:p", "^ex:q", "ex:q*"};
  const std::vector<std::string> variables = {"$this", "?v", "?w"};
  const std::vector<std::string> filters = {"", "FILTER (isIRI(?v))", "FILTER (?v != ex:c)",
                                            "FILTER NOT EXISTS { ?v ex:p ?z }", "FILTER (BOUND(?w))"};
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  for (int i = 0; i < 60; ++i) {
    // Starting from $this ties the focus to ?v in every query. Up to two more patterns follow,
    // which may join with it, repeat a variable or stand apart.
    std::string body = "$this " + pick(predicates) + " ?v . ";
    int extra = int(random() % 3);
    for (int k = 0; k < extra; ++k)
      body += pick(variables) + " " + pick(predicates) + " " + pick(variables) + " . ";
    if (random() % 3 == 0) body += "OPTIONAL { ?v " + pick(predicates) + " ?w } ";
    // The filter may be empty, or test ?w where no pattern binds it; BOUND is then false and the
    // query has no solutions, which the roads must agree on too.
    body += pick(filters);
    std::string query;
    switch (random() % 3) {
      case 0: query = "SELECT * WHERE { " + body + " }"; break;
      case 1: query = "SELECT DISTINCT ?v WHERE { " + body + " }"; break;
      default: query = "ASK { " + body + " }"; break;
    }
    // Whether the evaluator prefetches is asked of runs_same_in_batch itself, since generated
    // queries have no hand-written expectation; the equal answers are the independent check. The
    // temporary context lives to the end of this statement, so the pattern can be read from it.
    expect_prefetch_agrees(query, runs_same_in_batch((*compile_constraint(*context_of(kData), constraint(query)))->query.pattern, "this"));
  }
}

}  // namespace
}  // namespace vezuzo::shacl_sparql
