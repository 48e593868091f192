// Rule inference on small shapes and data graphs: groups by order, the fixed
// point, triple rules with node expressions, SPARQL CONSTRUCT rules,
// conditions, deactivated rules, fresh blank nodes, function calls, limits
// and the strict-policy text.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/rules/infer_fixture.h"

namespace vezuzo::rules::testing {
namespace {

// Held as a std::string so that it can sit in a vector of expected diagnostics and be appended to
// the strict-policy prefix with +.
const std::string kFresh(kFreshBlankNodeDiagnostic);

// One row of the table below. The triples are written as short_text prints them, with ex: for the
// example namespace, full IRIs elsewhere and N-Triples literals. They must be the complete set of
// inferred triples, so a triple already in the data never belongs there. The diagnostics are
// compared as a whole vector, order included, and an empty one demands that the run reports
// nothing.
struct Case {
  std::string name;
  std::string shapes;
  std::string data;
  std::set<std::string> triples;
  std::vector<std::string> diagnostics;
};

// Builds one node shape, ex:S, from a target and a rule list. The function adds the separator
// after the target and the closing dot, so neither argument may end in one, and several rules are
// joined with " ;\n" by the caller. Because the result is a finished Turtle statement, further
// shapes or functions can be appended straight after it.
std::string rule_shape(std::string_view target, std::string_view rules) {
  return "ex:S a sh:NodeShape ; " + std::string(target) + " ;\n" + std::string(rules) + " .\n";
}

// Derives one ex:q triple for each ex:p value of the focus. It carries no trailing separator, so
// it can stand alone, be listed twice, or follow another rule.
const std::string kCopyPtoQ =
    "sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:q ; sh:object [ sh:path ex:p ] ]";

// Joins the string forms of both arguments with a hyphen, so "1" and "x" give "1-x". Each argument
// pair then leaves a distinct result, which lets a test see from the derived triples which
// combinations were called.
const std::string kConcat =
    "ex:concat a sh:SPARQLFunction ;\n"
    "  sh:parameter [ sh:path ex:x ; sh:order 0 ] , [ sh:path ex:y ; sh:order 1 ] ;\n"
    "  sh:select \"SELECT ?result WHERE { BIND(CONCAT(STR($x), '-', STR($y)) AS ?result) }\" .\n";

// ex:minus's parameters sort by order against their names: y, then x.
const std::string kMinus =
    "ex:minus a sh:SPARQLFunction ;\n"
    "  sh:parameter [ sh:path ex:x ; sh:order 1.5 ] , [ sh:path ex:y ; sh:order 0.5 ] ;\n"
    "  sh:select \"SELECT ?result WHERE { BIND($y - $x AS ?result) }\" .\n";

// Conforms while the focus has no ex:q value. Used as a sh:condition, it makes a rule depend on
// whether another rule's ex:q triple is already visible, which turns execution order into
// something the result shows. It ends with its own dot and so goes after a finished shape.
const std::string kNoQ = "ex:NoQ a sh:NodeShape ; sh:property [ sh:path ex:q ; sh:maxCount 0 ] .";

// Two rules, the first listed derives ex:r while ex:q is absent, the second
// derives ex:q: ex:r is derived only when the first runs before the second
// or beside it.
std::string order_race(std::string_view first, std::string_view second) {
  // The orders are pasted in as raw Turtle, so the spelling picks the literal type: 1.5 is a
  // decimal, 1e0 a double, and a quoted form can name its own datatype. With "1.5" and "0.5" the
  // second rule runs first, ex:q exists when the condition is checked, and ex:r is missing from
  // the result.
  return "sh:rule [ a sh:TripleRule ; sh:order " + std::string(first) +
         " ; sh:condition ex:NoQ ; sh:subject sh:this ; sh:predicate ex:r ; sh:object ex:none ] ;\n"
         "sh:rule [ a sh:TripleRule ; sh:order " + std::string(second) +
         " ; sh:subject sh:this ; sh:predicate ex:q ; sh:object [ sh:path ex:p ] ]";
}

// In the ordering cases the triple "ex:a ex:r ex:none" is the signal: present, the conditional
// rule ran before or beside the one deriving ex:q; absent, it ran after. A new ordering case
// should keep that pairing, since the ex:q triple alone appears either way.
std::vector<Case> cases() {
  // Some expected results need a trace. In the first case pass one derives the three direct ex:anc
  // links, pass two a-c and b-d, and pass three a-d. For ex:minus, y has the lower order and takes
  // the first argument, so ( 10 3 ) gives 10 - 3 = 7. The order 9223372036854775808 is 2^63, one
  // above the largest signed 64-bit integer, and its rival also exceeds the unsigned range. A
  // deactivated value of " true " still counts as true because xsd:boolean collapses surrounding
  // whitespace.
  return {
      {"fixed point over several passes",
       rule_shape("sh:targetSubjectsOf ex:parent",
                  "sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:anc ; "
                  "sh:object [ sh:path ex:parent ] ] ;\n"
                  "sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:anc ; "
                  "sh:object [ sh:path ( ex:anc ex:anc ) ] ]"),
       "ex:a ex:parent ex:b . ex:b ex:parent ex:c . ex:c ex:parent ex:d .",
       {"ex:a ex:anc ex:b", "ex:b ex:anc ex:c", "ex:c ex:anc ex:d", "ex:a ex:anc ex:c",
        "ex:b ex:anc ex:d", "ex:a ex:anc ex:d"},
       {}},
      {"rules of one order do not see each other's triples in a pass",
       rule_shape("sh:targetSubjectsOf ex:p",
                  "sh:rule [ a sh:TripleRule ; sh:order 1 ; sh:subject sh:this ; sh:predicate ex:q ; "
                  "sh:object [ sh:path ex:p ] ] ;\n"
                  "sh:rule [ a sh:TripleRule ; sh:order 1 ; sh:condition ex:NoQ ; "
                  "sh:subject sh:this ; sh:predicate ex:r ; sh:object ex:none ]") +
           "ex:NoQ a sh:NodeShape ; sh:property [ sh:path ex:q ; sh:maxCount 0 ] .",
       "ex:a ex:p ex:b .", {"ex:a ex:q ex:b", "ex:a ex:r ex:none"}, {}},
      {"a higher order sees the lower group's triples in the same pass",
       rule_shape("sh:targetSubjectsOf ex:p",
                  "sh:rule [ a sh:TripleRule ; sh:order 1 ; sh:subject sh:this ; sh:predicate ex:q ; "
                  "sh:object [ sh:path ex:p ] ] ;\n"
                  "sh:rule [ a sh:TripleRule ; sh:order 2 ; sh:condition ex:NoQ ; "
                  "sh:subject sh:this ; sh:predicate ex:r ; sh:object ex:none ]") +
           "ex:NoQ a sh:NodeShape ; sh:property [ sh:path ex:q ; sh:maxCount 0 ] .",
       "ex:a ex:p ex:b .", {"ex:a ex:q ex:b"}, {}},
      {"a rule without an order groups with order 0",
       rule_shape("sh:targetSubjectsOf ex:p",
                  "sh:rule [ a sh:TripleRule ; sh:order 0 ; sh:subject sh:this ; sh:predicate ex:q ; "
                  "sh:object [ sh:path ex:p ] ] ;\n"
                  "sh:rule [ a sh:TripleRule ; sh:condition ex:NoQ ; "
                  "sh:subject sh:this ; sh:predicate ex:r ; sh:object ex:none ]") +
           "ex:NoQ a sh:NodeShape ; sh:property [ sh:path ex:q ; sh:maxCount 0 ] .",
       "ex:a ex:p ex:b .", {"ex:a ex:q ex:b", "ex:a ex:r ex:none"}, {}},
      // The rule listed first runs last: orders compare by value, whatever
      // numeric type spells them.
      {"decimal orders",
       rule_shape("sh:targetSubjectsOf ex:p", order_race("1.5", "0.5")) + kNoQ,
       "ex:a ex:p ex:b .", {"ex:a ex:q ex:b"}, {}},
      {"negative decimal against an integer", rule_shape("sh:targetSubjectsOf ex:p", order_race("-1", "-1.5")) + kNoQ,
       "ex:a ex:p ex:b .", {"ex:a ex:q ex:b"}, {}},
      {"double against a decimal", rule_shape("sh:targetSubjectsOf ex:p", order_race("1.5", "1e0")) + kNoQ,
       "ex:a ex:p ex:b .", {"ex:a ex:q ex:b"}, {}},
      {"integers past 64 bits",
       rule_shape("sh:targetSubjectsOf ex:p", order_race("99999999999999999999", "9223372036854775808")) + kNoQ,
       "ex:a ex:p ex:b .", {"ex:a ex:q ex:b"}, {}},
      {"equal values of two types share a group",
       rule_shape("sh:targetSubjectsOf ex:p", order_race("\"1\"^^xsd:byte", "1.0")) + kNoQ,
       "ex:a ex:p ex:b .", {"ex:a ex:q ex:b", "ex:a ex:r ex:none"}, {}},
      {"arguments follow decimal parameter orders",
       rule_shape("sh:targetSubjectsOf ex:p",
                  "sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:diff ; "
                  "sh:object [ ex:minus ( 10 3 ) ] ]") +
           kMinus,
       "ex:a ex:p ex:b .", {"ex:a ex:diff \"7\"^^<http://www.w3.org/2001/XMLSchema#integer>"}, {}},
      {"conditions keep only the conforming foci of a class target",
       rule_shape("sh:targetClass ex:Person",
                  "sh:rule [ a sh:TripleRule ; sh:condition ex:Adult ; sh:subject sh:this ; "
                  "sh:predicate rdf:type ; sh:object ex:Adult ]") +
           "ex:Adult a sh:NodeShape ; sh:property [ sh:path ex:age ; sh:minCount 1 ; "
           "sh:minInclusive 18 ] .",
       "ex:a a ex:Person ; ex:age 20 . ex:b a ex:Person ; ex:age 10 . ex:c a ex:Person .",
       {"ex:a <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> ex:Adult"}, {}},
      {"a deactivated rule never runs",
       rule_shape("sh:targetSubjectsOf ex:p",
                  "sh:rule [ a sh:TripleRule ; sh:deactivated true ; sh:subject sh:this ; "
                  "sh:predicate ex:q ; sh:object [ sh:path ex:p ] ] ;\n"
                  "sh:rule [ a sh:TripleRule ; sh:deactivated \"1\"^^xsd:boolean ; sh:subject sh:this ; "
                  "sh:predicate ex:r ; sh:object [ sh:path ex:p ] ] ;\n"
                  "sh:rule [ a sh:TripleRule ; sh:deactivated \" true \"^^xsd:boolean ; sh:subject sh:this ; "
                  "sh:predicate ex:s ; sh:object [ sh:path ex:p ] ] ;\n"
                  "sh:rule [ a sh:TripleRule ; sh:deactivated \"0\"^^xsd:boolean ; sh:subject sh:this ; "
                  "sh:predicate ex:t ; sh:object [ sh:path ex:p ] ]"),
       "ex:a ex:p ex:b .", {"ex:a ex:t ex:b"}, {}},
      {"present triples are not derived; two rules derive a triple once",
       rule_shape("sh:targetSubjectsOf ex:p", kCopyPtoQ + " ;\n" + kCopyPtoQ),
       "ex:a ex:p ex:b , ex:c ; ex:q ex:c .", {"ex:a ex:q ex:b"}, {}},
      {"literal subjects and non-IRI predicates derive nothing",
       rule_shape("sh:targetSubjectsOf ex:pname",
                  "sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate [ sh:path ex:pname ] ; "
                  "sh:object ex:o ] ;\n"
                  "sh:rule [ a sh:TripleRule ; sh:subject \"lit\" ; sh:predicate ex:q ; sh:object ex:o ]"),
       "ex:a ex:pname \"lit\" , ex:real , [] .", {"ex:a ex:real ex:o"}, {}},
      {"union, intersection and filter expressions",
       rule_shape("sh:targetSubjectsOf ex:p",
                  "sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:u ; "
                  "sh:object [ sh:union ( [ sh:path ex:p ] [ sh:path ex:s ] ) ] ] ;\n"
                  "sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:i ; "
                  "sh:object [ sh:intersection ( [ sh:path ex:p ] [ sh:path ex:s ] ) ] ] ;\n"
                  "sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:f ; "
                  "sh:object [ sh:filterShape ex:Marked ; sh:nodes [ sh:path ex:p ] ] ]") +
           "ex:Marked a sh:NodeShape ; sh:property [ sh:path ex:mark ; sh:minCount 1 ] .",
       "ex:a ex:p ex:b , ex:c ; ex:s ex:c , ex:d . ex:c ex:mark true .",
       {"ex:a ex:u ex:b", "ex:a ex:u ex:c", "ex:a ex:u ex:d", "ex:a ex:i ex:c", "ex:a ex:f ex:c"},
       {}},
      {"a SPARQL CONSTRUCT rule feeds a triple rule",
       rule_shape("sh:targetSubjectsOf ex:p",
                  "sh:rule [ a sh:SPARQLRule ; sh:construct "
                  "\"CONSTRUCT { $this <http://example.org/q> ?o } WHERE { $this <http://example.org/p> ?o }\" ] ;\n"
                  "sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:r ; "
                  "sh:object [ sh:path ex:q ] ]"),
       "ex:a ex:p ex:b . ex:c ex:p ex:d .",
       {"ex:a ex:q ex:b", "ex:c ex:q ex:d", "ex:a ex:r ex:b", "ex:c ex:r ex:d"}, {}},
      {"fresh blank nodes are dropped and reported once; the rest is kept",
       rule_shape("sh:targetSubjectsOf ex:p",
                  "sh:rule [ a sh:SPARQLRule ; sh:construct "
                  "\"CONSTRUCT { $this <http://example.org/q> [] . $this <http://example.org/r> ?o } "
                  "WHERE { $this <http://example.org/p> ?o }\" ]"),
       "ex:a ex:p ex:b . ex:c ex:p ex:d .", {"ex:a ex:r ex:b", "ex:c ex:r ex:d"}, {kFresh}},
      {"a function is called for every argument combination",
       rule_shape("sh:targetSubjectsOf ex:p",
                  "sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:cat ; "
                  "sh:object [ ex:concat ( [ sh:path ex:p ] [ sh:path ex:s ] ) ] ]") +
           kConcat,
       "ex:a ex:p \"1\" , \"2\" ; ex:s \"x\" , \"y\" , \"z\" .",
       {"ex:a ex:cat \"1-x\"", "ex:a ex:cat \"1-y\"", "ex:a ex:cat \"1-z\"", "ex:a ex:cat \"2-x\"",
        "ex:a ex:cat \"2-y\"", "ex:a ex:cat \"2-z\""},
       {}},
      {"wrong arity and empty arguments call nothing; unknown functions are reported",
       rule_shape("sh:targetSubjectsOf ex:p",
                  "sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:cat ; "
                  "sh:object [ ex:concat ( [ sh:path ex:p ] ) ] ] ;\n"
                  "sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:cat ; "
                  "sh:object [ ex:concat ( [ sh:path ex:p ] [ sh:path ex:none ] ) ] ] ;\n"
                  "sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:cat ; "
                  "sh:object [ ex:nope ( [ sh:path ex:none ] ) ] ]") +
           kConcat,
       "ex:a ex:p \"1\" .", {}, {"function <http://example.org/nope> has no sh:select"}},
      {"a triple only the shapes graph holds is still inferred into the data",
       rule_shape("sh:targetSubjectsOf ex:p", kCopyPtoQ) + "ex:a ex:q ex:b .",
       "ex:a ex:p ex:b .", {"ex:a ex:q ex:b"}, {}},
  };
}

// Checks each row from four sides: the run succeeds, the set of triples matches, no triple is
// listed twice, and the diagnostics match. A last loop ties the reported triples to the dataset
// that the run hands back.
TEST(InferFixpoint, Cases) {
  for (const Case& c : cases()) {
    // All rows share the assertions below, so the row's name has to be attached to a failure to
    // tell which one broke.
    SCOPED_TRACE(c.name);
    auto run = infer_turtle(c.shapes, c.data);
    // An ASSERT leaves the whole test, so the rows after a failed run are not tried. It has to
    // come first because the checks below read the outcome's value.
    ASSERT_TRUE(run->outcome.ok()) << run->outcome.error().message;
    // Compared as sets, so a row does not fix the order of derivation; GroupsAppendInOrder looks
    // at order instead.
    EXPECT_EQ(run->triple_set, c.triples);
    // The set comparison above would hide a repeated triple, so the ordered list must have the
    // same length. This matters for the row where two identical rules both derive ex:a ex:q ex:b.
    EXPECT_EQ(run->triples.size(), run->triple_set.size()) << "a triple listed twice";
    EXPECT_EQ(run->outcome.value().diagnostics, c.diagnostics);
    // Every inferred triple is in the returned dataset's data view.
    const auto& ds = *run->outcome.value().dataset;
    // Uses the triples themselves, since the lookup takes terms and not their shortened text. It
    // carries weight in the row where the shapes graph already holds ex:a ex:q ex:b: the triple
    // must be found in the data view, not merely somewhere in the dataset.
    for (const rdf::Triple& t : run->outcome.value().inferred_triples)
      EXPECT_TRUE(data_view_holds(ds, t.subject, t.predicate, t.object)) << short_text(t);
  }
}

// The rule listed first has the higher order and reads ex:q, which the data lacks and which the
// order -1 rule supplies. Neither the listing order nor the negative number may keep ex:r from
// being derived.
TEST(InferFixpoint, GroupsAppendInOrder) {
  auto run = infer_turtle(
      rule_shape("sh:targetSubjectsOf ex:p",
                 "sh:rule [ a sh:TripleRule ; sh:order 5 ; sh:subject sh:this ; sh:predicate ex:r ; "
                 "sh:object [ sh:path ex:q ] ] ;\n"
                 "sh:rule [ a sh:TripleRule ; sh:order -1 ; sh:subject sh:this ; sh:predicate ex:q ; "
                 "sh:object [ sh:path ex:p ] ]"),
      "ex:a ex:p ex:b .");
  ASSERT_TRUE(run->outcome.ok());
  // Compares the ordered list, not the set, so the lower group's triple has to come first.
  EXPECT_EQ(run->triples, (std::vector<std::string>{"ex:a ex:q ex:b", "ex:a ex:r ex:b"}));
}

// The counterpart of the dropped fresh nodes: here ?o is bound to a blank node that the data
// already holds, so the template may put it into a derived triple without a diagnostic.
TEST(InferFixpoint, DataBlankNodesMayBeReused) {
  auto run = infer_turtle(
      rule_shape("sh:targetSubjectsOf ex:p",
                 "sh:rule [ a sh:SPARQLRule ; sh:construct "
                 "\"CONSTRUCT { ?o <http://example.org/q> $this } WHERE { $this <http://example.org/p> ?o }\" ]"),
      "ex:a ex:p [ ex:k 1 ] .");
  ASSERT_TRUE(run->outcome.ok());
  // The input writes the node as [ ], with no label, so the test counts the triple and does not
  // compare its text.
  EXPECT_EQ(run->triples.size(), 1u);
  EXPECT_TRUE(run->outcome.value().diagnostics.empty());
}

// The SERVICE pattern makes the first rule fail during evaluation. That failure must not end the
// run: it becomes a diagnostic, and the copy rule beside it still derives its triple.
TEST(InferFixpoint, FailingSparqlRuleIsADiagnosticAndOtherRulesRun) {
  auto run = infer_turtle(
      rule_shape("sh:targetSubjectsOf ex:p",
                 "sh:rule [ a sh:SPARQLRule ; sh:construct "
                 "\"CONSTRUCT { $this <http://example.org/r> ?o } WHERE { SERVICE <http://example.org/svc> "
                 "{ $this <http://example.org/p> ?o } }\" ] ;\n" +
                     kCopyPtoQ),
      "ex:a ex:p ex:b .");
  ASSERT_TRUE(run->outcome.ok()) << run->outcome.error().message;
  EXPECT_EQ(run->triples, (std::vector<std::string>{"ex:a ex:q ex:b"}));
  const auto& diagnostics = run->outcome.value().diagnostics;
  // Has to stop the test on a wrong count, because the next line indexes the first entry. It also
  // demands that the failure is reported once for the whole run.
  ASSERT_EQ(diagnostics.size(), 1u);
  // rfind with start position 0 can match at the beginning and nowhere else, so this is a
  // starts-with test. The text after the prefix comes from the evaluator and is left open.
  EXPECT_EQ(diagnostics[0].rfind("sh:SPARQLRule evaluation failed: ", 0), 0u) << diagnostics[0];
}

// ex:a has no ex:p, so the target selects no focus node. An empty result counts as success, not as
// an error.
TEST(InferFixpoint, NothingToDeriveEndsWithNoTriples) {
  auto run = infer_turtle(rule_shape("sh:targetSubjectsOf ex:p", kCopyPtoQ), "ex:a ex:x ex:b .");
  ASSERT_TRUE(run->outcome.ok());
  EXPECT_TRUE(run->triples.empty());
  EXPECT_TRUE(run->outcome.value().diagnostics.empty());
}

// Has no fixed point: each pass adds one to the values of ex:n found so far. From 0 the first pass
// derives 1, the second derives 2 (1 is present by then), and so on, one new triple a pass. This
// steady growth lets each limit be reached in a predictable way.
const std::string kCounter = rule_shape(
    "sh:targetSubjectsOf ex:n",
    "sh:rule [ a sh:SPARQLRule ; sh:construct "
    "\"CONSTRUCT { $this <http://example.org/n> ?m } WHERE { $this <http://example.org/n> ?k "
    "BIND(?k + 1 AS ?m) }\" ]");

// Runs the same endless counter under three limits and compares the whole error text, because the
// message must name the limit that was hit and its value. A final run shows that a limit does not
// disturb rules that do finish.
TEST(InferFixpoint, LimitsEndRunawayRulesWithTheirName) {
  // Pairs the settings for one run with the exact message that it must end in.
  struct Limit {
    InferenceLimits limits;
    std::string error;
  };
  // Each settings object starts from the defaults and lowers the one limit under test, so the
  // other limits keep their usual values.
  InferenceLimits passes;
  passes.max_passes = 5;
  InferenceLimits triples;
  // The counter may derive 1, 2 and 3; the triple for 4 is the one that exceeds the limit.
  triples.max_inferred_triples = 3;
  InferenceLimits time;
  // The pass limit is lifted to the largest value so that it cannot end the run before the clock
  // does. The 250 milliseconds set next appear in the message as 0.25 s.
  time.max_passes = std::numeric_limits<std::uint64_t>::max();
  time.time_limit = std::chrono::milliseconds(250);
  for (const Limit& l :
       {Limit{passes, "rule inference stopped: no fixed point within the limit max_inference_passes = 5 passes"},
        Limit{triples, "rule inference stopped: more inferred triples than the limit "
                       "max_inferred_triples = 3"},
        Limit{time, "rule inference stopped: no fixed point within the limit inference_time_limit = 0.25 s"}}) {
    auto run = infer_turtle(kCounter, "ex:a ex:n 0 .", l.limits);
    // A run that ended normally would have no error to read on the next line, so this stops the
    // test first.
    ASSERT_FALSE(run->outcome.ok());
    EXPECT_EQ(run->outcome.error().message, l.error);
  }
  // Under the limits a bounded run still finishes.
  InferenceLimits enough;
  // Three passes leave room to spare: one derives ex:a ex:q ex:b, and the next finds nothing new,
  // which is the fixed point.
  enough.max_passes = 3;
  auto run = infer_turtle(rule_shape("sh:targetSubjectsOf ex:p", kCopyPtoQ), "ex:a ex:p ex:b .", enough);
  EXPECT_TRUE(run->outcome.ok());
}

// A rule that mints a value per solution: the same solution in a later pass
// mints the same value, so the run ends.
const std::string kSkolem = rule_shape(
    "sh:targetClass ex:Point",
    "sh:rule [ a sh:SPARQLRule ; sh:construct "
    "\"CONSTRUCT { $this <http://example.org/id> ?id . $this <http://example.org/r> ?r } WHERE { "
    "BIND(IRI(CONCAT('urn:skolem:', STRUUID())) AS ?id) BIND(RAND() AS ?r) }\" ]");

// Every pass mints a value for each node the path reaches, and the minted
// nodes are reached in the next pass: no end (doubling every pass when
// minting is random, one more a pass when it is not).
const std::string kDoubling = rule_shape(
    "sh:targetClass ex:Point",
    "sh:rule [ a sh:SPARQLRule ; sh:construct "
    "\"CONSTRUCT { $this <http://example.org/p> ?n } WHERE { $this <http://example.org/p>* ?x . "
    "BIND(IRI(CONCAT('urn:uuid:', STRUUID())) AS ?n) }\" ]");

// Looks at minting rules from both ends. kSkolem must settle, since repeating a solution repeats
// its values, while kDoubling must not, since each minted node becomes a new solution of its own.
TEST(InferFixpoint, RulesThatMintReachAFixedPoint) {
  const std::string data = "ex:a a ex:Point . ex:b a ex:Point .";
  auto run = infer_turtle(kSkolem, data);
  ASSERT_TRUE(run->outcome.ok()) << run->outcome.error().message;
  // Two foci with one ex:id and one ex:r each make four. The count also covers RAND(): a number
  // drawn anew in a later pass would add another ex:r triple.
  ASSERT_EQ(run->triples.size(), 4u);
  std::set<std::string> ids;
  // Cuts out the text from the minted IRI to the end, dropping the subject. Otherwise the two foci
  // would look different even if both had been given the same identifier.
  for (const std::string& t : run->triples)
    if (t.find("ex:id <urn:skolem:") != std::string::npos) ids.insert(t.substr(t.find("<urn:")));
  EXPECT_EQ(ids.size(), 2u) << "one value per focus";
  // A run of its own mints the same values.
  EXPECT_EQ(infer_turtle(kSkolem, data)->triple_set, run->triple_set);

  InferenceLimits limits;
  // At one more node a pass, forty passes leave each focus with a short chain, and the run arrives
  // at this limit. If the number doubled instead, forty passes would mean about 2^40 nodes, over a
  // million million.
  limits.max_passes = 40;
  auto doubling = infer_turtle(kDoubling, data, limits);
  ASSERT_FALSE(doubling->outcome.ok());
  // The text must name the pass limit, so ending for another reason, such as too many triples,
  // fails the test.
  EXPECT_EQ(doubling->outcome.error().message,
            "rule inference stopped: no fixed point within the limit max_inference_passes = 40 passes");
}

// Two values of ex:p and three of ex:s make 2 * 3 = 6 argument combinations. A limit of 5 must end
// the run with an error naming the function, and a limit of 6 must let it through, so the bound is
// inclusive.
TEST(InferFixpoint, FunctionCombinationsAreBounded) {
  const std::string shapes =
      rule_shape("sh:targetSubjectsOf ex:p",
                 "sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:cat ; "
                 "sh:object [ ex:concat ( [ sh:path ex:p ] [ sh:path ex:s ] ) ] ]") +
      kConcat;
  const std::string data = "ex:a ex:p \"1\" , \"2\" ; ex:s \"x\" , \"y\" , \"z\" .";
  InferenceLimits limits;
  // This limit belongs to the node expressions and is nested one level deeper than the pass,
  // triple and time limits.
  limits.expressions.max_function_calls = 5;
  auto over = infer_turtle(shapes, data, limits);
  ASSERT_FALSE(over->outcome.ok());
  EXPECT_EQ(over->outcome.error().message,
            "rule inference stopped: function <http://example.org/concat> would be called for "
            "more argument combinations than the limit max_function_calls = 5");
  // Changes just this number and keeps the shapes and data, so the different outcome can come from
  // nothing but the limit.
  limits.expressions.max_function_calls = 6;
  EXPECT_TRUE(infer_turtle(shapes, data, limits)->outcome.ok());
}

// Strictness is applied in two steps. The run itself still succeeds and collects its diagnostics,
// and strict_inference_failure then turns them into a failure text, or into nullopt when there are
// none.
TEST(InferFixpoint, StrictPolicyText) {
  EXPECT_EQ(strict_inference_failure({}), std::nullopt);
  // The empty braces keep the default limits; they are needed to reach the last parameter, which
  // switches strict mode on.
  auto run = infer_turtle(rule_shape("sh:targetSubjectsOf ex:p",
                                     "sh:rule [ a sh:SPARQLRule ; sh:construct "
                                     "\"CONSTRUCT { $this <http://example.org/q> [] } "
                                     "WHERE { $this <http://example.org/p> ?o }\" ]"),
                          "ex:a ex:p ex:b .", {}, true);
  // Even in strict mode a dropped blank node does not make the outcome an error, so a caller must
  // ask for the strict failure separately.
  ASSERT_TRUE(run->outcome.ok());
  EXPECT_EQ(strict_inference_failure(run->outcome.value().diagnostics),
            "strict inference failed: " + kFresh);
  // Several diagnostics share one prefix and are joined with "; " in the order given.
  EXPECT_EQ(strict_inference_failure({"a", "b"}), "strict inference failed: a; b");
}

}  // namespace
}  // namespace vezuzo::rules::testing
