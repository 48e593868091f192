// Focus validation over small fixtures: which components report, for what
// values, and the run's limits and texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/checks/path_walker.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/report/default_messages.h"
#include "engine/report/report_graph.h"
#include "engine/report/report_run.h"
#include "parse/rdf_loader.h"
#include "run_fixture.h"

namespace vezuzo::report {
namespace {

using testing::run;
using testing::RunOutput;
using testing::summary;

// Runs small Turtle shapes and data through the validator and checks what comes out: the results,
// their order, the messages, the verdict, the depth error and the report graph. Tests hand two
// texts, and options where needed, to run and read the outcome it returns; the table test compares
// outcomes as summary lines. The value order test builds the dataset and context itself, because
// it must walk the very dataset the validator read. The graph test passes an outcome on to
// build_report_graph along with the shapes graph of the same run. No state is shared between
// tests.
struct Case {
  const char* name;
  const char* shapes;
  const char* data;
  // Compared as a whole vector, so order and repeats count: two missing sh:hasValue values need
  // two "HasValue" entries. The lists stand in ascending order, with "MaxExclusive" before
  // "MinInclusive" although the shape states them the other way round. An empty list means that
  // the shape must report nothing.
  std::vector<std::string> expected;
};

// Several rows pin that a switch needs the boolean true. The Turtle number 1 is an xsd:integer, so
// sh:uniqueLang 1 and sh:closed 1 leave their checks off, and sh:deactivated 1 leaves ex:D active,
// which is why sh:node ex:D then fails for ex:a.
TEST(FocusValidation, ComponentsReportTheirValues) {
  // Some rows worked through. For sh:lessThan, 5 is paired with 7, 5, 3 and ex:b: only 5 < 7
  // holds, and an IRI cannot be compared with a number, so three results carry the same value. For
  // sh:equals, {1, 2} against {2, 3} leaves 1 on one side and 3 on the other. In the implicit
  // class row ex:a is targeted both by name and by class, and ex:b through a subclass, so two foci
  // give two results, not three.
  const std::vector<Case> cases = {
      {"class through subclass", "ex:S sh:targetNode ex:a, ex:b ; sh:class ex:C .",
       "ex:a a ex:B . ex:B rdfs:subClassOf ex:C . ex:b a ex:D .", {"Class <http://ex/b>"}},
      {"datatype ill-formed", "ex:S sh:targetNode 1, \"x\"^^xsd:integer ; sh:datatype xsd:integer .", "",
       {"Datatype \"x\"^^<http://www.w3.org/2001/XMLSchema#integer>"}},
      {"node kind", "ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:p ; sh:nodeKind sh:IRIOrLiteral ] .",
       "ex:a ex:p [] , ex:b .", {"NodeKind _:"}},
      {"min count on path", "ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:p ; sh:minCount 1 ] .",
       "ex:a ex:q 1 .", {"MinCount"}},
      {"min count on node shape ignored", "ex:S sh:targetNode ex:a ; sh:minCount 1 .", "", {}},
      {"negative count ignored", "ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:p ; sh:minCount -1 ] .",
       "", {}},
      {"max count counts distinct terms",
       "ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:p ; sh:maxCount 1 ] .",
       "ex:a ex:p \"a\", \"a\"@en .", {"MaxCount"}},
      {"has value twice missing", "ex:S sh:targetNode ex:a ; sh:hasValue ex:x, ex:y .", "",
       {"HasValue", "HasValue"}},
      {"unique lang case blind", "ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:p ; sh:uniqueLang true ] .",
       "ex:a ex:p \"x\"@en, \"y\"@EN, \"z\"@en-GB .", {"UniqueLang"}},
      {"unique lang 1 is off", "ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:p ; sh:uniqueLang 1 ] .",
       "ex:a ex:p \"x\"@en, \"y\"@en .", {}},
      {"bounds separate", "ex:S sh:targetNode 5 ; sh:minInclusive 6 ; sh:maxExclusive 5 .", "",
       {"MaxExclusive \"5\"^^<http://www.w3.org/2001/XMLSchema#integer>",
        "MinInclusive \"5\"^^<http://www.w3.org/2001/XMLSchema#integer>"}},
      {"bad pattern fails", "ex:S sh:targetNode \"a\" ; sh:pattern \"(\" .", "", {"Pattern \"a\""}},
      {"in compares terms", "ex:S sh:targetNode \"01\"^^xsd:integer ; sh:in ( 1 ) .", "",
       {"In \"01\"^^<http://www.w3.org/2001/XMLSchema#integer>"}},
      {"empty and holds, empty or and xone fail",
       "ex:S sh:targetNode ex:a ; sh:and () ; sh:or () ; sh:xone () .", "",
       {"Or <http://ex/a>", "Xone <http://ex/a>"}},
      {"xone two members", "ex:S sh:targetNode ex:a ; sh:xone ( ex:T ex:T2 ) . ex:T sh:hasValue ex:a . "
                           "ex:T2 sh:nodeKind sh:IRI .", "", {"Xone <http://ex/a>"}},
      {"not of deactivated fails, node of it holds",
       "ex:S sh:targetNode ex:a ; sh:not ex:D ; sh:node ex:D . ex:D sh:deactivated true ; sh:class ex:X .", "",
       {"Not <http://ex/a>"}},
      {"deactivated 1 stays active",
       "ex:S sh:targetNode ex:a ; sh:node ex:D . ex:D sh:deactivated 1 ; sh:class ex:X .", "",
       {"Node <http://ex/a>"}},
      {"self reference holds", "ex:S sh:targetNode ex:a ; sh:node ex:S .", "", {}},
      {"equals both ways", "ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:p ; sh:equals ex:q ] .",
       "ex:a ex:p 1, 2 ; ex:q 2, 3 .",
       {"Equals \"1\"^^<http://www.w3.org/2001/XMLSchema#integer>",
        "Equals \"3\"^^<http://www.w3.org/2001/XMLSchema#integer>"}},
      {"less than per pair", "ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:p ; sh:lessThan ex:q ] .",
       "ex:a ex:p 5 ; ex:q 7, 5, 3, ex:b .",
       {"LessThan \"5\"^^<http://www.w3.org/2001/XMLSchema#integer>",
        "LessThan \"5\"^^<http://www.w3.org/2001/XMLSchema#integer>",
        "LessThan \"5\"^^<http://www.w3.org/2001/XMLSchema#integer>"}},
      {"closed allows own paths and ignored",
       "ex:S sh:targetNode ex:a ; sh:closed true ; sh:ignoredProperties ( rdf:type ) ; "
       "sh:property [ sh:path ex:p ] , [ sh:path [ sh:inversePath ex:q ] ] .",
       "ex:a a ex:T ; ex:p 1 ; ex:q \"v\" .", {"Closed \"v\""}},
      {"closed 1 is off", "ex:S sh:targetNode ex:a ; sh:closed 1 .", "ex:a ex:p 1 .", {}},
      {"qualified disjoint siblings",
       "ex:S sh:targetNode ex:a ; sh:property ex:P1, ex:P2 . "
       "ex:P1 sh:path ex:p ; sh:qualifiedValueShape [ sh:class ex:A ] ; sh:qualifiedMinCount 1 ; "
       "sh:qualifiedValueShapesDisjoint true . "
       "ex:P2 sh:path ex:p ; sh:qualifiedValueShape [ sh:class ex:B ] .",
       "ex:a ex:p ex:x . ex:x a ex:A, ex:B .", {"QualifiedMinCount"}},
      {"expression per value", "ex:S sh:targetNode ex:a ; sh:expression [ sh:path ex:ok ] .",
       "ex:a ex:ok true .", {}},
      {"expression this", "ex:S sh:targetNode ex:a ; sh:expression sh:this .", "",
       {"Expression <http://ex/a>"}},
      {"expression empty output", "ex:S sh:targetNode ex:a ; sh:expression [ sh:path ex:none ] .", "",
       {"Expression <http://ex/a>"}},
      {"implicit class target once",
       "ex:C a rdfs:Class, sh:NodeShape ; sh:targetNode ex:a ; sh:hasValue ex:z .",
       "ex:a a ex:C . ex:b a ex:D . ex:D rdfs:subClassOf ex:C .", {"HasValue", "HasValue"}},
      {"class shape through any parameter", "ex:C a rdfs:Class ; sh:maxLength 3 .",
       "ex:a a ex:C .", {"MaxLength <http://ex/a>"}},
      {"plain class is no shape", "ex:C a rdfs:Class .", "ex:a a ex:C .", {}},
  };
  for (const Case& c : cases) {
    // The rows share one test body, so the trace is what tells which row a failure belongs to.
    SCOPED_TRACE(c.name);
    RunOutput r = run(c.shapes, c.data);
    // ASSERT leaves the whole test, so a row whose run fails also stops the rows after it. It has
    // to come before the outcome is dereferenced below.
    ASSERT_TRUE(r.outcome.ok()) << r.outcome.error().message;
    std::vector<std::string> got = summary(*r.outcome);
    for (std::string& line : got) {
      // The value in the node kind row is a blank node, whose label the row cannot predict.
      // Cutting the line back to "_:" still checks that the blank value was reported and not ex:b.
      if (line.starts_with("NodeKind _:")) line = "NodeKind _:";
    }
    EXPECT_EQ(got, c.expected);
  }
}

// All three property shapes fail: 1 is no xsd:string, ex:q has no value of class ex:X, and ex:p
// has one value where two are needed. The sh:message on ex:S serves both of its nested property
// shapes, once word for word with its language tag and once with {$this} replaced by the focus
// node and no tag. ex:T has no message, so its property falls back to the default text.
TEST(FocusValidation, MessagesFollowTheShapeAndTheDefaults) {
  RunOutput r = run("ex:S sh:targetNode ex:a ; sh:message \"m {$this}\"@en ; "
              "sh:property [ sh:path ex:p ; sh:datatype xsd:string ] , "
              "[ sh:path ex:q ; sh:qualifiedValueShape [ sh:class ex:X ] ; sh:qualifiedMinCount 1 ] . "
              "ex:T sh:targetNode ex:a ; sh:property [ sh:path ex:p ; sh:minCount 2 ] .",
              "ex:a ex:p 1 .");
  ASSERT_TRUE(r.outcome.ok());
  std::vector<std::string> texts;
  for (const ReportResult& res : r.outcome->results) {
    for (const rdf::Term& m : res.messages) texts.push_back(m.to_ntriples());
  }
  // Sorting keeps the test free of the order of results. Every text starts with a quote, so the
  // next characters decide: "F" comes before "m", and "m <" before "m {".
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"\"Fewer than 2 values on path <http://ex/p>\"",
                                             "\"m <http://ex/a>\"", "\"m {$this}\"@en"}));
  EXPECT_FALSE(r.outcome->conforms);
}

