/*
 * Exercises SPARQL targets, validators, functions and CONSTRUCT rules end to end on a small graph.
 * A test builds a context with context_of(), hands query texts to the engine and compares terms or
 * N-Triples lines. The context is shared state: it keeps parsed queries, target queries, declared
 * functions and the decision to run a rule in batch, so the order of calls within a test matters.
 * Rules can run on the evaluator per focus, on the evaluator in batch, or natively, and the tests
 * require the same triples in the same order from these. A rule run only returns its triples;
 * refresh_prepared_queries() brings them into the context for later runs.
 */
#include "engine/shacl_sparql/sparql_rules.h"

#include <gtest/gtest.h>

#include "engine/shacl_sparql/sparql_functions.h"
#include "engine/shacl_sparql/sparql_targets.h"
#include "fixtures.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::shacl_sparql {
namespace {

using testing::context_of;
using testing::ex;
using testing::kPrefix;

// The ex:p edges form the chain a -> b -> c, with n1 -> a and n2 -> b leading into it: four edges,
// and none leaves ex:c. Each node has its own ex:id, which is how node() finds the two blank
// nodes.
const char* kData = R"(
ex:a ex:p ex:b ; ex:id "a" .
ex:b ex:p ex:c ; ex:id "b" .
ex:c ex:id "c" .
[] ex:id "n1" ; ex:p ex:a .
[] ex:id "n2" ; ex:p ex:b .
)";

// Blank nodes have no label a test could rely on, so they are looked up by their ex:id. Exactly
// one match is expected; with none the null term is returned after the failure is recorded.
rdf::Term node(SparqlContext& context, std::string_view id) {
  auto found = call_sparql_function(context, kPrefix + "SELECT ?result WHERE { ?result ex:id $id }",
                                    {{"id", rdf::Term::literal(id)}});
  EXPECT_TRUE(found.ok() && found->size() == 1) << id;
  return found.ok() && !found->empty() ? (*found)[0] : rdf::Term();
}

// Keeps the order of the triples, so comparing two results also compares their order.
std::vector<std::string> lines(const std::vector<rdf::Triple>& triples) {
  std::vector<std::string> out;
  for (const auto& t : triples)
    out.push_back(t.subject.to_ntriples() + " " + t.predicate.to_ntriples() + " " + t.object.to_ntriples());
  return out;
}

TEST(SparqlTarget, FocusNodesInSolutionOrderWithDuplicates) {
  auto context = context_of(kData);
  // The first branch finds a and n2, the second a, b, n1 and n2: six solutions, with ex:a in two
  // of them. UNION does not remove duplicates, and neither may the target.
  std::string text = kPrefix + "SELECT ?this WHERE { { ?this ex:p ex:b } UNION { ?this ex:p ?o } } ORDER BY ?this";
  auto focus = eval_sparql_target(*context, text);
  ASSERT_TRUE(focus.ok()) << focus.error().message;
  EXPECT_EQ(std::count(focus->begin(), focus->end(), ex("a")), 2);
  EXPECT_EQ(focus->size(), 6u);
  ASSERT_TRUE(eval_sparql_target(*context, text).ok());
  // The second run of the same text reuses the entries of the first, in both caches.
  EXPECT_EQ(context->target_queries.size(), 1u);
  EXPECT_EQ(context->parsed_queries.size(), 1u);
  // A target that does not project $this selects nothing; failures are errors.
  auto none = eval_sparql_target(*context, kPrefix + "SELECT ?o WHERE { ?s ex:p ?o }");
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  // This text parses, so it is kept like the others although it is of no use as a target.
  auto ask = eval_sparql_target(*context, kPrefix + "ASK { ?s ex:p ?o }");
  ASSERT_FALSE(ask.ok());
  EXPECT_EQ(ask.error().message, "SPARQL target did not produce SELECT solutions");
  EXPECT_FALSE(eval_sparql_target(*context, "SELECT ?this WHERE {").ok());
  // The three kept are the UNION query, the one projecting ?o and the ASK.
  EXPECT_EQ(context->target_queries.size(), 3u);  // what did not parse is not kept
}

