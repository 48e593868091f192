/*
 * Checks test_value_type against a table of value tests and terms, then looks at what a table
 * cannot show: very deep conjunctions, reuse of compiled patterns and matching time on long text.
 * Small builders make the terms and value types, a Case joins one of each with the verdict
 * expected, and a single loop runs the rows. Each row stands alone, and the later tests share
 * nothing with the table.
 */
#include "engine/checks/value_type_check.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/checks/value_pattern.h"

namespace vezuzo::checks {
namespace {

using algebra::Bound;
using algebra::ValueType;
using rdf::Term;

const std::string kXsd = "http://www.w3.org/2001/XMLSchema#";

// The lexical text is passed on as written, even when it does not fit the datatype, so that rows
// can hold forms such as "TRUE" for a boolean or a padded " 42 " for an int.
Term typed(std::string_view lexical, std::string_view local) {
  return Term::typed_literal(lexical, kXsd + std::string(local));
}

ValueType datatype(std::string_view iri) { return ValueType::Datatype{Term::iri(iri)}; }
// An end given as {} is open. With both ends open even a blank node is expected to pass.
ValueType range(std::optional<Bound> lo, std::optional<Bound> hi) {
  return ValueType::NumericRange{std::move(lo), std::move(hi)};
}
// Both limits are inclusive, as length(5, 5) must accept a text of exactly five code points, and
// {} leaves a side without limit. A blank node fails even when both sides are open.
ValueType length(std::optional<std::uint64_t> min, std::optional<std::uint64_t> max) {
  return ValueType::Length{min, max};
}
ValueType pattern(std::string regex, std::string flags = "") {
  return ValueType::Pattern{std::move(regex), std::move(flags)};
}
ValueType lang_in(std::vector<std::string> ranges) { return ValueType::LangIn{std::move(ranges)}; }

struct Case {
  const char* what;
  ValueType type;
  Term term;
  bool passes;
};

TEST(ValueTypeCheck, DecidesEachKindOfTest) {
  // The second member of a Bound says whether the end itself belongs to the range. Comparison is
  // by value across numeric types: above an exclusive 5, the double 5.0E0 fails and the decimal
  // 5.1 passes; up to an inclusive 10, 10.0 passes and 10.01 fails.
  const Bound five_exclusive{typed("5", "integer"), false};
  const Bound ten_inclusive{typed("10", "integer"), true};
  // Non-ASCII text is written as UTF-8 bytes: "cafés" has six bytes but five code points, which is
  // the length that counts. A no-break space is not XML white space, so it is not trimmed from a
  // number as spaces, tabs and newlines are. Its literal is split before the 5 because a hex
  // escape would otherwise take that digit in too. A pattern that does not compile, or has an
  // unknown flag, fails the term.
  const Case cases[] = {
      {"any", ValueType::Any{}, Term::blank("b"), true},
      {"string datatype, simple literal", datatype(kXsd + "string"), Term::literal("x"), true},
      {"string datatype, tagged literal", datatype(kXsd + "string"), Term::lang_literal("x", "en"), false},
      {"langString datatype", datatype("http://www.w3.org/1999/02/22-rdf-syntax-ns#langString"),
       Term::lang_literal("x", "en"), true},
      {"datatype, IRI", datatype(kXsd + "string"), Term::iri("urn:x"), false},
      {"datatype, ill-formed int", datatype(kXsd + "int"), typed("99999999999", "int"), false},
      {"datatype, trimmed int", datatype(kXsd + "int"), typed(" 42 ", "int"), true},
      {"datatype, trimmed double", datatype(kXsd + "double"), typed("\t5.0E0\n", "double"), true},
      {"datatype, no-break space", datatype(kXsd + "integer"), typed("\xc2\xa0" "5", "integer"), false},
      {"datatype, other type", datatype(kXsd + "int"), typed("42", "integer"), false},
      {"datatype, ill-formed boolean", datatype(kXsd + "boolean"), typed("TRUE", "boolean"), false},
      {"datatype, unknown type", datatype("urn:t"), Term::typed_literal("x", "urn:t"), true},
      {"range lo exclusive, equal", range(five_exclusive, {}), typed("5", "integer"), false},
      {"range lo exclusive, above", range(five_exclusive, {}), typed("5.1", "decimal"), true},
      {"range lo exclusive, equal double", range(five_exclusive, {}), typed("5.0E0", "double"), false},
      {"range hi inclusive, decimal", range({}, ten_inclusive), typed("10.0", "decimal"), true},
      {"range hi inclusive, above", range({}, ten_inclusive), typed("10.01", "decimal"), false},
      {"range, string value", range({}, ten_inclusive), Term::literal("3"), false},
      {"range, IRI value", range(five_exclusive, {}), Term::iri("urn:x"), false},
      {"range, NaN", range({}, ten_inclusive), typed("NaN", "double"), false},
      {"range, trimmed double", range({}, ten_inclusive), typed(" 5.0 ", "double"), true},
      {"range, no-break space", range({}, ten_inclusive), typed("\xc2\xa0" "5", "integer"), false},
      {"range, huge exponent", range({}, ten_inclusive), typed("1e999999999", "decimal"), false},
      {"range, tiny exponent", range(five_exclusive, {}), typed("-1e999999999", "decimal"), false},
      {"range without ends", range({}, {}), Term::blank("b"), true},
      {"length counts code points", length(5, 5), Term::literal("caf\xC3\xA9s"), true},
      {"length of an IRI", length({}, 5), Term::iri("urn:x"), true},
      {"length below min", length(6, {}), Term::iri("urn:x"), false},
      {"length of a blank node", length({}, {}), Term::blank("b"), false},
      {"pattern unanchored", pattern("b+"), Term::literal("abbc"), true},
      {"pattern anchored", pattern("^b"), Term::literal("abbc"), false},
      {"pattern on an IRI", pattern("^urn:"), Term::iri("urn:x"), true},
      {"pattern on a tagged literal", pattern("^chat$"), Term::lang_literal("chat", "fr"), true},
      {"pattern on a blank node", pattern(".*"), Term::blank("b"), false},
      {"pattern i flag", pattern("^ABC$", "i"), Term::literal("abc"), true},
      {"pattern without i flag", pattern("^ABC$"), Term::literal("abc"), false},
      {"pattern s flag", pattern("a.b", "s"), Term::literal("a\nb"), true},
      {"pattern dot stops at newline", pattern("a.b"), Term::literal("a\nb"), false},
      {"pattern m flag", pattern("^b$", "m"), Term::literal("a\nb"), true},
      {"pattern x flag", pattern("a b c", "x"), Term::literal("abc"), true},
      {"pattern q flag is literal", pattern("a.b", "q"), Term::literal("axb"), false},
      {"pattern q flag matches text", pattern("a.b", "q"), Term::literal("xa.by"), true},
      {"pattern iq", pattern("A.B", "iq"), Term::literal("a.b"), true},
      {"pattern i flag folds a property", pattern("^\\p{Lu}$", "i"), Term::literal("c"), true},
      {"pattern i flag: dotless i is no variant of i",
       pattern("^[a-z]$", "i"), Term::literal("\xC4\xB1"), false},
      {"pattern unknown flag", pattern("a", "z"), Term::literal("a"), false},
      {"pattern invalid", pattern("(a"), Term::literal("(a"), false},
      {"pattern back-reference", pattern("(a)\\1"), Term::literal("aa"), false},
      {"pattern unicode word class", pattern("^\\w+$"), Term::literal("\xC3\xA9t\xC3\xA9"), true},
      {"pattern class subtraction", pattern("^[a-z-[aeiou]]+$"), Term::literal("xyz"), true},
      {"pattern class subtraction excludes", pattern("^[a-z-[aeiou]]+$"), Term::literal("xaz"), false},
      {"langIn exact", lang_in({"en"}), Term::lang_literal("x", "en"), true},
      {"langIn other case", lang_in({"en"}), Term::lang_literal("x", "EN"), true},
      {"langIn subtag", lang_in({"en"}), Term::lang_literal("x", "en-GB"), true},
      {"langIn longer language", lang_in({"en"}), Term::lang_literal("x", "eng"), false},
      {"langIn range longer than tag", lang_in({"en-GB"}), Term::lang_literal("x", "en"), false},
      {"langIn second entry", lang_in({"fr", "de"}), Term::lang_literal("x", "de-AT"), true},
      {"langIn star", lang_in({"*"}), Term::lang_literal("x", "ja"), true},
      {"langIn star, plain string", lang_in({"*"}), Term::literal("x"), false},
      {"langIn empty list", lang_in({}), Term::lang_literal("x", "en"), false},
      {"and, empty", ValueType::And{}, Term::blank("b"), true},
      {"and, all pass", ValueType::And{{datatype(kXsd + "string"), length(1, 3), pattern("^a")}},
       Term::literal("ab"), true},
      {"and, one fails", ValueType::And{{datatype(kXsd + "string"), length(1, 3), pattern("^a")}},
       Term::literal("abcd"), false},
      {"and, nested", ValueType::And{{ValueType::And{{length(1, 1)}}, pattern("b")}}, Term::literal("a"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(test_value_type(c.type, c.term), c.passes);
  }
}

TEST(ValueTypeCheck, DeepConjunctionIsTestedWithoutRecursion) {
  // The only real condition sits at the bottom of 100,000 wrappers, so the two verdicts below show
  // that the walk gets all the way down: "x" has the one code point needed, the empty literal has
  // none.
  ValueType type = length(1, {});
  for (int i = 0; i < 100000; ++i) {
    std::vector<ValueType> members;
    // The vector is filled by push_back with a move, as a braced initializer list would copy its
    // elements.
    members.push_back(std::move(type));
    type = ValueType::And{std::move(members)};
  }
  EXPECT_TRUE(test_value_type(type, Term::literal("x")));
  EXPECT_FALSE(test_value_type(type, Term::literal("")));
  // Members are released one level at a time so the destructor stays shallow.
  while (auto* all = type.get<ValueType::And>()) {
    // The inner value is moved out to a local first: assigning to type destroys the conjunction
    // whose vector still holds that value.
    ValueType inner = std::move(all->members.front());
    type = std::move(inner);
  }
}

TEST(ValueTypeCheck, PatternsAreCompiledOncePerPatternAndFlags) {
  auto first = compile_value_pattern("^a+$", "i");
  auto again = compile_value_pattern("^a+$", "i");
  auto other_flags = compile_value_pattern("^a+$", "");
  ASSERT_TRUE(first.ok() && again.ok() && other_flags.ok());
  // Equal addresses show that the second call got the object compiled by the first. The flags are
  // part of the key: the same pattern without i is another object.
  EXPECT_EQ(first->get(), again->get());
  EXPECT_NE(first->get(), other_flags->get());

  // g is not an accepted flag; the error must speak of the flags, as the pattern itself is valid.
  auto bad = compile_value_pattern("a", "g");
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().message.find("flags"), std::string::npos) << bad.error().message;
}

TEST(ValueTypeCheck, NestedQuantifierRunsInLinearTime) {
  // A backtracking engine takes exponential time on this pair.
  std::string text(100000, 'a');
  EXPECT_TRUE(test_value_type(pattern("(a+)+$"), Term::literal(text)));
  // The last character rules out a match at the end. Four a's can be shared out among the repeats
  // of the group in 8 ways and each further a doubles that, which is what a backtracking engine
  // would work through.
  text.push_back('!');
  EXPECT_FALSE(test_value_type(pattern("^(a+)+$"), Term::literal(text)));
}

}  // namespace
}  // namespace vezuzo::checks