TEST(DefaultMessages, FillTheTableFromResultAndShape) {
  // One focus breaks four kinds of constraint, and sh:class twice. The two class results share a
  // component, so only the class named in the text tells them apart. The sh:hasValue result arises
  // because the IRI ex:a is not the literal "a".
  RunOutput r = run("ex:S sh:targetNode ex:a ; sh:closed true ; sh:hasValue \"a\" ; sh:pattern \"^z\" ; "
                    "sh:class ex:C1, ex:C2 .",
                    "ex:a ex:q ex:b .");
  ASSERT_TRUE(r.outcome.ok());
  std::vector<std::string> texts;
  // Takes the first message of each result; at(0) throws if a result came without one, so a
  // missing default text fails the test too.
  for (const ReportResult& res : r.outcome->results) texts.emplace_back(res.messages.at(0).value());
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Missing required value a",
                       "Predicate <http://ex/q> is not allowed on <http://ex/b> (closed shape)",
                       "Value <http://ex/a> does not match pattern \"^z\"",
                       "Value <http://ex/a> is not an instance of class <http://ex/C1>",
                       "Value <http://ex/a> is not an instance of class <http://ex/C2>"}));
}

TEST(FocusValidation, SeverityDecidesConformance) {
  // Default options first: the sh:class violation is there, since the data is empty, but a Warning
  // does not break conformance.
  ReportOptions options;
  RunOutput warn = run("ex:S sh:targetNode ex:a ; sh:severity sh:Warning ; sh:class ex:C .", "", options);
  ASSERT_TRUE(warn.outcome.ok());
  EXPECT_TRUE(warn.outcome->conforms);
  // The second run differs only in this threshold, so the changed verdict can come from nothing
  // else.
  options.minimum_severity = algebra::Severity::warning();
  RunOutput strict = run("ex:S sh:targetNode ex:a ; sh:severity sh:Warning ; sh:class ex:C .", "", options);
  EXPECT_FALSE(strict.outcome->conforms);
}