TEST(Validators, BindingsOfEveryKindAndTheirErrors) {
  auto context = context_of(kData);
  rdf::Term n1 = node(*context, "n1");
  // $PATH is replaced by the path passed along. No ex:id is "zzz", so the filter drops nothing and
  // the row count depends on $this and the path alone.
  std::string text = kPrefix + "SELECT ?o ?id WHERE { $this $PATH ?o . ?o ex:id ?id FILTER (?id != $skip) }";
  auto rows = run_select_validator(*context, text, algebra::Path::pred(ex("p")),
                                   {{"this", n1}, {"skip", rdf::Term::literal("zzz")}});
  ASSERT_TRUE(rows.ok()) << rows.error().message;
  ASSERT_EQ(rows->size(), 1u);  // only the blank node's own value
  EXPECT_EQ((*rows)[0].at("o"), ex("a"));
  EXPECT_FALSE((*rows)[0].contains("this"));
  // The same text with a two-step path: n1 -> a -> b, so ?o is now ex:b.
  auto sequence = run_select_validator(
      *context, text, algebra::Path::make_seq({algebra::Path::pred(ex("p")), algebra::Path::pred(ex("p"))}),
      {{"this", n1}, {"skip", rdf::Term::literal("zzz")}});
  ASSERT_TRUE(sequence.ok());
  EXPECT_EQ((*sequence)[0].at("o"), ex("b"));

  // n1 points to ex:a, not ex:b. A false ASK is still a successful result.
  auto ask = run_validator_query(*context, kPrefix + "ASK { $this ex:p $value }", std::nullopt,
                                 {{"this", n1}, {"value", ex("b")}});
  ASSERT_TRUE(ask.ok());
  EXPECT_FALSE(ask->boolean());

  // The space makes "a b" unusable as a variable name. Without a path, $PATH is itself a legal
  // variable, so the text parses and the name is what gets reported.
  auto bad = run_select_validator(*context, text, std::nullopt, {{"a b", ex("a")}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "The variable name is invalid");
  auto not_select = run_select_validator(*context, kPrefix + "ASK { $this ex:p ?o }", std::nullopt, {});
  ASSERT_FALSE(not_select.ok());
  EXPECT_EQ(not_select.error().message, "sh:SPARQLSelectValidator query is not a SELECT");
  // Path::id() has no spelling as a SPARQL property path, so the call fails instead of running
  // with $PATH left in the text.
  auto bad_path = run_validator_query(*context, text, algebra::Path::id(), {});
  ASSERT_FALSE(bad_path.ok());
  EXPECT_EQ(bad_path.error().message, "SHACL path cannot be expressed as a SPARQL property path: Id");
}

TEST(SparqlFunctions, CalledDirectlyAndFromQueries) {
  auto context = context_of(kData);
  std::string three = kPrefix + "SELECT ?result WHERE { VALUES ?result { 1 2 3 } }";
  std::string ask_false = kPrefix + "ASK { FILTER ($x = 1) }";
  std::string reads = kPrefix + "SELECT ?result WHERE { $node ex:p ?result }";
  std::string both = kPrefix + "SELECT ?result WHERE { BIND (CONCAT(STR($a), \"/\", STR($b)) AS ?result) }";
  // A direct call returns the value of each solution, unlike a call inside a query, which yields a
  // single term; see ex:three() below.
  auto values = call_sparql_function(*context, three, {});
  ASSERT_TRUE(values.ok());
  EXPECT_EQ(values->size(), 3u);
  // A false answer is a value, the one a call from a query gets too.
  auto no = call_sparql_function(*context, ask_false, {{"x", rdf::Term::literal("2")}});
  ASSERT_TRUE(no.ok());
  EXPECT_EQ(*no, std::vector<rdf::Term>{rdf::Term::typed_literal("false", "http://www.w3.org/2001/XMLSchema#boolean")});
  // The one projected variable is the answer, whatever its name.
  std::string doubled = kPrefix + "SELECT ?y WHERE { BIND ($x * 2 AS ?y) }";
  auto four = call_sparql_function(*context, doubled, {{"x", rdf::Term::typed_literal("2", "http://www.w3.org/2001/XMLSchema#integer")}});
  ASSERT_TRUE(four.ok()) << four.error().message;
  EXPECT_EQ(*four, std::vector<rdf::Term>{rdf::Term::typed_literal("4", "http://www.w3.org/2001/XMLSchema#integer")});
  // Of several projected variables, ?result is the answer; without one, none is.
  auto two = call_sparql_function(*context, kPrefix + "SELECT ?y ?result WHERE { BIND (1 AS ?y) BIND (2 AS ?result) }", {});
  ASSERT_TRUE(two.ok()) << two.error().message;
  EXPECT_EQ(*two, std::vector<rdf::Term>{rdf::Term::typed_literal("2", "http://www.w3.org/2001/XMLSchema#integer")});
  // $x is both an argument and a projected variable. ?result still decides, giving 2 * 3 = 6 and
  // not 2.
  auto projected = call_sparql_function(*context, kPrefix + "SELECT ?result $x WHERE { BIND ($x * 3 AS ?result) }",
                                        {{"x", rdf::Term::typed_literal("2", "http://www.w3.org/2001/XMLSchema#integer")}});
  ASSERT_TRUE(projected.ok()) << projected.error().message;
  EXPECT_EQ(*projected, std::vector<rdf::Term>{rdf::Term::typed_literal("6", "http://www.w3.org/2001/XMLSchema#integer")});
  auto neither = call_sparql_function(*context, kPrefix + "SELECT ?y ?z WHERE { BIND (1 AS ?y) BIND (2 AS ?z) }", {});
  ASSERT_FALSE(neither.ok());
  EXPECT_EQ(neither.error().message, "sh:SPARQLFunction must project exactly one result variable");
  auto bad = call_sparql_function(*context, three, {{"x-y", ex("a")}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "The variable name is invalid");
  auto graph = call_sparql_function(*context, kPrefix + "CONSTRUCT WHERE { ?s ex:p ?o }", {});
  ASSERT_FALSE(graph.ok());
  EXPECT_EQ(graph.error().message, "sh:SPARQLFunction produced graph results");
  // A blank-node argument matches that node only.
  auto from_blank = call_sparql_function(*context, reads, {{"node", node(*context, "n2")}});
  ASSERT_TRUE(from_blank.ok());
  EXPECT_EQ(*from_blank, std::vector<rdf::Term>{ex("b")});

  // The list covers the awkward declarations on purpose: ex:no appears twice with different
  // bodies, ex:bad has a parameter name that is no legal variable, ex:nested calls another
  // declared function, and ex:neither projects two variables without ?result.
  context->set_functions({
      {"http://ex/three", {}, three, false},
      {"http://ex/no", {"x"}, ask_false, false},
      {"http://ex/next", {"node"}, reads, true},
      {"http://ex/both", {"a", "b"}, both, false},
      {"http://ex/bad", {"x-y", "b"}, both, false},
      {"http://ex/nested", {}, kPrefix + "SELECT ?result WHERE { BIND (ex:three() AS ?result) }", false},
      {"http://ex/no", {"x"}, kPrefix + "ASK { FILTER ($x = 2) }", false},
      {"http://ex/doubled", {"x"}, doubled, false},
      {"http://ex/projected", {"x"}, kPrefix + "SELECT $x ?result WHERE { BIND ($x + 1 AS ?result) }", false},
      {"http://ex/neither", {"x"}, kPrefix + "SELECT $x ?y WHERE { BIND ($x + 1 AS ?y) }", false},
  });
  // Evaluates one expression in a BIND. Only one node has the id "n1", so there is exactly one
  // solution, and ?n is available to the expression as that blank node. An expression error leaves
  // ?v unbound but keeps the solution, so a failing function shows as "unbound" and not as a
  // missing row.
  auto run = [&](std::string expression) {
    auto query = sparql::parse_query(kPrefix + "SELECT ?v WHERE { ?n ex:id \"n1\" BIND (" + expression + " AS ?v) }");
    EXPECT_TRUE(query.ok()) << query.error().message;
    // The evaluator made from the context is what lets the query call the functions declared
    // above.
    auto prepared = sparql::PreparedQuery::prepare(std::move(query).value(), make_query_evaluator(*context));
    auto results = prepared->execute(context->eval_dataset());
    EXPECT_TRUE(results.ok());
    auto row = results->next_solution();
    return (**row)[0] ? (**row)[0]->to_ntriples() : std::string("unbound");
  };
  // Three solutions, but an expression takes one term: the first.
  EXPECT_EQ(run("ex:three()"), "\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>");
  // The later declaration under one IRI wins.
  EXPECT_EQ(run("ex:no(2)"), "\"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>");
  // Under the earlier body, $x = 1, both ex:no(2) and ex:no(3) would be false; the true answer
  // above shows which body runs.
  EXPECT_EQ(run("ex:no(3)"), "\"false\"^^<http://www.w3.org/2001/XMLSchema#boolean>");
  // The body reads the calling dataset, with a blank-node argument too.
  EXPECT_EQ(run("ex:doubled(21)"), "\"42\"^^<http://www.w3.org/2001/XMLSchema#integer>");
  EXPECT_EQ(run("ex:next(ex:a)"), "<http://ex/b>");
  // ?n is the blank node n1, whose ex:p value is ex:a.
  EXPECT_EQ(run("ex:next(?n)"), "<http://ex/a>");
  // Surplus arguments are ignored, while a missing one, as in the next call, leaves no value.
  EXPECT_EQ(run("ex:both(\"x\", \"y\", \"extra\")"), "\"x/y\"");
  EXPECT_EQ(run("ex:both(\"x\")"), "unbound");
  EXPECT_EQ(run("ex:bad(\"x\", \"y\")"), "unbound");
  // A function body that calls a declared function gets no value from that call, although
  // ex:three() works directly from a query.
  EXPECT_EQ(run("ex:nested()"), "unbound");
  // $x comes first in the projection, yet ?result is the answer: 1 + 1 = 2.
  EXPECT_EQ(run("ex:projected(1)"), "\"2\"^^<http://www.w3.org/2001/XMLSchema#integer>");
  EXPECT_EQ(run("ex:neither(1)"), "unbound");
}

TEST(SparqlRules, NativePerFocusAndBatchGiveTheSameTriples) {
  std::string rule = kPrefix + "CONSTRUCT { $this ex:q ?o . $this ex:r ex:x } WHERE { $this ex:p ?o }";
  auto context = context_of(kData);
  // ex:c has no ex:p value and ex:a is listed twice. The three distinct foci with one edge each
  // give two triples apiece, so six in all; the repeated ex:a must add nothing.
  std::vector<rdf::Term> foci = {ex("a"), ex("b"), ex("c"), node(*context, "n1"), ex("a")};
  auto compiled = compile_rule_query(*context, rule);
  ASSERT_TRUE(compiled.ok());
  EXPECT_TRUE((*compiled)->native_plan.has_value());
  EXPECT_TRUE((*compiled)->batch_allowed);
  // With native execution off the evaluator is used, although the rule has a native plan.
  context->set_native_execution(false);
  auto per_focus = run_sparql_rules(*context, rule, foci);
  EXPECT_FALSE(context->batch_rule_queries.contains(rule));
  // A budget of zero is exceeded by any run, so the rule is moved to batch execution and recorded
  // in batch_rule_queries.
  context->set_rule_time_budget(std::chrono::nanoseconds(0));
  auto batch = run_sparql_rules(*context, rule, foci);
  EXPECT_TRUE(context->batch_rule_queries.contains(rule));
  context->set_native_execution(true);
  auto native = run_sparql_rules(*context, rule, foci);
  ASSERT_TRUE(per_focus.ok() && batch.ok() && native.ok());
  EXPECT_EQ(per_focus->size(), 6u);
  EXPECT_EQ(lines(*per_focus), lines(*batch));
  EXPECT_EQ(lines(*per_focus), lines(*native));
  // Pins the start of the order as well, since the comparisons above would also hold if all the
  // ways shared a wrong one.
  EXPECT_EQ(lines(*per_focus)[0], "<http://ex/a> <http://ex/q> <http://ex/b>");
}

// One focus's triples come out in N-Triples text order (literals, then
// IRIs, then blank nodes; "<a!>" before "<a>"), not in term order, on every
// road a rule runs.
TEST(SparqlRules, TriplesOfAFocusInTextOrder) {
  const char* data = R"(
ex:s ex:v "b", "a"@en, 10, <http://ex/a!>, ex:a, [ ex:id "n" ] .
)";
  // The template names ex:r before ex:q, but the expected lines start with ex:q, so the order
  // cannot come from the template.
  std::string rule = kPrefix + "CONSTRUCT { $this ex:r ?o . $this ex:q ?o } WHERE { $this ex:v ?o }";
  for (bool native : {false, true}) {
    for (bool batch : {false, true}) {
      SCOPED_TRACE(std::string(native ? "native" : "evaluator") + (batch ? ", batch" : ", per focus"));
      auto context = context_of(data);  // a batch decision is kept per context
      context->set_native_execution(native);
      if (batch) context->set_rule_time_budget(std::chrono::nanoseconds(0));
      // In bytes, a quote (0x22) sorts before "<" (0x3C) and that before "_" (0x5F). "!" (0x21)
      // sorts before ">" (0x3E), which puts the longer IRI first.
      std::vector<std::string> objects = {"\"10\"^^<http://www.w3.org/2001/XMLSchema#integer>",
                                          "\"a\"@en", "\"b\"", "<http://ex/a!>", "<http://ex/a>",
                                          node(*context, "n").to_ntriples()};
      std::vector<std::string> expected;
      for (const char* p : {"<http://ex/q>", "<http://ex/r>"})
        for (const auto& o : objects) expected.push_back("<http://ex/s> " + std::string(p) + " " + o);
      // The first run of a context decides on batching; the second follows it.
      auto triples = run_sparql_rules(*context, rule, {ex("s"), ex("a")});
      if (batch) triples = run_sparql_rules(*context, rule, {ex("s"), ex("a")});
      ASSERT_TRUE(triples.ok()) << triples.error().message;
      EXPECT_EQ(lines(*triples), expected);
    }
  }
}

TEST(SparqlRules, MintedValuesAreTheSamePerFocusAndInBatch) {
  // STRUUID and RAND normally give a new value at each call. Here they must be repeatable for a
  // rule and focus: otherwise each pass over a rule would produce new triples and a fixpoint would
  // never be reached.
  std::string rule = kPrefix +
                     "CONSTRUCT { $this ex:id ?id . $this ex:r ?r } WHERE { $this ex:p ?o "
                     "BIND(STRUUID() AS ?id) BIND(RAND() AS ?r) }";
  auto context = context_of(kData);
  std::vector<rdf::Term> foci = {ex("a"), ex("b"), ex("c"), node(*context, "n1")};
  auto per_focus = run_sparql_rules(*context, rule, foci);
  ASSERT_TRUE(per_focus.ok()) << per_focus.error().message;
  EXPECT_FALSE(context->batch_rule_queries.contains(rule));
  // The first run did not add its triples to the context, so they are not dropped as existing ones
  // and can be compared again.
  EXPECT_EQ(lines(*run_sparql_rules(*context, rule, foci)), lines(*per_focus)) << "a run again mints the same";
  context->set_rule_time_budget(std::chrono::nanoseconds(0));
  auto batch = run_sparql_rules(*context, rule, foci);
  ASSERT_TRUE(batch.ok()) << batch.error().message;
  EXPECT_TRUE(context->batch_rule_queries.contains(rule));
  EXPECT_EQ(lines(*batch), lines(*per_focus));
  // a, b and n1 have one edge each and ex:c none: three solutions with two triples each.
  EXPECT_EQ(per_focus->size(), 6u);
}

TEST(SparqlRules, RulesThatCannotBatchRunPerFocusEvenForBlankNodes) {
  auto context = context_of(kData);
  // The zero budget pushes towards batching, so staying per focus has to come from batch_allowed
  // being false.
  context->set_rule_time_budget(std::chrono::nanoseconds(0));
  rdf::Term n1 = node(*context, "n1");
  struct Case {
    std::string rule;
    std::vector<std::string> expected;
  };
  // With n1 as the only focus each rule gives one triple, built from the edge n1 -> a.
  std::vector<Case> cases = {
      // The subject is not $this.
      {"CONSTRUCT { ?o ex:from $this } WHERE { $this ex:p ?o }",
       {"<http://ex/a> <http://ex/from> " + n1.to_ntriples()}},
      // LIMIT would cut the batch run differently.
      {"CONSTRUCT { $this ex:q ?o } WHERE { $this ex:p ?o } LIMIT 1",
       {n1.to_ntriples() + " <http://ex/q> <http://ex/a>"}},
      // $this only inside OPTIONAL.
      {"CONSTRUCT { $this ex:seen ex:x } WHERE { OPTIONAL { $this ex:p ?o } }",
       {n1.to_ntriples() + " <http://ex/seen> <http://ex/x>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    auto triples = run_sparql_rules(*context, kPrefix + c.rule, {n1});
    ASSERT_TRUE(triples.ok()) << triples.error().message;
    EXPECT_EQ(lines(*triples), c.expected);
    // Compiling the same text again shows the flag itself; the triples alone would not tell which
    // way the rule ran.
    auto compiled = compile_rule_query(*context, kPrefix + c.rule);
    EXPECT_FALSE((*compiled)->batch_allowed);
  }
}

TEST(SparqlRules, ExistingTriplesAndFailures) {
  auto context = context_of(kData);
  // Without a focus there is nothing to run and the text is not reported as bad. The malformed
  // CONSTRUCT below, given a focus, is an error.
  auto none = run_sparql_rules(*context, "not a query", {});
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  // The rule derives just the edges it reads. Triples already in the data are left out, which is
  // what lets a repeated rule come to an end.
  auto existing = run_sparql_rules(*context, kPrefix + "CONSTRUCT { $this ex:p ?o } WHERE { $this ex:p ?o }",
                                   {ex("a"), ex("b")});
  ASSERT_TRUE(existing.ok());
  EXPECT_TRUE(existing->empty());
  auto select = run_sparql_rules(*context, kPrefix + "SELECT * WHERE { ?s ?p ?o }", {ex("a")});
  ASSERT_FALSE(select.ok());
  EXPECT_EQ(select.error().message, "SPARQL rule did not contain a CONSTRUCT query");
  EXPECT_FALSE(run_sparql_rules(*context, "CONSTRUCT {", {ex("a")}).ok());
  // The delta answer: no triples, no focus; a triple, the focus it reaches.
  std::string rule = kPrefix + "CONSTRUCT { $this ex:q ?o } WHERE { $this ex:p ?o }";
  // The answer has three layers: a status, an optional that is empty when the rule has no native
  // plan, and the set of foci, which may itself be empty. An empty optional means unknown, not
  // that no focus is reached.
  auto empty = run_native_rule_delta(*context, rule, {});
  ASSERT_TRUE(empty.ok() && empty->has_value());
  EXPECT_TRUE((*empty)->empty());
  std::vector<rdf::Triple> added = {{ex("c"), ex("p"), ex("a")}};
  // The new edge is brought into the context before asking what it reaches, the same order as in
  // fixpoint().
  ASSERT_TRUE(refresh_prepared_queries(*context, added).ok());
  auto reached = run_native_rule_delta(*context, rule, added);
  ASSERT_TRUE(reached.ok() && reached->has_value());
  // Only $this = ex:c matches the added edge c -> a; foci with older edges are not reported.
  EXPECT_EQ(**reached, FocusSet{ex("c")});
  // Without a native plan there is no answer.
  auto optional = run_native_rule_delta(
      *context, kPrefix + "CONSTRUCT { $this ex:q ?o } WHERE { $this ex:p ?o OPTIONAL { ?o ex:p ?z } }", added);
  ASSERT_TRUE(optional.ok());
  // The OPTIONAL leaves the rule without a native plan, so a caller would have to run it for all
  // foci.
  EXPECT_FALSE(optional->has_value());
}

// A small fixpoint driver: the transitive closure of ex:p by one rule, run
// on the evaluator, natively, and natively for the delta's focus nodes only.
std::vector<std::string> fixpoint(bool native, bool use_delta) {
  auto context = context_of(kData, /*name_shapes_graph=*/true);
  context->set_native_execution(native);
  // Pass 0 joins a -> b -> c, n1 -> a -> b and n2 -> b -> c into a -> c, n1 -> b and n2 -> c. Pass
  // 1 uses these to find n1 -> c, and pass 2 finds nothing new.
  std::string rule = kPrefix + "CONSTRUCT { $this ex:p ?z } WHERE { $this ex:p ?y . ?y ex:p ?z }";
  std::vector<rdf::Term> foci = {ex("a"), ex("b"), ex("c"), node(*context, "n1"), node(*context, "n2")};
  std::vector<std::string> added;
  std::vector<rdf::Triple> delta;
  // The data settles in the third pass; the limit of ten keeps a rule that never settles from
  // hanging the test.
  for (int pass = 0; pass < 10; ++pass) {
    std::vector<rdf::Term> run_on = foci;
    // The first pass has no delta yet and must run on all foci. Later passes keep the foci the
    // last triples can affect: after pass 0 that has to include n1, or n1 -> c would be lost.
    if (use_delta && pass > 0) {
      auto reached = run_native_rule_delta(*context, rule, delta);
      EXPECT_TRUE(reached.ok() && reached->has_value());
      run_on.clear();
      for (const auto& focus : foci)
        if ((*reached)->contains(focus)) run_on.push_back(focus);
    }
    auto triples = run_sparql_rules(*context, rule, run_on);
    EXPECT_TRUE(triples.ok()) << triples.error().message;
    // A pass without new triples is the fixpoint.
    if (!triples.ok() || triples->empty()) break;
    for (const auto& line : lines(*triples)) added.push_back(line);
    // Without this the next pass would read the old data and return the same triples again.
    EXPECT_TRUE(refresh_prepared_queries(*context, *triples).ok());
    // Moves the triples out, so it has to come after the last use of them in the pass. The delta
    // is replaced, not extended: it holds one pass only.
    delta = std::move(triples).value();
  }
  // Consumes the context, so nothing may use it afterwards.
  auto dataset = std::move(*context).into_dataset();
  EXPECT_GT(dataset->revision(), 0u);
  // Blank-node labels differ between runs: keep the lines of IRIs only.
  std::vector<std::string> iris;
  for (const auto& line : added)
    if (line.find("_:") == std::string::npos) iris.push_back(line);
  std::sort(iris.begin(), iris.end());
  // Counts the blank-node lines too, which the returned list leaves out; a triple found twice or
  // missed in any mode shows here.
  EXPECT_EQ(added.size(), 4u);  // a->c, n1->b, n1->c, n2->c
  return iris;
}

TEST(SparqlRules, FixpointOfConstructRules) {
  // The evaluator's run is the reference for the two native ones. Of the four triples only a -> c
  // has no blank node.
  auto evaluator = fixpoint(false, false);
  EXPECT_EQ(evaluator, std::vector<std::string>{"<http://ex/a> <http://ex/p> <http://ex/c>"});
  EXPECT_EQ(fixpoint(true, false), evaluator);
  EXPECT_EQ(fixpoint(true, true), evaluator);
}

}  // namespace
}  // namespace vezuzo::shacl_sparql
