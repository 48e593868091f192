// SPARQL-based constraints and custom components on the W3C path: which
// queries run with which bindings, the results they give, and the inputs
// that make the whole run fail.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/report/report_graph.h"
#include "run_fixture.h"

namespace vezuzo::report {
namespace {

using testing::run;
using testing::RunOutput;
using testing::summary;

const std::string kSh = "http://www.w3.org/ns/shacl#";

// The filter keeps 2 and 3 of the three values that $PATH, standing for ex:p, reaches from ex:a.
// That makes two solutions and so two results, although both have the same focus and value.
TEST(SparqlConstraints, EachSolutionIsOneResult) {
  RunOutput r = run(
      "ex:S sh:targetNode ex:a ; sh:property ex:P . "
      "ex:P sh:path ex:p ; sh:sparql ex:Q . "
      "ex:Q sh:message \"bad {?v} at {$this}\" ; "
      "  sh:select \"SELECT $this ?v WHERE { $this $PATH ?v . FILTER (?v > 1) }\" .",
      "ex:a ex:p 1, 2, 3 .");
  ASSERT_TRUE(r.outcome.ok()) << r.outcome.error().message;
  ASSERT_EQ(r.outcome->results.size(), 2u);
  std::vector<std::string> messages;
  for (const ReportResult& result : r.outcome->results) {
    // Neither ?value nor ?path bound: the focus is the value, the shape's
    // path the result path.
    EXPECT_EQ(result.value, rdf::Term::iri("http://ex/a"));
    EXPECT_EQ(result.result_path, rdf::Term::iri("http://ex/p"));
    // Constraints written with sh:sparql share one component IRI, so the source constraint is what
    // tells a reader which of them reported.
    EXPECT_EQ(result.source_constraint, rdf::Term::iri("http://ex/Q"));
    EXPECT_EQ(result.component, kSh + "SPARQLConstraintComponent");
    ASSERT_TRUE(result.sparql_diagnostic);
    EXPECT_EQ(result.sparql_diagnostic->results.size(), 2u);  // both rows on each result
    ASSERT_EQ(result.messages.size(), 1u);
    messages.push_back(std::string(result.messages[0].value()));
  }
  // Sorting keeps the check independent of the order in which the query returns its rows. In the
  // texts a number appears bare and an IRI in angle brackets.
  std::sort(messages.begin(), messages.end());
  EXPECT_EQ(messages, (std::vector<std::string>{"bad 2 at <http://ex/a>", "bad 3 at <http://ex/a>"}));
  rdf::Graph graph = build_report_graph(*r.outcome, r.shapes.graph);
  // Each result node carries its own triple, so two results naming the same ex:Q must count as
  // two.
  EXPECT_EQ(graph.with_predicate(rdf::Term::iri(kSh + "sourceConstraint")).to_vector().size(), 2u);
}

struct Case {
  std::string name;
  std::string shapes;
  std::string data;
  std::vector<std::string> expected;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOutput r = run(c.shapes, c.data);
    // A failed run leaves this helper at once and skips the remaining cases, because the outcome
    // is dereferenced next. A mere mismatch in the summary lets them go on.
    ASSERT_TRUE(r.outcome.ok()) << r.outcome.error().message;
    EXPECT_EQ(summary(*r.outcome), c.expected);
  }
}

// A query with an empty WHERE has exactly one solution, so it would give a result whenever it ran.
// An empty expectation for a deactivated constraint therefore shows that its query was left out.
// The lexical form " 0 " collapses to the boolean false, so that constraint does run and reports
// the focus as its value.
TEST(SparqlConstraints, ChooseTheirQueryValueAndMessage) {
  // In the case with both queries the ASK is true and would give a result, while the SELECT has no
  // solution. Getting nothing proves that the SELECT was chosen.
  run_cases({
      {"?value and ?message bindings come first",
       "ex:S sh:targetNode ex:a ; sh:sparql [ sh:message \"ignored\" ; sh:select "
       "\"SELECT $this ?value ?message WHERE { $this ex:p ?value . BIND (\\\"own\\\" AS ?message) }\" ] .",
       "ex:a ex:p ex:b .", {"SPARQL <http://ex/b>"}},
      {"deactivated constraint is skipped",
       "ex:S sh:targetNode ex:a ; sh:sparql [ sh:deactivated true ; sh:select \"SELECT $this WHERE { }\" ] .",
       "", {}},
      {"\"1\" deactivates, as its xsd:boolean value is true",
       "ex:S sh:targetNode ex:a ; sh:sparql [ sh:deactivated \"1\"^^xsd:boolean ; "
       "sh:select \"SELECT $this WHERE { }\" ] .",
       "", {}},
      {"\" 0 \" does not deactivate",
       "ex:S sh:targetNode ex:a ; sh:sparql [ sh:deactivated \" 0 \"^^xsd:boolean ; "
       "sh:select \"SELECT $this WHERE { }\" ] .",
       "", {"SPARQL <http://ex/a>"}},
      {"select wins over ask",
       "ex:S sh:targetNode ex:a ; sh:sparql [ sh:ask \"ASK { }\" ; "
       "sh:select \"SELECT $this WHERE { FILTER (false) }\" ] .",
       "", {}},
      {"ask true gives a result without value", "ex:S sh:targetNode ex:a ; sh:sparql [ sh:ask \"ASK { }\" ] .",
       "", {"SPARQL"}},
      {"$currentShape and $shapesGraph are bound",
       "ex:S sh:targetNode ex:a ; ex:flag 1 ; sh:sparql [ sh:select "
       "\"SELECT $this WHERE { GRAPH $shapesGraph { $currentShape <http://ex/flag> 1 } }\" ] .",
       "", {"SPARQL <http://ex/a>"}},
      {"a node with no query text is no constraint",
       "ex:S sh:targetNode ex:a ; sh:sparql [ sh:select ex:notText ] , \"literal\" .", "", {}},
  });
}

// A component applies to a shape only when its mandatory parameters all have values there, and one
// whose parameters are all optional needs at least one given. Validators with an empty WHERE would
// report if they ran, so the empty expectations show that the component was not applied.
TEST(CustomComponents, ApplyWithTheirParameters) {
  // A validator's ASK states what a good value satisfies, so false gives the result, the reverse
  // of sh:ask in a sh:sparql constraint. The variable $maxLen comes from the end of the
  // parameter's IRI. With limits 2 and 4, "abc" (3) breaks the first and "abcde" (5) breaks both,
  // hence three results.
  const std::string component =
      "ex:Max sh:parameter [ sh:path <urn:ex:maxLen> ] ; "
      "  sh:validator [ sh:message \"{$value} longer than {$maxLen}\" ; "
      "    sh:ask \"ASK { FILTER (STRLEN(STR($value)) <= $maxLen) }\" ] . ";
  // Reports $first as the value unless $second is bound and equal to it. With ex:first 1 alone the
  // unbound test holds and gives a result; adding ex:second 1 makes both halves of the filter
  // false.
  const std::string pair =
      "ex:Pair sh:parameter [ sh:path ex:first ] , [ sh:path ex:second ; sh:optional true ] ; "
      "  sh:nodeValidator [ sh:select \"SELECT $this ?value WHERE { BIND ($first AS ?value) "
      "    FILTER (!bound($second) || $second != $first) }\" ] . ";
  // In the $PATH case, ex:q holds a different term with the same text "x". Were $PATH left as a
  // free variable, it would match ex:q and the ASK would turn false, so the empty expectation
  // shows that it stands for ex:p. In the last case "1" is a plain string, not an xsd:boolean, so
  // ex:o stays mandatory and its absence keeps the component from applying.
  const std::vector<Case> cases = {
      {"each value of a single parameter is its own constraint",
       component + "ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:p ; <urn:ex:maxLen> 2, 4 ] .",
       "ex:a ex:p \"abc\", \"abcde\" .",
       {"Max \"abc\"", "Max \"abcde\"", "Max \"abcde\""}},
      {"no value nodes, no query", component + "ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:p ; <urn:ex:maxLen> 2 ] .",
       "", {}},
      {"a mandatory parameter missing", pair + "ex:S sh:targetNode ex:a ; ex:second 1 .", "", {}},
      {"optional parameter left out", pair + "ex:S sh:targetNode ex:a ; ex:first 1 .", "",
       {"Pair \"1\"^^<http://www.w3.org/2001/XMLSchema#integer>"}},
      {"optional parameter given", pair + "ex:S sh:targetNode ex:a ; ex:first 1 ; ex:second 1 .", "",
       {}},
      {"node validator only: a property shape is not checked",
       pair + "ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:p ; ex:first 1 ] .", "ex:a ex:p 2 .",
       {}},
      {"an ASK property validator sees $PATH",
       "ex:U sh:parameter [ sh:path ex:unique ] ; sh:propertyValidator [ sh:ask \"ASK { FILTER NOT EXISTS { "
       "  $this $PATH ?other FILTER (!sameTerm(?other, $value) && STR(?other) = STR($value)) } }\" ] . "
       "ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:p ; ex:unique true ] .",
       "ex:a ex:p \"x\" ; ex:q \"x\"^^ex:dt .", {}},
      {"all parameters optional and none given",
       "ex:Opt sh:parameter [ sh:path ex:o ; sh:optional true ] ; "
       "  sh:validator [ sh:select \"SELECT $this WHERE { }\" ] . ex:S sh:targetNode ex:a ; sh:class ex:C .",
       "ex:a a ex:C .", {}},
      {"\"1\" does not make a parameter optional",
       "ex:One sh:parameter [ sh:path ex:o ; sh:optional \"1\" ] , [ sh:path ex:m ] ; "
       "  sh:validator [ sh:select \"SELECT $this WHERE { }\" ] . ex:S sh:targetNode ex:a ; ex:m 1 .",
       "", {}},
  };
  run_cases(cases);
}

// The message draws on two sources: {$limit} is the shape's parameter value 3 and {?x} the 7 bound
// by the solution, which passes the filter as 7 > 3.
TEST(CustomComponents, MessagesSeeParametersAndSolution) {
  RunOutput r = run(
      "ex:C sh:parameter [ sh:path ex:limit ] ; "
      "  sh:validator [ sh:message \"limit {$limit}, found {?x}\" ; "
      "    sh:select \"SELECT $this ?x WHERE { BIND (7 AS ?x) FILTER (?x > $limit) }\" ] . "
      "ex:S sh:targetNode ex:a ; ex:limit 3 .",
      "");
  ASSERT_TRUE(r.outcome.ok()) << r.outcome.error().message;
  ASSERT_EQ(r.outcome->results.size(), 1u);
  const ReportResult& result = r.outcome->results[0];
  EXPECT_EQ(result.component, "http://ex/C");
  // The query selects no ?value, so the focus node stands in for it, as it does for plain SPARQL
  // constraints.
  EXPECT_EQ(result.value, rdf::Term::iri("http://ex/a"));
  ASSERT_EQ(result.messages.size(), 1u);
  EXPECT_EQ(result.messages[0].value(), "limit 3, found 7");
  ASSERT_TRUE(result.sparql_diagnostic);
  // Parameters are recorded ahead of any other binding, under their names without the leading $
  // sign.
  EXPECT_EQ(result.sparql_diagnostic->bindings.front().first, "limit");
}

// Queries that cannot be run, or that report ?failure, fail the run rather
// than pass for a conforming one.
TEST(SparqlConstraints, BadQueriesFailTheRun) {
  // Each pair holds the shapes and the beginning of the expected error. The inputs cover broken
  // syntax, a valid query of the wrong form, the forbidden MINUS, an assignment to the pre-bound
  // ?value, and a solution that binds ?failure to true.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"ex:S sh:targetNode ex:a ; sh:sparql ex:Q . ex:Q sh:select \"SELECT $this WHERE {\" .",
       "SPARQL constraint <http://ex/Q> is invalid: "},
      {"ex:S sh:targetNode ex:a ; sh:sparql ex:Q . ex:Q sh:select \"ASK { }\" .",
       "SPARQL constraint <http://ex/Q> is invalid: sh:select does not hold a SELECT query"},
      {"ex:S sh:targetNode ex:a ; sh:sparql ex:Q . "
       "ex:Q sh:select \"SELECT $this WHERE { $this ?p ?o MINUS { $this ?p 1 } }\" .",
       "SPARQL constraint <http://ex/Q> is invalid: SHACL-SPARQL queries must not contain MINUS"},
      {"ex:S sh:targetNode ex:a ; sh:sparql ex:Q . "
       "ex:Q sh:select \"SELECT $this ?failure WHERE { BIND (true AS ?failure) }\" .",
       "SPARQL constraint <http://ex/Q> failed at focus node <http://ex/a>: "},
      {"ex:S sh:target [ sh:select \"SELECT ?this WHERE\" ] ; sh:class ex:C .", "SPARQL target "},
      {"ex:C sh:parameter [ sh:path ex:v ] ; sh:validator ex:V . "
       "ex:V sh:ask \"ASK { BIND (1 AS ?value) }\" . ex:S sh:targetNode ex:a ; ex:v 1 .",
       "invalid SPARQL in custom constraint component <http://ex/C>: invalid SPARQL in <http://ex/V>: "},
      {"ex:C sh:parameter [ sh:path ex:v ] ; sh:validator ex:V . "
       "ex:V sh:select \"SELECT $this WHERE { } LIMIT\" . ex:S sh:targetNode ex:a ; ex:v 1 .",
       "invalid SPARQL in custom constraint component <http://ex/C>: "},
      {"ex:C sh:parameter [ sh:path ex:v ] ; sh:validator ex:V . "
       "ex:V sh:select \"SELECT $this ?failure WHERE { BIND (true AS ?failure) }\" . "
       "ex:S sh:targetNode ex:a ; ex:v 1 .",
       "custom constraint component <http://ex/C> failed at focus node <http://ex/a>: "},
  };
  for (const auto& [shapes, error] : cases) {
    SCOPED_TRACE(shapes);
    RunOutput r = run(shapes, "ex:a ex:p 1 .");
    ASSERT_FALSE(r.outcome.ok());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // it yields 0 on a match and npos otherwise. The rest of the message may vary.
    EXPECT_EQ(r.outcome.error().message.rfind(error, 0), 0u) << r.outcome.error().message;
  }
}

TEST(CustomComponents, NonSparqlValidatorsAreSkippedUnlessStrict) {
  // The shape supplies the one parameter, so the component does apply, and its validator's lack of
  // a query is what decides the outcome.
  const std::string shapes =
      "ex:C sh:parameter [ sh:path ex:v ] ; sh:validator [ ex:script \"f\" ] . "
      "ex:S sh:targetNode ex:a ; ex:v 1 .";
  RunOutput lenient = run(shapes, "");
  ASSERT_TRUE(lenient.outcome.ok()) << lenient.outcome.error().message;
  // Skipping the validator leaves no results, so the lenient run counts as conforming although the
  // constraint was never evaluated. The strict run on the same shapes turns that into an error.
  EXPECT_TRUE(lenient.outcome->conforms);
  ReportOptions strict;
  strict.strict = true;
  RunOutput refused = run(shapes, "", strict);
  ASSERT_FALSE(refused.outcome.ok());
  EXPECT_EQ(refused.outcome.error().message,
            "invalid SPARQL in custom constraint component <http://ex/C>: validator has neither sh:ask "
            "nor sh:select");
}

}  // namespace
}  // namespace vezuzo::report