TEST(FocusValidation, EntryNamesSelectShapes) {
  ReportOptions options;
  // Blanks around a name are dropped and angle brackets are accepted, which selects ex:S and ex:T.
  // A prefixed name such as "ex:U" is not expanded, so it selects nothing, and the blank node
  // shape matches none of the names. With empty data each of the four shapes would report one
  // sh:class result, so the count of 2 shows how many were run.
  options.entry_shape_names = {"  http://ex/S ", "<http://ex/T>", "ex:U"};
  RunOutput r = run("ex:S sh:targetNode ex:a ; sh:class ex:C . ex:T sh:targetNode ex:a ; sh:class ex:D . "
              "ex:U sh:targetNode ex:a ; sh:class ex:E . [] sh:targetNode ex:a ; sh:class ex:F .",
              "", options);
  ASSERT_TRUE(r.outcome.ok());
  EXPECT_EQ(r.outcome->results.size(), 2u);
}

// A recursive shape over a data chain: a long chain ends in the depth
// error, not a crashed stack; a diamond lattice finishes quickly because
// nested answers are memoised.
TEST(FocusValidation, DeepChainsStopAtTheDepthLimit) {
  std::string data;
  // Links ex:n0 to ex:n300 in a line. The last node has no ex:next, so the recursion has an end
  // and the shape holds all the way back up.
  for (int i = 0; i < 300; ++i) data += "ex:n" + std::to_string(i) + " ex:next ex:n" + std::to_string(i + 1) + " .\n";
  const std::string shapes = "ex:S sh:targetNode ex:n0 ; sh:property [ sh:path ex:next ; sh:node ex:S ] .";
  ReportOptions options;
  // The limit counts nested shapes, not nodes. 300 links already exceed 400 levels, because each
  // link passes through the property shape as well as ex:S, about 600 levels in all. The second
  // limit of 700 leaves room for that, so both limits must move if the chain length changes.
  options.max_validation_depth = 400;
  RunOutput deep = run(shapes, data, options);
  ASSERT_FALSE(deep.outcome.ok());
  // The message quotes the configured limit and the option's name, so this text must follow if
  // either changes.
  EXPECT_EQ(deep.outcome.error().message,
            "shape validation nested deeper than 400 levels (max_validation_depth)");
  options.max_validation_depth = 700;
  RunOutput allowed = run(shapes, data, options);
  ASSERT_TRUE(allowed.outcome.ok()) << allowed.outcome.error().message;
  EXPECT_TRUE(allowed.outcome->conforms);
}

