/*
 * Tests how a conjunction of value types is flattened and normalised, and how two range bounds are
 * ordered. Small builders make the inputs; normalized() sends them through normalize_value_type
 * and renders the result, so a table row checks the surviving parts and their order as one text.
 * Two ends of a range contradict each other only when their bounds have a definite order. The
 * BoundCompare table states which pairs have one, and the range tables show the effect: bounds
 * without an order are kept, not merged.
 */
#include "algebra/value_type_conjunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "algebra/bound_compare.h"
#include "algebra/render/compact_notation.h"
#include "fixtures.h"

namespace vezuzo::algebra {
namespace {

using testing::ex;
using testing::kXsd;
using testing::typed;

ValueType datatype(std::string_view xsd_local) {
  return ValueType::Datatype{rdf::Term::iri(std::string(kXsd) + std::string(xsd_local))};
}
// The flag decides whether the bound's own value passes: true renders as ≥ or ≤, false as > or <.
Bound inclusive(rdf::Term v) { return Bound{std::move(v), true}; }
Bound exclusive(rdf::Term v) { return Bound{std::move(v), false}; }
// nullopt leaves the other side open. Joining a lower and an upper through all() makes the
// normaliser merge two one-ended ranges.
ValueType lower(Bound b) { return ValueType::NumericRange{std::move(b), std::nullopt}; }
ValueType upper(Bound b) { return ValueType::NumericRange{std::nullopt, std::move(b)}; }
// Builds the And directly, without the flattening of value_type_and, so nesting and repeated
// members reach the tested code as written.
ValueType all(std::vector<ValueType> members) { return ValueType::And{std::move(members)}; }
ValueType pattern(const char* regex) { return ValueType::Pattern{regex, ""}; }
// Puts both ends in one range, so an empty interval such as 5 to 4 must be noticed without a
// second range to merge.
ValueType int_lit_range(const char* lo, const char* hi) {
  return ValueType::NumericRange{inclusive(typed(lo, "integer")), inclusive(typed(hi, "integer"))};
}

TEST(ValueTypeAnd, FlattensOneLevel) {
  // No members, or nothing but Any, constrains nothing and gives Any. A single member comes back
  // without an And around it.
  EXPECT_EQ(value_type_and({}), ValueType(ValueType::Any{}));
  EXPECT_EQ(value_type_and({ValueType::Any{}, ValueType::Any{}}), ValueType(ValueType::Any{}));
  EXPECT_EQ(value_type_and({pattern("p")}), pattern("p"));
  EXPECT_EQ(value_type_and({all({pattern("a"), pattern("b")}), pattern("c")}),
            all({pattern("a"), pattern("b"), pattern("c")}));
  // Only the outermost layer goes: all({a}) stays wrapped inside the result, although it has just
  // one member.
  EXPECT_EQ(value_type_and({all({all({pattern("a")}), pattern("b")})}),
            all({all({pattern("a")}), pattern("b")}));
}

// The rendering of the normalised value type ("⊥" for unsatisfiable).
std::string normalized(const ValueType& input) {
  // The result tests false when no value can satisfy the input, so it may be dereferenced only on
  // the other branch.
  auto result = normalize_value_type(input);
  return result ? render_value_type(*result, Prefixes{}) : "⊥";
}

TEST(NormalizeValueType, WorkedCases) {
  const rdf::Term one = typed("1", "integer");
  struct Row {
    const char* name;
    ValueType input;
    const char* expected;
  };
  // For lower bounds the larger value wins: ≥1 with >3 leaves >3. At equal values the exclusive
  // bound is tighter, and the first literal is kept with the stricter flag, so ≤2 with <2.0 gives
  // <2 typed as integer. Equal ends are satisfiable only if both are inclusive: 5 to 5 holds the
  // value 5, but ≥5 with <5 holds none. An unparsable bound cannot be ordered; the first fills its
  // slot in the merged range and a later one becomes a range of its own. Lengths intersect: 1..9
  // with 3..12 gives 3..9.
  const Row rows[] = {
      {"any", ValueType::Any{}, "any"},
      {"equal datatypes", all({datatype("integer"), datatype("integer")}), "datatype(xsd:integer)"},
      {"no subtype reasoning", all({datatype("integer"), datatype("decimal")}), "⊥"},
      {"tighter lower bound", all({lower(inclusive(one)), lower(exclusive(typed("3", "integer")))}),
       "range(>3^^xsd:integer)"},
      {"5 to 5 inclusive", all({lower(inclusive(typed("5", "integer"))),
                                upper(inclusive(typed("5", "integer")))}),
       "range(≥5^^xsd:integer, ≤5^^xsd:integer)"},
      {"5 to 5 exclusive", all({lower(inclusive(typed("5", "integer"))),
                                upper(exclusive(typed("5", "integer")))}),
       "⊥"},
      {"5 to 4", int_lit_range("5", "4"), "⊥"},
      {"tighter upper bound", all({upper(inclusive(typed("5", "integer"))),
                                   upper(exclusive(typed("7", "integer")))}),
       "range(≤5^^xsd:integer)"},
      {"equal upper bounds keep the first literal",
       all({upper(inclusive(typed("2", "integer"))), upper(exclusive(typed("2.0", "decimal")))}),
       "range(<2^^xsd:integer)"},
      {"1 and 1.0 are equal, first literal stays",
       all({lower(inclusive(one)), lower(exclusive(typed("1.0", "decimal")))}),
       "range(>1^^xsd:integer)"},
      {"unparsable first lower bound is kept",
       all({lower(inclusive(typed("abc", "integer"))), upper(inclusive(typed("0", "integer")))}),
       "range(≥abc^^xsd:integer, ≤0^^xsd:integer)"},
      {"unparsable later bound stays apart after the length",
       all({lower(inclusive(one)), lower(inclusive(typed("abc", "integer"))),
            ValueType::Length{2, std::nullopt}}),
       "range(≥1^^xsd:integer) & length[2..] & range(≥abc^^xsd:integer)"},
      {"length contradiction", all({ValueType::Length{3, std::nullopt}, ValueType::Length{std::nullopt, 2}}),
       "⊥"},
      {"length merges", all({ValueType::Length{1, 9}, ValueType::Length{3, 12}}), "length[3..9]"},
      {"empty length disappears", all({ValueType::Length{}, pattern("x")}), "pattern(/x/)"},
      {"empty range with string", all({ValueType::NumericRange{}, datatype("string")}), "⊥"},
      {"empty range alone disappears", all({ValueType::NumericRange{}, pattern("x")}), "pattern(/x/)"},
      {"range with langIn", all({lower(inclusive(one)), ValueType::LangIn{{"en"}}}), "⊥"},
      // Language-tagged values order against nothing, whatever the bound.
      {"range with langIn and a text bound",
       all({ValueType::LangIn{{"en"}}, upper(inclusive(rdf::Term::lang_literal("m", "en")))}), "⊥"},
      {"range with langIn and a date bound",
       all({lower(inclusive(typed("2000-01-01", "date"))), ValueType::LangIn{{"*"}}}), "⊥"},
      {"range with pattern", all({lower(inclusive(one)), pattern("^1")}),
       "range(≥1^^xsd:integer) & pattern(/^1/)"},
      {"order: datatype, range, length, others",
       all({pattern("p"), ValueType::LangIn{{"en"}}, ValueType::Length{std::nullopt, 4},
            datatype("string"), pattern("q")}),
       "datatype(xsd:string) & length[..4] & pattern(/p/) & langIn(en) & pattern(/q/)"},
      {"two langIn and patterns are kept",
       all({ValueType::LangIn{{"en"}}, ValueType::LangIn{{"de"}}, pattern("a"), pattern("a")}),
       "langIn(en) & langIn(de) & pattern(/a/) & pattern(/a/)"},
  };
  for (const Row& row : rows) {
    // Adds the row's name to any failure below; the loop alone would not show which case broke.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(normalized(row.input), row.expected);
  }
}

// Deliberate departures from a literal reading: dates and durations are
// ordered, and integer and decimal bounds are compared exactly.
TEST(NormalizeValueType, SoundRangesOverNonNumericAndLargeNumbers) {
  struct Row {
    const char* name;
    ValueType input;
    const char* expected;
  };
  // A datatype and a bound survive together when values of that type can be ordered against the
  // bound: dates can, while no string orders against the integer 5. 0.100001 is far enough above
  // 0.1 for a double or float to show it, so those lower bounds merge into the larger. The pair
  // around 2^53 is unordered, because 9007199254740993 rounds to 9007199254740992 as a double, so
  // both ends are kept. The last row does compare, since both ends are doubles: at least 1000 and
  // at most 999 leaves no value.
  const Row rows[] = {
      {"date range stays satisfiable",
       all({datatype("date"), lower(inclusive(typed("2000-01-01", "date")))}),
       "datatype(xsd:date) & range(≥2000-01-01^^xsd:date)"},
      {"duration range stays satisfiable",
       all({datatype("duration"), upper(exclusive(typed("P1Y", "duration")))}),
       "datatype(xsd:duration) & range(<P1Y^^xsd:duration)"},
      {"string with a numeric bound never compares",
       all({datatype("string"), lower(inclusive(typed("5", "integer")))}), "⊥"},
      {"strings order among themselves",
       all({datatype("string"), lower(inclusive(rdf::Term::literal("m")))}),
       "datatype(xsd:string) & range(≥m)"},
      {"gYear range stays satisfiable",
       all({datatype("gYear"), upper(inclusive(typed("2020", "gYear")))}),
       "datatype(xsd:gYear) & range(≤2020^^xsd:gYear)"},
      // Types with no order at all: no bound of any kind can be met.
      {"hexBinary range", all({datatype("hexBinary"), lower(inclusive(typed("0A", "hexBinary")))}),
       "⊥"},
      {"anyURI range", all({upper(exclusive(typed("urn:z", "anyURI"))), datatype("anyURI")}), "⊥"},
      {"token range", all({datatype("token"), lower(inclusive(typed("a", "token")))}), "⊥"},
      {"above 2^53, distinct integers stay distinct",
       all({lower(exclusive(typed("9007199254740992", "integer"))),
            upper(inclusive(typed("9007199254740993", "integer")))}),
       "range(>9007199254740992^^xsd:integer, ≤9007199254740993^^xsd:integer)"},
      {"long decimals keep the tighter bound",
       all({lower(inclusive(typed("0.1", "decimal"))),
            lower(inclusive(typed("0.100001", "decimal")))}),
       "range(≥0.100001^^xsd:decimal)"},
      // A double value cannot tell these apart: merged, 0.1 (double) would pass.
      {"decimals one double apart stay apart",
       all({lower(exclusive(typed("0.1", "decimal"))),
            lower(inclusive(typed("0.1000000000000000001", "decimal")))}),
       "range(>0.1^^xsd:decimal) & range(≥0.1000000000000000001^^xsd:decimal)"},
      // 16777216 (float) passes both ends, so the range is not empty.
      {"integers one float apart stay satisfiable",
       all({lower(inclusive(typed("16777217", "integer"))),
            upper(inclusive(typed("16777216.5", "decimal")))}),
       "range(≥16777217^^xsd:integer, ≤16777216.5^^xsd:decimal)"},
      {"string bounds are not compared as numbers",
       all({lower(inclusive(rdf::Term::literal("10"))), upper(inclusive(rdf::Term::literal("9")))}),
       "range(≥10, ≤9)"},
      {"doubles still compare", all({lower(inclusive(typed("1e3", "double"))),
                                     upper(inclusive(typed("999e0", "double")))}),
       "⊥"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(normalized(row.input), row.expected);
  }
}

TEST(BoundCompare, NumericBoundsCompareByValue) {
  // Text and type are given apart because the type decides the outcome: 0.1 and 0.2 are ordered as
  // two floats, but 0.1 as a float and 0.1 as a double are not.
  struct Row {
    const char* a;
    const char* a_type;
    const char* b;
    const char* b_type;
    int expected;  // 2: unordered
  };
  // The expected number is the sign of a against b: -2 is above -10, so that row gives 1. The
  // value 2 has several causes. The text may be invalid for its type, as with 1.0 as an integer or
  // 300 as a byte, whose largest value is 127. The types may not be comparable, as with a string
  // and an integer. Or the pair mixes a float or double with another numeric type: 1e3 (double)
  // against 999 (integer) is unordered even though 1000 is larger.
  const Row rows[] = {
      {"1", "integer", "1.0", "decimal", 0},       {"-0", "decimal", "+0.000", "decimal", 0},
      {"007", "integer", "7", "integer", 0},       {"-2", "integer", "1", "integer", -1},
      {"-2", "integer", "-10", "integer", 1},      {".5", "decimal", "0.49999", "decimal", 1},
      {"12.5", "decimal", "12.50001", "decimal", -1},
      // Exact, yet apart where a double or float value cannot tell them apart.
      {"0.10000000000000000001", "decimal", "0.1", "decimal", 2},
      {"16777217", "integer", "16777216.5", "decimal", 2},
      {"9007199254740993", "integer", "9007199254740992", "integer", 2},
      {"NaN", "double", "0", "double", 2},         {"1.0", "integer", "1", "integer", 2},
      {"0x10", "double", "1", "double", 2},        {"1", "string", "1", "integer", 2},
      {"1e3", "double", "1", "double", 1},         {"0.1", "float", "0.2", "float", -1},
      // The literals' own rule: blanks around an integer are allowed, as sh:datatype has it.
      {" 1", "integer", "1", "integer", 0},        {"1e0", "decimal", "1", "decimal", 2},
      {"300", "byte", "1", "integer", 2},
      // A value meets bounds of these pairs through different promotions, so
      // an order between the bounds says nothing about the values.
      {"1e3", "double", "999", "integer", 2},      {"-INF", "double", "0", "integer", 2},
      {"16777217", "integer", "16777216", "float", 2},
      {"0.1", "float", "0.1", "double", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
    auto order = compare_bound_values(typed(row.a, row.a_type), typed(row.b, row.b_type));
    // An empty order means unordered, which must not be confused with equal, so it gets a number
    // of its own. Other results are reduced to their sign.
    int got = !order ? 2 : (*order < 0 ? -1 : (*order > 0 ? 1 : 0));
    EXPECT_EQ(got, row.expected);
  }
  // 16777217 rounds to the float 16777216, yet the double 16777216.5 passes both ends.
  EXPECT_EQ(normalized(all({lower(exclusive(typed("16777216", "float"))),
                            upper(inclusive(typed("16777217", "integer")))})),
            "range(>16777216^^xsd:float, ≤16777217^^xsd:integer)");
  // 16777217 is above 16777216.5, yet the float 16777216 meets it and not the double.
  EXPECT_EQ(normalized(all({lower(inclusive(typed("16777217", "integer"))),
                            lower(exclusive(typed("16777216.5", "double")))})),
            "range(≥16777217^^xsd:integer) & range(>16777216.5^^xsd:double)");
  // NaN orders with nothing, so no contradiction is concluded.
  EXPECT_EQ(normalized(all({lower(inclusive(typed("NaN", "double"))),
                            upper(inclusive(typed("0", "double")))})),
            "range(≥NaN^^xsd:double, ≤0^^xsd:double)");
}

}  // namespace
}  // namespace vezuzo::algebra
