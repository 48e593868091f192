// Reading algebra values from buffered content: what it accepts beyond the
// value-tree readers, and where the two ways report different errors.

#include <gtest/gtest.h>

#include <string>

#include "algebra/json/buffered_content.h"
#include "algebra/json/deserialize.h"

namespace vezuzo::algebra::json {
namespace {

// Reduces a read to one string, so a table row can state success or the exact message. The value
// itself is dropped; PositionalCountReadsItsFields checks values.
template <class T>
std::string from_content(std::string_view text) {
  auto read = deserialize_content<T>(BufferedContent::capture(JsonValue::parse(text)));
  return read.ok() ? "ok" : read.error().message;
}

// The same reduction without the capture step, so the two strings for one input can be compared
// directly.
template <class T>
std::string from_tree(std::string_view text) {
  auto read = deserialize<T>(JsonValue::parse(text));
  return read.ok() ? "ok" : read.error().message;
}

TEST(AlgebraJsonContent, AcceptsAndRefusesLikeEvidenceReadersNeed) {
  struct Row {
    std::string_view input;
    std::string_view expected;
  };
  // Struct variants may be written as arrays here, in field order. Too few elements gives a
  // message that names the variant, while too many gives the general "elements in sequence" one. A
  // keyed Count may leave out min and max, but the positional form needs all four places, with
  // null for an absent bound. The Sparql row shows that an error deep inside a payload comes out
  // unchanged: its innermost pair has three elements.
  const Row shape_rows[] = {
      {R"("Top")", "ok"},
      {R"({"Top":null})", "ok"},
      {R"({"Top":{}})", "ok"},
      {R"({"Top":[]})", "invalid type: sequence, expected unit"},
      {R"({"Count":["Id",null,2,0]})", "ok"},
      {R"({"Count":["Id",null]})", "invalid length 2, expected struct variant Shape::Count with 4 elements"},
      {R"({"Count":["Id",null,2,0,9]})", "invalid length 5, expected 4 elements in sequence"},
      {R"({"Count":{"qualifier":0,"path":"Id"}})", "ok"},
      {R"({"Count":7})", "invalid type: integer `7`, expected struct variant"},
      {R"({"Annotated":["Violation"]})", "invalid length 2, expected struct variant Shape::Annotated with 3 elements"},
      {R"({"Annotated":["Violation",[],3]})", "ok"},
      {R"({"Eq":[{"Pred":{"value":"urn:ex:a"}},{"value":"urn:ex:b"},7]})", "invalid length 3, expected 2 elements in sequence"},
      {R"({"Eq":[{"Pred":{"value":"urn:ex:a"}}]})", "invalid length 1, expected tuple variant Shape::Eq with 2 elements"},
      {R"({"Eq":[]})", "invalid length 0, expected tuple variant Shape::Eq with 2 elements"},
      {R"("TestConst")", "invalid type: unit variant, expected newtype variant"},
      {R"("Annotated")", "invalid type: unit variant, expected struct variant"},
      {R"({"TestType":{"NumericRange":[null,null]}})", "ok"},
      {R"({"TestType":{"NumericRange":[null]}})", "invalid length 1, expected struct variant ValueType::NumericRange with 2 elements"},
      {R"({"TestType":{"Pattern":["a",""]}})", "ok"},
      {R"({"TestKind":[true,false,true]})", "ok"},
      {R"({"TestKind":[true,false,true,false]})", "invalid length 4, expected 3 elements in sequence"},
      {R"({"Expression":{"Filter":["This",2]}})", "ok"},
      {R"({"Expression":{"Function":[{"value":"urn:f"}]}})", "invalid length 1, expected struct variant NodeExpr::Function with 2 elements"},
      {R"({"Sparql":["Ask","q",null,null,[],[["x",{"type":"uri","value":"urn:x"}, 1]],false]})",
       "invalid length 3, expected 2 elements in sequence"},
  };
  for (const Row& row : shape_rows) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(from_content<Shape>(row.input), row.expected);
  }

  // The remaining checks cover types other than Shape, each read as the outermost value.
  EXPECT_EQ(from_content<Path>("5"), "invalid type: integer `5`, expected string or map");
  EXPECT_EQ(from_content<Path>(R"({"Id":null,"Star":"Id"})"), "invalid value: map, expected map with a single key");
  // 4294967296 is 2 to the power of 32, one more than a u32 can hold; the next check reads the
  // largest value that fits.
  EXPECT_EQ(from_content<ShapeId>("4294967296"), "invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(from_content<ShapeId>("4294967295"), "ok");
  EXPECT_EQ(from_content<Bound>(R"([{"value":"1"},true,false])"), "invalid length 3, expected 2 elements in sequence");
  EXPECT_EQ(from_content<Bound>("true"), "invalid type: boolean `true`, expected struct Bound");
  EXPECT_EQ(from_content<SparqlConstraint>("[]"), "invalid length 0, expected struct SparqlConstraint with 7 elements");
  // An empty map counts as the missing payload of a plain variant, as it does for Top above.
  EXPECT_EQ(from_content<Severity>(R"({"Info":{}})"), "ok");
  // One bad element refuses the whole list, and a number in quotes is not converted.
  EXPECT_EQ(from_content<std::vector<ShapeId>>(R"([1,"2"])"), R"(invalid type: string "2", expected u32)");
}

TEST(AlgebraJsonContent, PositionalCountReadsItsFields) {
  auto read = deserialize_content<Shape>(BufferedContent::capture(JsonValue::parse(R"({"Count":["Id",null,2,0]})")));
  ASSERT_TRUE(read.ok());
  // The places are path, min, max and qualifier. Comparing the value matters here: if min and max
  // were swapped, the read would still be "ok".
  EXPECT_TRUE(*read == Shape(Shape::Count{Path::id(), std::nullopt, 2, 0}));
  auto annotated =
      deserialize_content<Shape>(BufferedContent::capture(JsonValue::parse(R"({"Annotated":["Violation",[],3]})")));
  ASSERT_TRUE(annotated.ok());
  // An empty message array compares equal to a null message list.
  EXPECT_TRUE(*annotated == Shape(Shape::Annotated{Severity::violation(), nullptr, 3}));
}

// The same input read both ways: the four places where they differ.
TEST(AlgebraJsonContent, DiffersFromValueTreeReading) {
  struct Row {
    std::string_view input;
    std::string_view content;
    std::string_view tree;
  };
  // Buffered content accepts an empty map for a plain variant and an array for a struct variant;
  // the tree reader refuses both. For tuples the outcome is the same but the wording differs:
  // extra elements are reported in other words, and an empty array reaches the tree reader as
  // null.
  const Row rows[] = {
      {R"({"Top":{}})", "ok", "invalid type: map, expected unit"},
      {R"({"Count":["Id",null,2,0]})", "ok", "invalid type: sequence, expected struct variant"},
      {R"({"TestKind":[true,false,true,false]})", "invalid length 4, expected 3 elements in sequence",
       "invalid length 4, expected fewer elements in array"},
      {R"({"Eq":["Id",{"value":"urn:b"},1]})", "invalid length 3, expected 2 elements in sequence",
       "invalid length 3, expected fewer elements in array"},
      {R"({"Eq":[]})", "invalid length 0, expected tuple variant Shape::Eq with 2 elements",
       "invalid type: null, expected tuple variant Shape::Eq"},
  };
  // The input is parsed afresh for each reader, so neither sees a tree that the other has already
  // consumed.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(from_content<Shape>(row.input), row.content);
    EXPECT_EQ(from_tree<Shape>(row.input), row.tree);
  }
}

}  // namespace
}  // namespace vezuzo::algebra::json
