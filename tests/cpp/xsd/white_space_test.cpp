#include "xsd/white_space.h"

#include <gtest/gtest.h>

#include "xsd/case_table.h"
#include "xsd/cast.h"
#include "xsd/literal_rules.h"
#include "xsd/value.h"

namespace vezuzo::xsd {
namespace {

using testing::expand_datatype;
using testing::load_case_table;

// Only space, tab, line feed and carriage return at the ends go, and only
// for the collapsing types; the view stays inside the form.
TEST(WhiteSpace, NormalizesTheEndsOfCollapsingTypesOnly) {
  const std::string_view spaced = " \t a \n\r b  ";
  const std::string_view normalized = whitespace_normalized(spaced, Datatype::Double);
  EXPECT_EQ(normalized, "a \n\r b");
  EXPECT_EQ(normalized.data(), spaced.data() + 3);
  EXPECT_EQ(whitespace_normalized(" a  b ", Datatype::String), " a  b ");
  EXPECT_EQ(whitespace_normalized(" a ", Datatype::Other), " a ");
  EXPECT_EQ(whitespace_normalized("\xc2\xa0" "1\xe3\x80\x80", Datatype::Integer), "\xc2\xa0" "1\xe3\x80\x80");
  EXPECT_EQ(whitespace_normalized("\v1\f", Datatype::Integer), "\v1\f");
  EXPECT_EQ(whitespace_normalized(" \n ", Datatype::Boolean), "");
  EXPECT_EQ(whitespace_facet(Datatype::LangString), Whitespace::Preserve);
  EXPECT_EQ(whitespace_facet(Datatype::GDay), Whitespace::Collapse);
}

// Every reading of a literal applies that rule: parse_value, the
// well-formedness sh:datatype asks for, the ordering of range and pair
// tests, casts, and the numeric readings all agree on each row.
TEST(WhiteSpace, EveryReadingOfALiteralAppliesOneRule) {
  const std::string string_iri = expand_datatype("xsd:string");
  for (const auto& row : load_case_table("white_space.tsv", 3)) {
    SCOPED_TRACE(row.describe());
    const std::string iri = expand_datatype(row.fields[0]);
    const Datatype datatype = datatype_from_iri(iri);
    const std::string& lexical = row.fields[1];
    const std::string& canonical = row.fields[2];
    const bool typed = canonical != "-";

    auto value = parse_value(lexical, datatype);
    EXPECT_EQ(value.ok(), typed);
    if (value.ok()) {
      EXPECT_EQ(*canonical_lexical(*value), canonical);
    } else {
      // The error names the literal as it was written.
      EXPECT_NE(value.error().message.find(lexical), std::string::npos) << value.error().message;
    }
    EXPECT_EQ(literal_is_well_formed(lexical, iri), typed);
    // Strings have no value there: they order by their bytes.
    if (datatype != Datatype::String) {
      EXPECT_EQ(well_formed_value(lexical, datatype).has_value(), typed);
    }

    // Against its canonical form: Equal where the type orders at all.
    ValueOrdering self = compare_literal_values(canonical, datatype, canonical, datatype);
    ValueOrdering against = compare_literal_values(lexical, datatype, canonical, datatype);
    if (!typed) {
      EXPECT_EQ(against, ValueOrdering::Incomparable);
    } else if (self == ValueOrdering::Equal) {
      EXPECT_EQ(against, ValueOrdering::Equal);
      EXPECT_EQ(compare_literal_values(canonical, iri, lexical, iri), ValueOrdering::Equal);
    }

    auto same = cast_to(lexical, iri, iri);
    EXPECT_EQ(same.ok(), typed);
    if (same.ok()) {
      EXPECT_EQ(*canonical_lexical(*same), canonical);
    }
    auto text = cast_to(lexical, iri, string_iri);
    EXPECT_EQ(text.ok(), typed);
    if (text.ok()) {
      EXPECT_EQ(text->as_string().text, canonical);
    }

    // The lenient numeric readings know no ranges: they must read what is
    // well typed, and read it as the canonical form.
    if (typed && is_numeric(datatype)) {
      EXPECT_EQ(literal_as_double(lexical, iri), literal_as_double(canonical, iri));
      EXPECT_TRUE(literal_as_double(lexical, iri).has_value());
    }
    if (typed && (datatype == Datatype::Decimal || is_integer_family(datatype))) {
      auto exact = parse_numeric_literal(lexical, iri);
      ASSERT_TRUE(exact.has_value());
      EXPECT_EQ(exact->to_string(), canonical);
    }
  }
}

}  // namespace
}  // namespace vezuzo::xsd
