// Blank source shapes described: the triples a report copies (bounded by
// what the shape reaches, ending in cycles) and the line the text shows.

#include "engine/report/shape_description.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/rdf_loader.h"
#include "run_fixture.h"

namespace vezuzo::report {
namespace {

using testing::kPrefixes;

// Labels as a caller would choose them, so the test sees they are used.
class Renamed : public BlankNames {
 public:
  void append_label(std::string& out, const rdf::Term& blank) const override {
    out += "mine-";
    out += blank.value();
  }
};

parse::ParsedRdf load(const std::string& turtle) {
  auto doc = parse::parse_turtle(kPrefixes + turtle, std::nullopt);
  EXPECT_TRUE(doc.ok()) << turtle;
  return std::move(doc).value();
}

rdf::Term object_of(const parse::ParsedRdf& doc, const std::string& subject, const std::string& predicate) {
  return doc.graph.object(rdf::Term::iri(subject), rdf::Term::iri(predicate));
}

TEST(ShapeDescription, CopiesWhatTheShapeReachesOnceEndingInCycles) {
  parse::ParsedRdf doc = load(
      "ex:top ex:shape _:s . _:s sh:path ( ex:a ex:b ) ; sh:minCount 1 ; ex:see _:x . _:x ex:back _:s ; "
      "ex:named ex:elsewhere . ex:elsewhere ex:p _:unreached . _:other ex:p ex:q .");
  const rdf::Term shape = object_of(doc, "http://ex/top", "http://ex/shape");
  rdf::Graph report;
  base::FlatHashSet<rdf::Term, rdf::TermHash> described;
  copy_shape_description(doc.graph, shape, report, described);
  // The shape's 3 triples, its path list's 4, _:x's 2; nothing past an IRI.
  EXPECT_EQ(report.size(), 9u);
  copy_shape_description(doc.graph, shape, report, described);
  EXPECT_EQ(report.size(), 9u);
  // A shape named by an IRI is no description.
  copy_shape_description(doc.graph, rdf::Term::iri("http://ex/elsewhere"), report, described);
  EXPECT_EQ(report.size(), 9u);
}

TEST(ShapeDescription, ShowsTheShapeOnOneBoundedLine) {
  std::string sixty;
  for (int i = 1; i <= 60; ++i) sixty += " " + std::to_string(i);
  struct Case {
    std::string shape;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"[ sh:path ex:p ; sh:minCount 1 ]", "[ sh:path <http://ex/p> ; sh:minCount 1 ]"},
      {"[ a sh:PropertyShape ; sh:path ( ex:a [ sh:inversePath ex:b ] ) ; sh:class ex:A, ex:B ]",
       "[ a sh:PropertyShape ; sh:path ( <http://ex/a> [ sh:inversePath <http://ex/b> ] ) ; "
       "sh:class <http://ex/A>, <http://ex/B> ]"},
      {"[ sh:path ex:p ; sh:in ( \"x\" 2.5 true -3 \"4\"^^xsd:int \"l\\nm\"@en ) ; sh:datatype xsd:string ]",
       "[ sh:path <http://ex/p> ; sh:datatype <http://www.w3.org/2001/XMLSchema#string> ; sh:in ( \"x\" 2.5 true -3 "
       "\"4\"^^<http://www.w3.org/2001/XMLSchema#int> \"l\\nm\"@en ) ]"},
      {"[ sh:node [ sh:node [ sh:node [ sh:node [ sh:node ex:S ] ] ] ] ]",
       "[ sh:node [ sh:node [ sh:node [ sh:node [ \u2026 ] ] ] ] ]"},
      {"[ sh:path ex:p ; sh:in (" + sixty + " ) ]",
       "[ sh:path <http://ex/p> ; sh:in ( 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 "
       "28 29 30 31 32 33 34 35 36 37 38 39 40 41 42 43 44 45 46 \u2026 ) ]"},
      // Whatever order the triples came in: rdf:type, sh:path, then the rest by IRI.
      {"[ sh:minCount 1 ; sh:path ex:p ; a sh:PropertyShape ; ex:custom [] ]",
       "[ a sh:PropertyShape ; sh:path <http://ex/p> ; <http://ex/custom> _:mine-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    parse::ParsedRdf doc = load("ex:top ex:shape " + c.shape + " .");
    std::string line;
    append_shape_description(line, doc.graph, object_of(doc, "http://ex/top", "http://ex/shape"), Renamed());
    EXPECT_TRUE(line.starts_with(c.line)) << line;
  }
  // A node met again on its own branch is named, not opened.
  parse::ParsedRdf cycle = load("ex:top ex:shape _:s . _:s sh:path ex:p ; ex:self _:s .");
  const rdf::Term shape = object_of(cycle, "http://ex/top", "http://ex/shape");
  std::string line;
  append_shape_description(line, cycle.graph, shape, Renamed());
  EXPECT_EQ(line, "[ sh:path <http://ex/p> ; <http://ex/self> _:mine-" + std::string(shape.value()) + " ]");
  // A shape without triples, or named by an IRI, is its term.
  line.clear();
  append_shape_description(line, cycle.graph, rdf::Term::blank("b9"), Renamed());
  append_shape_description(line, cycle.graph, rdf::Term::iri("http://ex/top"), Renamed());
  EXPECT_EQ(line, "_:mine-b9<http://ex/top>");
}

}  // namespace
}  // namespace vezuzo::report
