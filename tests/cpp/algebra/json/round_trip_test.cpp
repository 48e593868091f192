// Every algebra value goes through the text writer and the tree writer and is
// read back equal; the text, once parsed, holds the same tree.

#include <gtest/gtest.h>

#include <string>

#include "algebra/json/buffered_content.h"
#include "algebra/json/deserialize.h"
#include "algebra/json/json_text.h"
#include "algebra/json/serialize.h"
#include "algebra/json/sample_values.h"
#include "rdf/read/graph_sink.h"
#include "rdf/read/reader.h"

namespace vezuzo::algebra::json {
namespace {

using testing::sample_schema;

// Sends one value down both routes, value to text to parsed tree to value, and value to tree to
// value, and compares each result with the original. T needs operator== and both a writer and a
// reader. A failed ASSERT leaves only this helper, so a caller's loop still goes on to the next
// value; the trace puts the written text into the failure message.
template <class T>
void expect_round_trip(const T& value) {
  std::string text;
  serialize_json(value, text);
  SCOPED_TRACE(text);
  JsonValue tree = serialize_value(value);

  auto parsed = parse_json_text(text);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_EQ(*parsed, tree);  // same members; only their order may differ

  // The reader may take the tree apart, so the comparison of parsed with tree has to come before
  // either of them is moved from. From here on parsed is spent, and after the next read so is
  // tree.
  auto from_text = deserialize<T>(std::move(*parsed));
  ASSERT_TRUE(from_text.ok()) << from_text.error().message;
  EXPECT_TRUE(*from_text == value);

  auto from_tree = deserialize<T>(std::move(tree));
  ASSERT_TRUE(from_tree.ok()) << from_tree.error().message;
  EXPECT_TRUE(*from_tree == value);
}

TEST(AlgebraJsonRoundTrip, WholeSchemaThroughTextAndTree) {
  Schema schema = sample_schema();
  expect_round_trip(schema);
  // The arena and the prefixes are also written at top level, which checks their own writers and
  // readers apart from the schema that normally wraps them.
  expect_round_trip(schema.arena);
  expect_round_trip(schema.prefixes);
}

TEST(AlgebraJsonRoundTrip, EveryShapeStatementAndRule) {
  Schema schema = sample_schema();
  for (std::size_t i = 0; i < schema.arena.size(); ++i) {
    // The index is also the ShapeId, so a failure can be looked up by the numbers beside the
    // pushes in sample_schema.
    SCOPED_TRACE("shape " + std::to_string(i));
    expect_round_trip(schema.arena.shapes()[i]);
  }
  for (const Statement& statement : schema.statements) {
    expect_round_trip(statement);
    // Selectors, and rule heads below, are repeated without their owner, so that a fault in one
    // shows up under the smaller type as well as inside the statement or rule.
    expect_round_trip(statement.selector);
  }
  for (const Rule& rule : schema.rules) {
    expect_round_trip(rule);
    expect_round_trip(rule.head);
  }
}

TEST(AlgebraJsonRoundTrip, PayloadTypesOnTheirOwn) {
  expect_round_trip(testing::sample_value_type());
  expect_round_trip(testing::sample_node_expr());
  expect_round_trip(testing::sample_sparql_constraint());
  expect_round_trip(Bound{testing::xsd_literal("7", "integer"), false});
  // The opposite flags to the {true, false, true} used in the sample schema, so each of the three
  // is seen both set and clear. The exclusive Bound above stands alone for the same reason: it is
  // read with no range around it.
  expect_round_trip(NodeKindSet{false, true, false});
  expect_round_trip(class_membership_path());
  expect_round_trip(Severity::info());
  expect_round_trip(Severity::custom("urn:x:sev"));
  expect_round_trip(SparqlQueryKind::Select);
  expect_round_trip(SparqlTarget{"SELECT ?this {}"});
  expect_round_trip(SparqlConstruct{"CONSTRUCT {} {}"});
  // Casting 0 up to kConstraintKindCount - 1 relies on the enumerators being contiguous from 0 and
  // on the count being kept in step with them.
  for (int k = 0; k < kConstraintKindCount; ++k) expect_round_trip(static_cast<ConstraintKind>(k));
}

TEST(AlgebraJsonRoundTrip, EmptySchemaHasThreeKeysAndReadsBackEmpty) {
  Schema empty;
  std::string text;
  serialize_json(empty, text);
  // Empty lists of statements and rules are still written as [], while names, sources and prefixes
  // leave no key at all when they are empty. The reader therefore has to accept a schema without
  // those three keys.
  EXPECT_EQ(text, R"({"arena":{"shapes":[]},"statements":[],"rules":[]})");
  expect_round_trip(empty);
}

TEST(AlgebraJsonRoundTrip, ShapesReadBackFromBufferedContent) {
  Schema schema = sample_schema();
  for (std::size_t i = 0; i < schema.arena.size(); ++i) {
    SCOPED_TRACE("shape " + std::to_string(i));
    const Shape& shape = schema.arena.shapes()[i];
    // Same values as in the direct round trip, but the tree is first captured into a
    // BufferedContent and read by deserialize_content, so this second reading route must agree
    // with deserialize.
    auto read = deserialize_content<Shape>(BufferedContent::capture(serialize_value(shape)));
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_TRUE(*read == shape);
  }
  Path path = class_membership_path();
  auto read_path = deserialize_content<Path>(BufferedContent::capture(serialize_value(path)));
  ASSERT_TRUE(read_path.ok());
  EXPECT_TRUE(*read_path == path);
  // A list of plain numbers, not made by a writer. The ids must come back in the given order, 3,
  // 0, 7, with nothing sorted and the zero kept.
  auto ids = deserialize_content<std::vector<ShapeId>>(BufferedContent::capture(JsonValue{3, 0, 7}));
  ASSERT_TRUE(ids.ok());
  EXPECT_EQ(*ids, (std::vector<ShapeId>{3, 0, 7}));
}

// Blank nodes are relabelled in the tree between writing and reading; the
// new labels stand in the result.
TEST(AlgebraJsonRoundTrip, RewrittenBlankLabelsReadBack) {
  Schema schema;
  schema.arena.push(Shape::TestConst{rdf::Term::blank("old")});
  // The same blank node is stored twice, in shape 0 and as the source of shape 0. The tree holds
  // two separate strings for it, so a relabelling has to change both.
  schema.sources[0] = rdf::Term::blank("old");
  JsonValue tree = serialize_value(schema);
  tree["arena"]["shapes"][0]["TestConst"]["value"] = "new";
  // The id 0 is the text key "0" here, since JSON object keys are strings, whereas the shape above
  // is reached by array position. Only the label changes; the "type" member beside it still marks
  // the term as a blank node.
  tree["sources"]["0"]["value"] = "new";
  auto read = deserialize<Schema>(std::move(tree));
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(read->arena.at(0).get<Shape::TestConst>()->term, rdf::Term::blank("new"));
  EXPECT_EQ(read->sources.at(0), rdf::Term::blank("new"));
}

// Terms the Turtle loader accepts (IRIs it takes as written, language tags
// of its own grammar) come back from a schema's tree: relabelling reads back
// everything lowering can build.
TEST(AlgebraJsonRoundTrip, TermsTheLoaderAcceptsReadBack) {
  // Each term is odd in one way: an IRI with two # signs, brackets in a query, a language subtag
  // of nine letters where eight is the usual limit, a one-letter subtag, a percent sign without
  // hex digits, and brackets in a URN. The commas make four triples with one shared subject and
  // predicate.
  const char* document = R"(
    <urn:a#b#c> <http://ex/p?q=[1]> "x"@abcdefghi , "y"@en-a-b , "z"^^<urn:t%zz> , <urn:x:[1]> .
  )";
  rdf::Graph graph;
  rdf::GraphSink sink(graph);
  ASSERT_TRUE(rdf::read_document(rdf::ReadSyntax::Turtle, document, {}, sink).ok());
  Schema schema;
  for (const rdf::Triple& triple : graph.triples()) {
    schema.arena.push(Shape::TestConst{triple.subject});
    // Puts the predicate inside a Path, so its IRI also passes through the path reader and not
    // just through the plain term reader.
    schema.arena.push(Shape::Eq{Path::pred(triple.predicate), triple.subject});
    schema.arena.push(Shape::TestConst{triple.object});
  }
  // Four triples with three shapes each give 12. Without this check a loader that dropped a triple
  // would leave the round trip passing on fewer terms.
  ASSERT_EQ(schema.arena.size(), 12u);
  expect_round_trip(schema);
}

TEST(AlgebraJsonRoundTrip, MillionShapeIdsReadCompletely) {
  // The ids may repeat and need not exist: the shape is read without an arena, so nothing can look
  // up shape 5. The point is the length, which must not be cut short by a limit on how much the
  // reader sets aside.
  Shape big = Shape::And{std::vector<ShapeId>(1'000'000, 5)};
  auto read = deserialize<Shape>(serialize_value(big));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->get<Shape::And>()->members.size(), 1'000'000u);
}

}  // namespace
}  // namespace vezuzo::algebra::json
