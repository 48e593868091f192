/*
 * Checks how literals compare, whether they are well formed and how they read as numbers or text.
 * Two table files drive the broad checks: each row becomes terms through literal_of and the last
 * column holds the expected answer. Inline cases add what literal_of cannot build, such as
 * language-tagged literals, IRIs and blank nodes.
 */
#include "engine/checks/literal_values.h"

#include <gtest/gtest.h>

#include "xsd/case_table.h"

namespace vezuzo::checks {
namespace {

using rdf::Term;
using xsd::testing::expand_datatype;
using xsd::testing::load_case_table;

const std::string kXsd = "http://www.w3.org/2001/XMLSchema#";

// Whatever the table writes besides the three signs means Incomparable, so that outcome needs no
// fixed symbol.
ValueOrdering ordering_named(const std::string& symbol) {
  if (symbol == "<") return ValueOrdering::Less;
  if (symbol == "=") return ValueOrdering::Equal;
  if (symbol == ">") return ValueOrdering::Greater;
  return ValueOrdering::Incomparable;
}

Term literal_of(const std::string& lexical, const std::string& datatype) {
  return Term::typed_literal(lexical, expand_datatype(datatype));
}

TEST(LiteralValues, OrdersTermsAsTheLiteralTableSays) {
  for (const auto& row : load_case_table("compare_literals.tsv", 5)) {
    SCOPED_TRACE(row.describe());
    Term a = literal_of(row.fields[0], row.fields[1]);
    Term b = literal_of(row.fields[2], row.fields[3]);
    EXPECT_EQ(compare_literal_values(a, b), ordering_named(row.fields[4]));
  }
}

TEST(LiteralValues, DecidesWellFormednessAsTheTableSays) {
  for (const auto& row : load_case_table("well_formed.tsv", 3)) {
    SCOPED_TRACE(row.describe());
    // This table puts the datatype before the lexical form, the reverse of the comparison table,
    // hence the swapped indexes. Any last column but "true" expects false.
    EXPECT_EQ(literal_is_well_formed(literal_of(row.fields[1], row.fields[0])), row.fields[2] == "true");
  }
}

TEST(LiteralValues, SimpleAndTaggedLiteralsAndNonLiterals) {
  struct Case {
    Term a, b;
    ValueOrdering expected;
  };
  // A date without a time zone may lie up to 14 hours either side of UTC, so 2020-01-01Z and
  // 2020-01-01 have no order, while two days' distance settles it as Less. A month lasts 28 to 31
  // days, so P1M is neither shorter nor longer than P30D.
  const Case cases[] = {
      {Term::literal("ab"), Term::typed_literal("abc", kXsd + "string"), ValueOrdering::Less},
      {Term::literal("b"), Term::literal("ab"), ValueOrdering::Greater},
      {Term::lang_literal("a", "en"), Term::lang_literal("a", "en"), ValueOrdering::Incomparable},
      {Term::literal("1"), Term::typed_literal("1", kXsd + "integer"), ValueOrdering::Incomparable},
      {Term::iri("urn:a"), Term::iri("urn:a"), ValueOrdering::Incomparable},
      {Term::blank("b"), Term::typed_literal("1", kXsd + "integer"), ValueOrdering::Incomparable},
      {Term::typed_literal("true", kXsd + "boolean"), Term::typed_literal("false", kXsd + "boolean"),
       ValueOrdering::Greater},
      {Term::typed_literal("2020-01-01", kXsd + "date"),
       Term::typed_literal("2020-01-01T00:00:00", kXsd + "dateTime"), ValueOrdering::Incomparable},
      {Term::typed_literal("2020-01-01Z", kXsd + "date"), Term::typed_literal("2020-01-01", kXsd + "date"),
       ValueOrdering::Incomparable},
      {Term::typed_literal("2020-01-01Z", kXsd + "date"), Term::typed_literal("2020-01-03", kXsd + "date"),
       ValueOrdering::Less},
      {Term::typed_literal("P1D", kXsd + "dayTimeDuration"), Term::typed_literal("P1DT1H", kXsd + "duration"),
       ValueOrdering::Less},
      {Term::typed_literal("P1M", kXsd + "duration"), Term::typed_literal("P30D", kXsd + "duration"),
       ValueOrdering::Incomparable},
      {Term::typed_literal("1e999999999", kXsd + "decimal"), Term::typed_literal("1e999999998", kXsd + "decimal"),
       ValueOrdering::Incomparable},  // an exponent makes a decimal ill-typed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a.to_ntriples() + " vs " + c.b.to_ntriples());
    EXPECT_EQ(compare_literal_values(c.a, c.b), c.expected);
  }
}

TEST(LiteralValues, NumericReadingsAndTexts) {
  // The numeric reading is laxer than the comparison: an exponent makes a decimal ill-typed there,
  // yet here 1.50E2 gives 1.50 x 100 = 150, with the blanks around it dropped. A double gets no
  // such exact reading.
  auto exact = parse_numeric_literal(Term::typed_literal(" 1.50E2 ", kXsd + "decimal"));
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->to_string(), "150");
  EXPECT_FALSE(parse_numeric_literal(Term::typed_literal("1.5", kXsd + "double")));
  EXPECT_FALSE(parse_numeric_literal(Term::literal("1")));
  EXPECT_FALSE(parse_numeric_literal(Term::iri("urn:x")));
  EXPECT_EQ(literal_as_double(Term::typed_literal("2", kXsd + "integer")), 2.0);
  EXPECT_EQ(literal_as_double(Term::typed_literal(" 2", kXsd + "double")), 2.0);
  // Only XML white space is trimmed, so a no-break space spoils the number where a plain space
  // does not. XSD spells infinity INF.
  EXPECT_FALSE(literal_as_double(Term::typed_literal("\xc2\xa0" "2", kXsd + "double")));
  EXPECT_FALSE(literal_as_double(Term::typed_literal("infinity", kXsd + "double")));

  EXPECT_TRUE(is_integer_datatype(kXsd + "unsignedByte"));
  EXPECT_FALSE(is_integer_datatype(kXsd + "decimal"));

  EXPECT_EQ(value_text_of_term(Term::iri("urn:x")), "urn:x");
  EXPECT_EQ(value_text_of_term(Term::lang_literal("chat", "fr")), "chat");
  EXPECT_FALSE(value_text_of_term(Term::blank("b0")));
  EXPECT_FALSE(literal_is_well_formed(Term::iri("urn:x")));
}

}  // namespace
}  // namespace vezuzo::checks
