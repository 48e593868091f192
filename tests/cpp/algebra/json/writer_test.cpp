// The exact text of the compact writer and how the value tree differs: only
// in the order of object keys.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "algebra/json/json_text.h"
#include "algebra/json/serialize.h"
#include "algebra/json/sample_values.h"

namespace vezuzo::algebra::json {
namespace {

// Starts from an empty string, so an expected text has to match the entire output, not just its
// tail.
template <class T>
std::string text_of(const T& value) {
  std::string out;
  serialize_json(value, out);
  return out;
}

TEST(AlgebraJsonWriter, ShapeTexts) {
  rdf::Term a = rdf::Term::iri("urn:ex:a");
  rdf::Term b = rdf::Term::iri("urn:ex:b");
  struct Row {
    Shape shape;
    std::string text;
  };
  // The rows fix the encoding rules. A variant without data is a bare string, others are an object
  // with one key, and a variant with two unnamed parts, such as Eq, holds an array. An absent
  // path, shape or limit is null, but an absent message list has no key. An IRI has just "value",
  // while plain literals and blank nodes add "type" and the literal inside a Bound has "datatype"
  // instead. Members follow a fixed order that is not alphabetical, for example severity,
  // messages, shape.
  Row rows[] = {
      {Shape::Top{}, R"("Top")"},
      {Shape::Annotated{Severity::violation(), nullptr, 3},
       R"({"Annotated":{"severity":"Violation","shape":3}})"},
      {Shape::Annotated{Severity::violation(), make_messages({rdf::Term::lang_literal("too many", "en")}), 3},
       R"({"Annotated":{"severity":"Violation","messages":[{"type":"literal","value":"too many","language":"en"}],"shape":3}})"},
      {Shape::Count{Path::id(), std::nullopt, std::nullopt, 0},
       R"({"Count":{"path":"Id","min":null,"max":null,"qualifier":0}})"},
      {Shape::Count{Path::id(), 0, std::numeric_limits<std::uint64_t>::max(), 1},
       R"({"Count":{"path":"Id","min":0,"max":18446744073709551615,"qualifier":1}})"},
      {Shape::TestType{ValueType::NumericRange{Bound{testing::xsd_literal("5", "integer"), true}, std::nullopt}},
       R"({"TestType":{"NumericRange":{"lo":{"value":{"value":"5","datatype":"http://www.w3.org/2001/XMLSchema#integer"},"inclusive":true},"hi":null}}})"},
      {Shape::Eq{Path::pred(a), b}, R"({"Eq":[{"Pred":{"value":"urn:ex:a"}},{"value":"urn:ex:b"}]})"},
      {Shape::Closed::of({b, a}), R"({"Closed":[{"value":"urn:ex:a"},{"value":"urn:ex:b"}]})"},
      {Shape::And{{}}, R"({"And":[]})"},
      {Shape::Expression{NodeExpr::make_constant(rdf::Term::blank("b0"))},
       R"({"Expression":{"Constant":{"type":"bnode","value":"b0"}}})"},
      {Shape::TestConst{rdf::Term::literal("s")}, R"({"TestConst":{"type":"literal","value":"s"}})"},
      {Shape::Sparql{SparqlConstraint{SparqlQueryKind::Select, "Q", std::nullopt, std::nullopt, {}, {}, false}},
       R"({"Sparql":{"kind":"Select","query":"Q","path":null,"shape":null,"messages":[],"extra_bindings":[],"bind_value_to_this":false}})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(text_of(row.shape), row.text);
  }
}

TEST(AlgebraJsonWriter, ArenaSelectorAndRuleTexts) {
  ShapeArena arena;
  arena.push(Shape::Top{});
  EXPECT_EQ(text_of(arena), R"({"shapes":["Top"]})");
  // The path and the id have no names in the selector, so they become an array of two; swapping
  // them would change the format.
  EXPECT_EQ(text_of(Selector(Selector::HasPath{Path::pred(rdf::Term::iri("urn:ex:p")), 4})),
            R"({"HasPath":[{"Pred":{"value":"urn:ex:p"}},4]})");

  Rule rule;
  rule.selector = Selector::HasIn{rdf::Term::iri("urn:ex:p")};
  rule.head = RuleHead::Sparql{SparqlConstruct{"C"}};
  rule.order = xsd::Decimal(xsd::Integer(-1));
  // Even with nothing set beyond selector, head and order, the empty conditions and the false flag
  // are written out.
  EXPECT_EQ(text_of(rule),
            R"({"selector":{"HasIn":{"value":"urn:ex:p"}},"conditions":[],"head":{"Sparql":{"query":"C"}},"order":-1,"deactivated":false})");
  // An absent order is an explicit null, so the key itself is still there, unlike the absent
  // messages of an annotated shape.
  rule.order.reset();
  EXPECT_NE(text_of(rule).find(R"("order":null)"), std::string::npos);
  // An order past 64 bits or with a fraction is its exact text.
  for (const char* order : {"-0.5", "9223372036854775808", "1.000000000000000000001"}) {
    SCOPED_TRACE(order);
    // The quotes in the searched text are what tell a string from a number. 9223372036854775808 is
    // one more than a signed 64-bit integer can hold, and the last value would round to 1 if it
    // went through a double.
    rule.order = xsd::Decimal::parse(order);
    EXPECT_NE(text_of(rule).find(std::string(R"("order":")") + order + "\""), std::string::npos) << text_of(rule);
  }
  // A fraction of zero does not count as one: 20.0 is an integer in value and is written as the
  // number 20. The comma in the searched text rules out 20.0 and 200.
  rule.order = xsd::Decimal::parse("20.0");
  EXPECT_NE(text_of(rule).find(R"("order":20,)"), std::string::npos) << text_of(rule);
  EXPECT_EQ(text_of(ConstraintKind::LessThanOrEquals), R"("LessThanOrEquals")");
  EXPECT_EQ(text_of(Severity::custom("urn:ex:s")), R"({"Custom":{"value":"urn:ex:s"}})");
}

TEST(AlgebraJsonWriter, StringEscapes) {
  struct Row {
    std::string in;
    std::string out;
  };
  Row rows[] = {
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"\t\n\r\b\f", R"("\t\n\r\b\f")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {std::string("nul\0!", 5), R"("nul\u0000!")"},
      {"a/b \x7f caf\xc3\xa9", "\"a/b \x7f caf\xc3\xa9\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.out);
    // SparqlTarget is used because a single string is all it writes, so what surrounds the escaped
    // text is constant.
    EXPECT_EQ(text_of(SparqlTarget{row.in}), R"({"query":)" + row.out + "}");
  }
}

TEST(AlgebraJsonWriter, TreeDiffersFromTextOnlyInKeyOrder) {
  Shape count = Shape::Count{Path::id(), 1, 2, 0};
  EXPECT_EQ(text_of(count), R"({"Count":{"path":"Id","min":1,"max":2,"qualifier":0}})");
  // The same four members come out as max, min, path, qualifier, since the tree keeps its object
  // keys sorted as text while the writer above follows its own order.
  EXPECT_EQ(serialize_value(count).dump(), R"({"Count":{"max":2,"min":1,"path":"Id","qualifier":0}})");

  Schema schema = testing::sample_schema();
  JsonValue tree = serialize_value(schema);
  std::vector<std::string> keys;
  for (const auto& [key, value] : tree.items()) keys.push_back(key);
  // Six keys, because the sample fills in names, prefixes and sources, which an empty schema
  // leaves out.
  EXPECT_EQ(keys, (std::vector<std::string>{"arena", "names", "prefixes", "rules", "sources", "statements"}));
  // Shape id keys sort as text: "10" before "2".
  EXPECT_EQ(tree["names"].begin().key(), "10");

  std::string text = text_of(schema);
  EXPECT_TRUE(text.starts_with(R"({"arena":{"shapes":["Top","Pending",)"));
  // Parsing puts the keys into the tree's order, so the two compare equal although the texts
  // differ. This catches a member that only one of the writers knows about.
  EXPECT_EQ(parse_json_text(text).value(), tree);
}

TEST(AlgebraJsonWriter, TreeNumberKinds) {
  Rule rule;
  rule.head = RuleHead::Sparql{};
  rule.order = xsd::Decimal(xsd::Integer(5));
  // The order is built from a signed integer, yet 5 has to be stored as unsigned; only values
  // below zero take the signed kind. Ids follow the same rule, as the last check shows.
  EXPECT_TRUE(serialize_value(rule)["order"].is_number_unsigned());
  rule.order = xsd::Decimal(xsd::Integer(-5));
  JsonValue negative = serialize_value(rule)["order"];
  EXPECT_FALSE(negative.is_number_unsigned());
  EXPECT_EQ(negative.get<std::int64_t>(), -5);
  EXPECT_TRUE(serialize_value(Shape(Shape::Not{7}))["Not"].is_number_unsigned());
}

// Paths and node expressions nested far beyond any stack are written
// iteratively, by both writers.
TEST(AlgebraJsonWriter, DeepNestingIsWrittenWithoutRecursion) {
  constexpr int kDepth = 200'000;
  Path path = Path::pred(rdf::Term::iri("urn:ex:p"));
  NodeExpr expr;
  // Even steps wrap the path in a Seq and odd steps in an Inverse, 100,000 of each. The expression
  // gets one Filter per step around the default NodeExpr, which is written as "This". Moving the
  // old value into the new one keeps each step cheap; copying it would make the loop quadratic.
  for (int i = 0; i < kDepth; ++i) {
    if (i % 2) {
      path = Path::make_inverse(std::move(path));
    } else {
      std::vector<Path> parts;  // not an initializer list: that would copy
      parts.push_back(std::move(path));
      path = Path::make_seq(std::move(parts));
    }
    expr = NodeExpr::make_filter(std::move(expr), 1);
  }
  std::string text;
  serialize_json(path, text);
  // The last step, 199,999, is odd, so an Inverse is outermost, and step 0 puts the Seq directly
  // around the Pred that the next check looks for. With 100,000 pairs at 22 characters and 29 for
  // the Pred, the whole text is 2,200,029 characters.
  EXPECT_TRUE(text.starts_with(R"({"Inverse":{"Seq":[{"Inverse":)"));
  EXPECT_NE(text.find(R"({"Seq":[{"Pred":{"value":"urn:ex:p"}}]})"), std::string::npos);
  // Each Seq level adds {"Seq":[ ]}, each Inverse level {"Inverse": }.
  EXPECT_EQ(text.size(), kDepth / 2 * (10 + 12) + std::string(R"({"Pred":{"value":"urn:ex:p"}})").size());
  std::string expr_text;
  serialize_json(expr, expr_text);
  EXPECT_NE(expr_text.find(R"({"Filter":{"input":{"Filter":{"input":"This","shape":1}},"shape":1}})"),
            std::string::npos);
  // Each Filter adds 31 characters around its input, and the innermost "This" is 6 with its
  // quotes: 200,000 * 31 + 6 = 6,200,006. A level lost or written twice would change the size even
  // if the start looks right.
  EXPECT_EQ(expr_text.size(), kDepth * std::string(R"({"Filter":{"input":,"shape":1}})").size() + 6);
  // Only the outermost levels of the two trees are looked at. Both are destroyed at the end of the
  // test, so their cleanup has to cope with the depth too.
  JsonValue tree = serialize_value(path);
  EXPECT_TRUE(tree.contains("Inverse"));
  JsonValue expr_tree = serialize_value(expr);
  EXPECT_EQ(expr_tree["Filter"]["shape"], 1);
}

}  // namespace
}  // namespace vezuzo::algebra::json
