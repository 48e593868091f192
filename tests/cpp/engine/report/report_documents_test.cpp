// The report as Turtle and N-Triples read back as the graph it was written
// from (paths nested deeper than any reader's recursion, cycles of nodes
// written in place, nodes named for the reader kept under their labels),
// several parts merged into one report, and messages naming the blank nodes
// they mention as each output names them.

#include "engine/report/report_documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/report/report_graph.h"
#include "engine/report/report_json.h"
#include "engine/report/summaries.h"
#include "parse/rdf_loader.h"
#include "rdf/isomorphism.h"
#include "run_fixture.h"

namespace vezuzo::report {
namespace {

using testing::kPrefixes;
using testing::run;
using testing::RunOutput;

// Writes validation reports as Turtle, N-Triples, JSON and text and checks that nothing is lost or
// misnamed on the way. Graphs come from report_of or run_on, and expect_read_back parses the
// written documents and compares them with the source graph. BlankNames subclasses decide how an
// output spells a blank node, and the tests follow one node through values, messages and merged
// parts to see that the spellings agree. The merge tests need both outcomes to come from one
// parsed shapes document, since shared nodes are recognised by it.
const std::string kSh = "http://www.w3.org/ns/shacl#";

// EXPECT is used because the ASSERT macros return without a value, which only a void function
// allows.
rdf::Graph report_of(const std::string& shapes, const std::string& data) {
  RunOutput r = run(shapes, data);
  EXPECT_TRUE(r.outcome.ok());
  return build_report_graph(*r.outcome, r.shapes.graph);
}

// Builds from the inside out, which is why i counts down and ex:p0 ends up outermost. Depth 2
// gives [ sh:alternativePath ( ex:p0 [ sh:alternativePath ( ex:p1 ex:end ) ] ) ], and depth 0 just
// ex:end.
std::string nested_path(int depth) {
  std::string path = "ex:end";
  for (int i = depth - 1; i >= 0; --i) path = "[ sh:alternativePath ( ex:p" + std::to_string(i) + " " + path + " ) ]";
  return path;
}

void expect_read_back(const rdf::Graph& graph) {
  // The "unused" prefix matches no IRI in the graphs and must not be declared in the output, which
  // is checked below.
  const PrefixDeclarations prefixes = {{"sh", kSh}, {"ex", "http://ex/"}, {"unused", "http://unused/"}};
  std::string turtle = write_report_turtle(graph, own_blank_names(), prefixes);
  auto from_turtle = parse::parse_turtle(turtle, std::nullopt);
  ASSERT_TRUE(from_turtle.ok()) << from_turtle.error().message << "\n" << turtle;
  // Parsing may give blank nodes new labels, so the graphs are compared up to renaming and not
  // triple by triple.
  EXPECT_TRUE(rdf::isomorphic(from_turtle->graph, graph)) << turtle;
  EXPECT_EQ(turtle.find("@prefix unused:"), std::string::npos);
  std::string ntriples = write_report_ntriples(graph, own_blank_names());
  auto from_ntriples = parse::parse_ntriples(ntriples);
  ASSERT_TRUE(from_ntriples.ok()) << from_ntriples.error().message;
  EXPECT_TRUE(rdf::isomorphic(from_ntriples->graph, graph));
}

TEST(ReportDocuments, TurtleAndNTriplesReadBackAsTheGraph) {
  struct Case {
    std::string name, shapes, data;
  };
  // In the first case _:a and _:b both lack the sequence path, and their ex:r values, a string and
  // a blank node, break sh:datatype and sh:in, so blank nodes appear as focus, value and source
  // shape. In the second the focus has no values, so sh:minCount fails and the report carries a
  // copy of the path, 200 levels deep.
  const std::vector<Case> cases = {
      {"blank foci, values and shapes",
       "ex:S sh:targetClass ex:C ; sh:property [ sh:path ( ex:p [ sh:inversePath ex:q ] ) ; sh:minCount 1 ] ; "
       "  sh:property [ sh:path ex:r ; sh:datatype xsd:integer ; sh:in ( 1 2 ) ] .",
       "_:a a ex:C ; ex:r \"x\" . _:b a ex:C ; ex:r _:c ."},
      {"a path nested past any reader's recursion",
       "ex:S sh:targetNode ex:a ; sh:property [ sh:path " + nested_path(200) + " ; sh:minCount 1 ] .", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_read_back(report_of(c.shapes, c.data));
  }
  // Parts that name each other in a ring: none is the root, all are written.
  auto ring = parse::parse_turtle(kPrefixes + "_:a ex:p _:b . _:b ex:p _:c . _:c ex:p _:a . ex:x ex:p ( 1 _:d ) .",
                                  std::nullopt);
  ASSERT_TRUE(ring.ok());
  // This graph holds no validation report at all, so the writer cannot count on finding one to
  // start from.
  expect_read_back(ring->graph);
}

TEST(ReportDocuments, TurtleKeepsTheLabelsOfWhatTheReportNames) {
  rdf::Graph graph = report_of("ex:S sh:targetClass ex:C ; sh:property [ sh:path ex:r ; sh:class ex:D ] .",
                               "_:a a ex:C ; ex:r _:v .");
  std::string turtle = write_report_turtle(graph, own_blank_names(), {{"sh", kSh}});
  // Each of these three is a blank node here: the instance _:a, its value _:v and the unnamed
  // property shape. Written as brackets they would lose the label by which a reader finds them.
  for (const char* predicate : {"focusNode", "value", "sourceShape"}) {
    const rdf::Term node = graph.object(graph.with_predicate(rdf::Term::iri(kSh + predicate)).begin().operator*().subject,
                                        rdf::Term::iri(kSh + predicate));
    ASSERT_TRUE(node.is_blank());
    EXPECT_NE(turtle.find("sh:" + std::string(predicate) + " _:" + std::string(node.value())), std::string::npos)
        << predicate << "\n" << turtle;
  }
  EXPECT_TRUE(turtle.starts_with("@prefix sh: <" + kSh + "> .\n\n[] a sh:ValidationReport ;\n")) << turtle;
}

// A later part's own nodes under "p1"; the shapes' nodes shared.
class LaterPart : public BlankNames {
 public:
  // Keeps a reference only, so the parsed shapes must outlive this object.
  explicit LaterPart(const parse::ParsedRdf& shapes) : shapes_(shapes) {}
  void append_label(std::string& out, const rdf::Term& blank) const override {
    // A blank node counts as the shapes' own if it occurs there as subject or object, and then
    // keeps its label so that all parts name it alike. Any other node gets the prefix: b0 becomes
    // p1b0 and cannot be confused with a b0 of the first part.
    if (shapes_.graph.with_subject(blank).empty() && shapes_.graph.with_object(blank).empty()) out += "p1";
    out += blank.value();
  }

 private:
  const parse::ParsedRdf& shapes_;
};

// A run over shapes already read, as a prepared validator runs each graph of a dataset.
ReportOutcome run_on(const parse::ParsedRdf& shapes, const std::string& data_ttl) {
  // Only the data is parsed here. Parsing the shapes again for each run could give their blank
  // nodes other labels, and the merge could not tell that two parts speak of the same shape.
  auto data = parse::parse_turtle(kPrefixes + data_ttl, std::nullopt);
  EXPECT_TRUE(data.ok());
  auto frozen = dataset::FrozenDataset::freeze_with_named_shapes_graph(data->graph, shapes.graph);
  EXPECT_TRUE(frozen.ok());
  shacl_sparql::SparqlContext sparql(std::move(*frozen), true);
  dataset::GraphTargetAccess targets(data->graph);
  auto outcome = validate_report(shapes, targets, sparql, {});
  EXPECT_TRUE(outcome.ok());
  return std::move(outcome).value();
}

TEST(ReportDocuments, PartsMergeIntoOneReportWithSharedNodesOnce) {
  auto shapes = parse::parse_turtle(
      kPrefixes + "ex:S sh:targetClass ex:C ; sh:property [ sh:path ( ex:p ex:q ) ; sh:minCount 1 ] .", std::nullopt);
  ASSERT_TRUE(shapes.ok());
  ReportOutcome first = run_on(*shapes, "ex:a a ex:C .");
  ReportOutcome second = run_on(*shapes, "ex:b a ex:C . ex:c a ex:C .");
  rdf::Graph one = build_report_graph(first, shapes->graph);
  rdf::Graph two = build_report_graph(second, shapes->graph);
  LaterPart later(*shapes);
  // The first part keeps its own labels, the second is written through LaterPart. Both parts are
  // built from the outcomes and graphs above, which stay alive until the merge is done.
  const ReportPart parts[] = {{first.results, one, first.path_texts},
                              {second.results, two, second.path_texts, later}};
  rdf::Graph merged = merge_report_graphs(false, parts);
  EXPECT_EQ(merged.with_predicate(rdf::Term::iri(kSh + "conforms")).count(), 1u);
  EXPECT_EQ(merged.with_predicate(rdf::Term::iri(kSh + "result")).count(), 3u);
  const rdf::Term report = merged.with_predicate(rdf::Term::iri(kSh + "result")).begin().operator*().subject;
  // Five triples on the one report node: its type, its verdict and three sh:result links, one from
  // the first part and two from the second.
  EXPECT_EQ(merged.with_subject(report).count(), 5u);
  // The shape and its description once; each result its own path copy.
  EXPECT_EQ(merged.with_predicate(rdf::Term::iri(kSh + "minCount")).count(), 1u);
  EXPECT_EQ(merged.with_predicate(rdf::Term::iri(kSh + "sourceShape")).count(), 3u);
  // Each path copy is a list of two cells, so three results give 6, and the shape's own path adds
  // 2. The shape's six shared triples are sh:path, sh:minCount and the first and rest of its two
  // cells. By size: 20 triples in the first graph and 32 in the second, less 2 for the report and
  // 6 for the shape, leave 44.
  EXPECT_EQ(merged.with_predicate(rdf::Term::iri("http://www.w3.org/1999/02/22-rdf-syntax-ns#first")).count(),
            2u * 3 + 2);
  // The later part's report type and verdict, and the shape's six triples, are not repeated.
  EXPECT_EQ(merged.size(), one.size() + two.size() - 2 - 6);
}

// Labels no Turtle or N-Triples document can spell: written as hex there.
class SpacedNames : public BlankNames {
 public:
  void append_label(std::string& out, const rdf::Term& blank) const override {
    out += "odd ";
    out += blank.value();
  }
};

// The expected spelling of a label the syntax cannot hold: a fixed start, then two lowercase hex
// digits per byte, so "odd " becomes _:zzx6f646420. Reading the bytes as unsigned keeps both
// digits within 0 to 15 for bytes above 127.
std::string spelled(std::string_view label) {
  static const char* kHex = "0123456789abcdef";
  std::string out = "_:zzx";
  for (unsigned char c : label) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

TEST(ReportDocuments, MessagesNameTheirBlankNodesAsEachOutputDoes) {
  const std::string shapes = "ex:S sh:targetNode ex:a ; sh:property [ sh:path ex:v ; sh:nodeKind sh:IRI ] .";
  RunOutput r = run(shapes, "ex:a ex:v _:x .");
  ASSERT_TRUE(r.outcome.ok());
  rdf::Graph graph = build_report_graph(*r.outcome, r.shapes.graph);
  const std::vector<ReportResult>& results = r.outcome->results;
  ASSERT_EQ(results.size(), 1u);
  // The parser may have renamed _:x, so the label is taken from the result.
  const std::string own = std::string(results[0].value->value());
  const std::string tail = " does not have node kind <" + kSh + "IRI>";
  SpacedNames names;
  // Tells the graph writers which message texts mention blank nodes. A graph holds a message as a
  // plain literal, so without this they could not respell the node inside it.
  const MentionedMessages messages = mentioned_messages(results);
  struct Case {
    std::string output, written, expected;
  };
  const ReportPart own_part{results, graph, r.outcome->path_texts};
  const ReportPart named_part{results, graph, r.outcome->path_texts, names};
  // Text and JSON take the label with its space as it is, while Turtle and N-Triples need the hex
  // form. In each output the value and the message must show the same spelling. N-Triples has two
  // rows, so the test does not depend on those triples being neighbours.
  const Case cases[] = {
      {"own text", render_w3c_results_text(false, {&own_part, 1}),
       "  Value: _:" + own + "\n  Message: Value _:" + own + tail + "\n"},
      {"text", render_w3c_results_text(false, {&named_part, 1}),
       "  Value: _:odd " + own + "\n  Message: Value _:odd " + own + tail + "\n"},
      {"json", write_report_json(false, {&named_part, 1}),
       "\"value\": \"_:odd " + own + "\",\n      \"severity\": \"Violation\",\n      \"message\": \"Value _:odd " +
           own + tail + "\""},
      {"turtle", write_report_turtle(graph, names, {{"sh", kSh}}, &messages),
       "sh:value " + spelled("odd " + own) + " ;\n            sh:resultSeverity sh:Violation ;\n"
       "            sh:sourceConstraintComponent sh:NodeKindConstraintComponent ;\n"
       "            sh:resultMessage \"Value " + spelled("odd " + own) + tail + "\""},
      {"n-triples", write_report_ntriples(graph, names, &messages),
       "<" + kSh + "resultMessage> \"Value " + spelled("odd " + own) + tail + "\" .\n"},
      {"n-triples value", write_report_ntriples(graph, names, &messages),
       "<" + kSh + "value> " + spelled("odd " + own) + " .\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_NE(c.written.find(c.expected), std::string::npos) << c.expected << "\n" << c.written;
  }
}

TEST(ReportDocuments, MergedPartsNameEachMessagesNodeAsTheirPartDoes) {
  auto shapes = parse::parse_turtle(
      kPrefixes + "ex:S sh:targetSubjectsOf ex:v ; sh:property [ sh:path ex:v ; sh:nodeKind sh:IRI ] .", std::nullopt);
  ASSERT_TRUE(shapes.ok());
  // Read apart, both data graphs' nodes may carry one own label.
  ReportOutcome first = run_on(*shapes, "ex:a ex:v _:x .");
  ReportOutcome second = run_on(*shapes, "ex:b ex:v _:y .");
  rdf::Graph one = build_report_graph(first, shapes->graph);
  rdf::Graph two = build_report_graph(second, shapes->graph);
  LaterPart later(*shapes);
  const ReportPart parts[] = {{first.results, one, first.path_texts},
                              {second.results, two, second.path_texts, later}};
  MentionedMessages messages;
  // The merge fills messages for the merged graph, and the writer below needs that same object to
  // name the nodes inside the texts.
  rdf::Graph merged = merge_report_graphs(false, parts, &messages);
  const std::string ntriples = write_report_ntriples(merged, own_blank_names(), &messages);
  std::vector<std::string> values;
  for (const rdf::Triple& result : merged.with_predicate(rdf::Term::iri(kSh + "result"))) {
    const rdf::Term value = merged.object(result.object, rdf::Term::iri(kSh + "value"));
    const rdf::Term message = merged.object(result.object, rdf::Term::iri(kSh + "resultMessage"));
    ASSERT_TRUE(value.is_blank() && message.is_literal());
    // The value's label in the merged graph must also be the one in its own message. A mix-up
    // between parts shows here, since only the second part's label starts with p1.
    const std::string named = "Value _:" + std::string(value.value()) + " does not have node kind";
    EXPECT_TRUE(message.value().starts_with(named)) << message.value();
    EXPECT_NE(ntriples.find("\"" + named), std::string::npos) << ntriples;
    values.push_back(std::string(value.value()));
  }
  // Sorting removes the order of results. The expected list puts the p1 label first, which relies
  // on the first part's own label sorting after it.
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"p1" + std::string(second.results.at(0).value->value()),
                                              std::string(first.results.at(0).value->value())}));
}

}  // namespace
}  // namespace vezuzo::report