TEST(FocusValidation, DiamondDataIsValidatedOncePerPair) {
  std::string data;
  for (int i = 0; i < 60; ++i) {
    std::string a = "ex:n" + std::to_string(i), b = "ex:n" + std::to_string(i + 1);
    // For i = 0 this gives ex:n0 ex:l ex:n1l and ex:n0 ex:r ex:n1r, and the next line joins both
    // again at ex:n1. Each layer doubles the number of routes, so 60 layers have 2^60 of them over
    // only 181 nodes.
    data += a + " ex:l " + b + "l . " + a + " ex:r " + b + "r . ";
    data += b + "l ex:next " + b + " . " + b + "r ex:next " + b + " .\n";
  }
  // No node is an ex:Never, so ex:S fails everywhere, and with it both members of sh:or on every
  // layer above the last. That is the point of the class constraint: without it ex:L would hold,
  // and sh:or could stop before trying ex:R, leaving the second route unwalked.
  RunOutput r = run("ex:S sh:targetNode ex:n0 ; sh:or ( ex:L ex:R ) ; sh:class ex:Never . "
              "ex:L sh:property [ sh:path ( ex:l ex:next ) ; sh:node ex:S ] . "
              "ex:R sh:property [ sh:path ( ex:r ex:next ) ; sh:node ex:S ] .",
              data);
  ASSERT_TRUE(r.outcome.ok()) << r.outcome.error().message;
  EXPECT_EQ(r.outcome->results.size(), 2u);  // sh:class and sh:or at ex:n0
}

