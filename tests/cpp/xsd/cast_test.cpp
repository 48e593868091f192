/*
 * Checks casts between XSD types through both forms of cast_to: one takes a literal's text and
 * datatype IRI, the other an already built Value. Stored literals come from a table, while
 * computed values and white space handling are written out.
 */
#include "xsd/cast.h"

#include <gtest/gtest.h>

#include "xsd/case_table.h"

namespace vezuzo::xsd {
namespace {

using testing::expand_datatype;
using testing::load_case_table;

TEST(Cast, CastsStoredLiterals) {
  // Columns: source text, source datatype, target datatype, and the canonical result or "!" with a
  // part of the error message.
  for (const auto& row : load_case_table("cast.tsv", 4)) {
    SCOPED_TRACE(row.describe());
    std::string target = expand_datatype(row.fields[2]);
    auto result = cast_to(row.fields[0], expand_datatype(row.fields[1]), target);
    const std::string& expected = row.fields[3];
    if (expected.starts_with("!")) {
      ASSERT_FALSE(result.ok());
      EXPECT_NE(result.error().message.find(expected.substr(1)), std::string::npos)
          << result.error().message;
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(result->datatype_iri(), target);
    EXPECT_EQ(*canonical_lexical(*result), expected);
  }
}

TEST(Cast, WritesComputedValuesAsStringsInCanonicalForm) {
  auto quotient = cast_to(Value::decimal(*Decimal::parse("2.50")), Datatype::String);
  ASSERT_TRUE(quotient.ok());
  EXPECT_EQ(quotient->as_string().text, "2.5");
  auto from_string = cast_to(Value::string(" 12 "), Datatype::Int);
  ASSERT_TRUE(from_string.ok());
  EXPECT_EQ(from_string->datatype(), Datatype::Int);
  // The language tag alone rules out the cast, although the text is a valid integer.
  auto tagged = cast_to(Value::lang_string("12", "en"), Datatype::Integer);
  ASSERT_FALSE(tagged.ok());
  EXPECT_NE(tagged.error().message.find("cannot cast rdf:langString"), std::string::npos);
}

// A string cast to a collapsing type is read after that type's facet.
TEST(Cast, ReadsStringsAfterTheTargetsWhitespaceFacet) {
  auto spaced = cast_to(Value::string("\r\n 1.5 \t"), Datatype::Double);
  ASSERT_TRUE(spaced.ok());
  EXPECT_EQ(spaced->as_double(), 1.5);
  // A no-break space is not XSD white space, so it stays in the text and the cast fails. The
  // literal is split because a hex escape would otherwise take the following 1 as another digit.
  EXPECT_FALSE(cast_to(Value::string("\xc2\xa0" "1.5"), Datatype::Double).ok());
}

}  // namespace
}  // namespace vezuzo::xsd