// A property's values are walked on ids but reported in the order of the
// term walker's set over the same dataset, for fan-outs on both sides of the
// id walk's small-list bound and for paths whose values come from more than
// one step.
TEST(FocusValidation, ValuesAreReportedInTheTermWalkersOrder) {
  struct PathCase {
    const char* name;
    const char* path;
    // The same path as the Turtle text beside it, built by hand for the term walker. The two must
    // be changed together, or the expected values come from another path.
    algebra::Path walked;
  };
  const rdf::Term p = rdf::Term::iri("http://ex/p"), q = rdf::Term::iri("http://ex/q"),
                  hub = rdf::Term::iri("http://ex/hub");
  const std::vector<PathCase> paths = {
      {"predicate", "ex:p", algebra::Path::pred(p)},
      {"sequence", "( ex:hub ex:p )", algebra::Path::seq({algebra::Path::pred(hub), algebra::Path::pred(p)})},
      {"alternative", "[ sh:alternativePath ( ex:q ex:p ) ]",
       algebra::Path::alt({algebra::Path::pred(q), algebra::Path::pred(p)})},
  };
  // The alternative path gathers ex:q and ex:p values together, so it sees twice the fan: 4, 14,
  // 18 and 60 values.
  for (int fan : {2, 7, 9, 30}) {
    // The hub link leads from ex:f back to itself, so the sequence ex:hub then ex:p ends at the
    // same values as ex:p alone, but reaches them in two steps.
    std::string data = "ex:f ex:hub ex:f .\n";
    for (int i = 0; i < fan; ++i) {
      std::string n = std::to_string(i);
      // Neither the strings nor the IRIs are of type xsd:integer, so sh:datatype reports every
      // value on the path and the results show the full walk order.
      data += "ex:f ex:p \"v" + n + "\" .\nex:f ex:q ex:o" + n + " .\n";
    }
    for (const PathCase& c : paths) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(fan));
      auto shapes = parse::parse_turtle(
          testing::kPrefixes + "ex:S sh:targetNode ex:f ; sh:property [ sh:path " + c.path +
              " ; sh:datatype xsd:integer ] .",
          std::nullopt);
      auto parsed = parse::parse_turtle(testing::kPrefixes + data, std::nullopt);
      ASSERT_TRUE(shapes.ok() && parsed.ok());
      auto frozen = dataset::FrozenDataset::freeze_with_named_shapes_graph(parsed->graph, shapes->graph);
      ASSERT_TRUE(frozen.ok());
      // The context takes over the frozen dataset; from here on it is reached through
      // sparql.dataset(), which the term walker below uses as well.
      shacl_sparql::SparqlContext sparql(std::move(*frozen), true);
      dataset::GraphTargetAccess targets(parsed->graph);
      auto outcome = validate_report(*shapes, targets, sparql, {});
      ASSERT_TRUE(outcome.ok()) << outcome.error().message;
      std::vector<rdf::Term> reported;
      for (const ReportResult& r : outcome->results) reported.push_back(*r.value);
      std::vector<rdf::Term> expected;
      // Repeats the datatype test on the walker's values, so the list stays right if integers are
      // added to the data.
      for (const rdf::Term& t : checks::walk_path(sparql.dataset(), rdf::Term::iri("http://ex/f"), c.walked)) {
        if (!t.is_literal() || t.datatype_iri() != "http://www.w3.org/2001/XMLSchema#integer") {
          expected.push_back(t);
        }
      }
      // Neither side is sorted, as the order itself is under test.
      EXPECT_EQ(reported, expected);
    }
  }
}

TEST(ReportGraph, WritesResultsPathStructureAndBlankShapes) {
  const rdf::Term sh_path = rdf::Term::iri("http://www.w3.org/ns/shacl#path");
  const rdf::Term result_path = rdf::Term::iri("http://www.w3.org/ns/shacl#resultPath");
  const rdf::Term source_shape = rdf::Term::iri("http://www.w3.org/ns/shacl#sourceShape");
  const rdf::Term inverse = rdf::Term::iri("http://www.w3.org/ns/shacl#inversePath");
  const rdf::Term first = rdf::Term::iri("http://www.w3.org/1999/02/22-rdf-syntax-ns#first");
  // The data is empty, so nothing points at ex:a or ex:b through ex:p and each focus gives one
  // sh:minCount result.
  RunOutput r = run("ex:S sh:targetNode ex:a , ex:b ; sh:property [ sh:path [ sh:inversePath ex:p ] ; sh:minCount 1 ] .",
                    "");
  ASSERT_TRUE(r.outcome.ok());
  ASSERT_EQ(r.outcome->results.size(), 2u);
  rdf::Graph g = build_report_graph(*r.outcome, r.shapes.graph);
  // Report type and conforms; per result sh:result, 7 triples and the copied
  // inverse path; the blank shape's description once: sh:path, sh:minCount
  // and its path's triple.
  EXPECT_EQ(g.size(), 2u + 2 * 9 + 3);
  std::vector<rdf::Term> copies;
  for (const rdf::Triple& t : g.with_predicate(result_path)) copies.push_back(t.object);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_NE(copies[0], copies[1]);  // each result its own copy
  // Both results name the same property shape, so the first sh:sourceShape triple found will do.
  const rdf::Term shape = g.object(g.with_predicate(source_shape).begin().operator*().subject, source_shape);
  EXPECT_EQ(g.object(g.object(shape, sh_path), inverse), rdf::Term::iri("http://ex/p"));
  // A node that is both a list and an inverse path is walked, and copied,
  // as the list.
  RunOutput both = run("ex:S sh:targetNode ex:a ; sh:property [ sh:path [ rdf:first ex:p ; "
                       "rdf:rest ( ex:q ) ; sh:inversePath ex:p ] ; sh:minCount 1 ] .",
                       "");
  ASSERT_TRUE(both.outcome.ok());
  rdf::Graph list = build_report_graph(*both.outcome, both.shapes.graph);
  // Only one result here, so the first sh:resultPath triple is the only one.
  const rdf::Term copy = list.object(list.with_predicate(result_path).begin().operator*().subject, result_path);
  EXPECT_TRUE(list.match(copy, inverse, rdf::Term()).empty());
  EXPECT_EQ(list.object(copy, first), rdf::Term::iri("http://ex/p"));
  // A default outcome has no results, so just the report's type and verdict are written and
  // nothing of the shapes graph is copied.
  ReportOutcome empty;
  EXPECT_EQ(build_report_graph(empty, r.shapes.graph).size(), 2u);
}

}  // namespace
}  // namespace vezuzo::report
