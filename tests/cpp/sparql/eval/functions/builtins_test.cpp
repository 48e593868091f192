/*
 * Checks the SPARQL built-in functions, the casts and the comparison rules by feeding them
 * literals and comparing what comes back with N-Triples text, so that lexical form, language tag
 * and datatype are checked in one go. Rows of a table name a function, its arguments and the
 * expected text, and a null text means that the call must give no result. A test that calls
 * built-ins makes one FunctionContext and shares it among its calls, which matters for NOW and
 * BNODE since their results depend on it. The later tests go below the call interface, to minted
 * values, term equality and order, and the conversion between literals and computed values.
 */
#include "sparql/eval/functions/builtins.h"

#include <gtest/gtest.h>

#include <vector>

#include "rdf/well_formed_term.h"
#include "sparql/eval/functions/value_bridge.h"
#include "xsd/arithmetic.h"
#include "sparql/eval/functions/term_compare.h"

namespace vezuzo::sparql {
namespace {

using rdf::Term;

Term str(const char* s) { return Term::literal(s); }
Term lang(const char* s, const char* l) { return Term::lang_literal(s, l); }
// The text is not checked here, so tests can build literals without a value, such as "abc" as an
// integer or 1200 as a byte. The function shares its name with the namespace in xsd::add further
// down; both work because lookup of a name before :: ignores functions.
Term xsd(const char* lexical, const char* type) { return xsd_literal(lexical, type); }
Term integer(const char* v) { return xsd(v, "integer"); }

// Rows are brace-initialized in member order, so moving a member changes what existing rows mean.
// The name is either a function name or, for a cast, the full IRI of the target datatype.
struct Call {
  const char* name;
  std::vector<Term> args;
  const char* expected;  // N-Triples text, or nullptr for an error
};

// The ASSERT below returns from this helper only, so a failing row does not stop the caller's loop
// from trying the remaining rows.
void expect_call(const Call& call, FunctionContext& context) {
  auto out = call_builtin(call.name, call.args, context);
  if (!call.expected) {
    // The text after << is evaluated only when the expectation fails, which is when out holds a
    // term; an empty result is therefore not dereferenced.
    EXPECT_FALSE(out.has_value()) << out->to_ntriples();
    return;
  }
  // Must come before the comparison, which dereferences out.
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->to_ntriples(), call.expected);
}

// Covers ordinary results next to type errors. A null result differs from an empty string:
// STRBEFORE with no match gives "" and drops the tag, while STRSTARTS on a plain text with a
// tagged argument gives no result.
TEST(Builtins, ComputeValuesWithTagsAndDatatypesAsSparqlSays) {
  // Lengths and positions count characters from 1: the five bytes of "ch\xc3\xa2t" have length 4,
  // and SUBSTR of "motor" from 2 for 3 takes characters 2 to 4, "oto". ROUND takes a half upwards,
  // so -2.5 becomes -2. A byte ends at 127, so 1200 has no value and ISNUMERIC answers false
  // instead of failing.
  const Call calls[] = {
      {"STRLEN", {str("ch\xc3\xa2t")}, "\"4\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {"STRLEN", {integer("1")}, nullptr},
      {"UCASE", {lang("abc", "en")}, "\"ABC\"@en"},
      {"SUBSTR", {str("motor"), integer("2"), integer("3")}, "\"oto\""},
      {"SUBSTR", {lang("motor", "en"), integer("0")}, "\"motor\"@en"},
      {"STRSTARTS", {lang("abc", "en"), str("ab")}, "\"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>"},
      {"STRSTARTS", {str("abc"), lang("ab", "en")}, nullptr},
      {"STRBEFORE", {lang("abc", "en"), str("c")}, "\"ab\"@en"},
      {"STRBEFORE", {lang("abc", "en"), str("z")}, "\"\""},
      {"STRAFTER", {str("abc"), str("")}, "\"abc\""},
      {"CONCAT", {lang("a", "en"), lang("b", "en")}, "\"ab\"@en"},
      {"CONCAT", {lang("a", "en"), str("b")}, "\"ab\""},
      {"ENCODE_FOR_URI", {str("Los Angeles/\xc3\xa9")}, "\"Los%20Angeles%2F%C3%A9\""},
      {"LANGMATCHES", {str("en-US"), str("en")}, "\"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>"},
      {"LANGMATCHES", {str(""), str("*")}, "\"false\"^^<http://www.w3.org/2001/XMLSchema#boolean>"},
      {"REGEX", {str("Alice"), str("^ali"), str("i")}, "\"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>"},
      {"REGEX", {str("Alice"), str("(")}, nullptr},
      {"REPLACE", {lang("abab", "en"), str("b"), str("c")}, "\"acac\"@en"},
      {"STRDT", {str("1"), Term::iri("http://x/t")}, "\"1\"^^<http://x/t>"},
      {"STRLANG", {lang("a", "en"), str("fr")}, nullptr},
      {"MD5", {str("abc")}, "\"900150983cd24fb0d6963f7d28e17f72\""},
      {"SHA1", {lang("abc", "en")}, nullptr},
      {"SHA256", {str("abc")}, "\"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\""},
      {"ABS", {integer("-3")}, "\"3\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {"ROUND", {xsd("-2.5", "decimal")}, "\"-2\"^^<http://www.w3.org/2001/XMLSchema#decimal>"},
      {"CEIL", {xsd("1.2", "double")}, "\"2\"^^<http://www.w3.org/2001/XMLSchema#double>"},
      {"YEAR", {xsd("2011-01-10T14:45:13.815-05:00", "dateTime")}, "\"2011\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {"SECONDS", {xsd("2011-01-10T14:45:13.815-05:00", "dateTime")}, "\"13.815\"^^<http://www.w3.org/2001/XMLSchema#decimal>"},
      {"TIMEZONE", {xsd("2011-01-10T14:45:13-05:00", "dateTime")}, "\"-PT5H\"^^<http://www.w3.org/2001/XMLSchema#dayTimeDuration>"},
      {"TIMEZONE", {xsd("2011-01-10T14:45:13", "dateTime")}, nullptr},
      {"TZ", {xsd("2011-01-10T14:45:13Z", "dateTime")}, "\"Z\""},
      {"DATATYPE", {lang("a", "en")}, "<http://www.w3.org/1999/02/22-rdf-syntax-ns#langString>"},
      {"ISNUMERIC", {xsd("1200", "byte")}, "\"false\"^^<http://www.w3.org/2001/XMLSchema#boolean>"},
      {"STR", {Term::blank("b")}, nullptr},
      {"STR", {Term()}, nullptr},
      {"http://www.w3.org/2001/XMLSchema#integer", {str(" 12 ")}, "\"12\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {"http://www.w3.org/2001/XMLSchema#integer", {xsd("2.9", "decimal")}, "\"2\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {"http://www.w3.org/2001/XMLSchema#boolean", {xsd("NaN", "double")}, "\"false\"^^<http://www.w3.org/2001/XMLSchema#boolean>"},
      {"http://www.w3.org/2001/XMLSchema#decimal", {str("1e3")}, nullptr},
      {"http://www.w3.org/2001/XMLSchema#string", {Term::iri("http://x/")}, "\"http://x/\""},
  };
  FunctionContext context;
  for (const auto& call : calls) {
    // The trace holds the function name alone; rows for the same function are told apart by the
    // values printed with the failure.
    SCOPED_TRACE(call.name);
    expect_call(call, context);
  }
}

// A call whose arguments cannot make a well-formed term is an error, so no
// result is a term the N-Triples and Turtle writers cannot write.
TEST(Builtins, CallsThatCannotMakeAWellFormedTermAreErrors) {
  // STRDT must refuse this datatype, because a literal that has it needs a language tag and STRDT
  // has none to give.
  const Term lang_string = Term::iri("http://www.w3.org/1999/02/22-rdf-syntax-ns#langString");
  // The refused tags break the shape in different ways: an underscore, an empty last subtag, and
  // nine letters where a subtag holds at most eight. Accepted tags keep their spelling, so "EN-us"
  // is not normalized. With xsd:string the result prints as a plain "1", without a datatype.
  const Call calls[] = {
      {"STRLANG", {str("v"), str("not a tag")}, nullptr},
      {"STRLANG", {str("v"), str("en_US")}, nullptr},
      {"STRLANG", {str("v"), str("en-")}, nullptr},
      {"STRLANG", {str("v"), str("abcdefghi")}, nullptr},
      {"STRLANG", {str("v"), str("en@x")}, nullptr},
      {"STRLANG", {str("v"), str("")}, nullptr},
      {"STRLANG", {str("v"), str("en-US")}, "\"v\"@en-US"},
      {"STRLANG", {str("v"), str("EN-us")}, "\"v\"@EN-us"},
      {"STRLANG", {str("v"), str("zh-Hant-TW")}, "\"v\"@zh-Hant-TW"},
      {"STRLANG", {str("v"), str("x-private")}, "\"v\"@x-private"},
      {"STRDT", {str("1"), Term::iri("http://x/a b")}, nullptr},
      {"STRDT", {str("1"), Term::iri("no-scheme")}, nullptr},
      {"STRDT", {str("1"), Term::iri("http://x/{t}")}, nullptr},
      {"STRDT", {str("1"), lang_string}, nullptr},
      {"STRDT", {str("1"), str("http://x/t")}, nullptr},
      {"STRDT", {str("1"), Term::blank("b")}, nullptr},
      {"STRDT", {str("1"), Term::iri("http://www.w3.org/2001/XMLSchema#string")}, "\"1\""},
      {"IRI", {str("http://x/a b")}, nullptr},
      {"IRI", {str("http://x/a\"b")}, nullptr},
      {"IRI", {str("http://x/a|b")}, nullptr},
      {"IRI", {str("http://x/a^b")}, nullptr},
      {"IRI", {str("http://x/a`b")}, nullptr},
      {"IRI", {str("http://x/a\\b")}, nullptr},
      {"URI", {str("http://x/{a}")}, nullptr},
      {"URI", {str("not an iri")}, nullptr},
      {"URI", {str("http://x/ok")}, "<http://x/ok>"},
      {"BNODE", {str("not a label")}, nullptr},
  };
  FunctionContext context;
  for (const auto& call : calls) {
    // Picks the second argument where there is one, else the first: 1 % 2 is 1 and 1 % 1 is 0. A
    // row without arguments would divide by zero here.
    SCOPED_TRACE(std::string(call.name) + " " + call.args[1 % call.args.size()].to_ntriples());
    auto out = call_builtin(call.name, call.args, context);
    // This branch has to precede the null check, since the BNODE row also has a null expectation
    // but must succeed. The string_view makes == compare characters; two const char* would compare
    // addresses.
    if (std::string_view(call.name) == "BNODE") {
      // A blank node made from any text has a label of our own making.
      ASSERT_TRUE(out.has_value());
      EXPECT_TRUE(rdf::is_well_formed_term(*out)) << out->to_ntriples();
      continue;
    }
    if (!call.expected) {
      EXPECT_FALSE(out.has_value()) << out->to_ntriples();
      continue;
    }
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->to_ntriples(), call.expected);
    // Ties the expected text to the rule that the writers depend on, so a term that prints as
    // expected but breaks the well-formedness check still fails.
    EXPECT_TRUE(rdf::is_well_formed_term(*out));
  }
}

// SUBSTR's positions are xsd:integer values (derived types too); any other
// number or text is a type error, for the start and the length alike.
TEST(Builtins, SubstrPositionsAreIntegers) {
  // The datatype decides, not the number: "2" as a decimal is refused although it is whole, while
  // "2" as an int or byte is taken. A start outside the text is no error: from -1 for 3 covers
  // positions -1, 0 and 1, of which only 1 exists, giving "a". A start too large for 64 bits gives
  // the empty string.
  const Call calls[] = {
      {"SUBSTR", {str("abc"), xsd("1.5", "decimal")}, nullptr},
      {"SUBSTR", {str("abc"), xsd("2", "decimal")}, nullptr},
      {"SUBSTR", {str("abc"), xsd("2", "double")}, nullptr},
      {"SUBSTR", {str("abc"), xsd("2", "float")}, nullptr},
      {"SUBSTR", {str("abc"), str("2")}, nullptr},
      {"SUBSTR", {str("abc"), Term::iri("http://x/2")}, nullptr},
      {"SUBSTR", {str("abc"), integer("1"), xsd("1.5", "decimal")}, nullptr},
      {"SUBSTR", {str("abc"), integer("1"), xsd("2", "double")}, nullptr},
      {"SUBSTR", {str("abc"), integer("1"), str("2")}, nullptr},
      {"SUBSTR", {str("abc"), integer("2")}, "\"bc\""},
      {"SUBSTR", {str("abc"), integer("+2"), integer("1")}, "\"b\""},
      {"SUBSTR", {str("abc"), integer("-1"), integer("3")}, "\"a\""},
      {"SUBSTR", {str("abc"), xsd("2", "int"), xsd("1", "nonNegativeInteger")}, "\"b\""},
      {"SUBSTR", {str("abc"), xsd("2", "byte")}, "\"bc\""},
      {"SUBSTR", {str("abc"), integer("99999999999999999999")}, "\"\""},
  };
  FunctionContext context;
  for (const auto& call : calls) {
    // The length is optional, so the third argument is read only when the row has one.
    SCOPED_TRACE(call.args[1].to_ntriples() + (call.args.size() > 2 ? " " + call.args[2].to_ntriples() : ""));
    expect_call(call, context);
  }
}

// Functions read a literal's value after XSD white space (space, tab, line
// feed, carriage return) is collapsed away at its ends; any other space
// leaves the literal without a value. Its lexical form is never changed.
TEST(Builtins, FunctionsReadValuesAfterXsdWhiteSpace) {
  // These IRIs serve as function names in the rows below, where calling a datatype's IRI casts to
  // that type.
  const char* string_type = "http://www.w3.org/2001/XMLSchema#string";
  const char* integer_type = "http://www.w3.org/2001/XMLSchema#integer";
  const char* double_type = "http://www.w3.org/2001/XMLSchema#double";
  const char* yes = "\"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>";
  const char* no = "\"false\"^^<http://www.w3.org/2001/XMLSchema#boolean>";
  // Some texts are split, as in "\xc2\xa0" "5", because a hex escape swallows each hex digit after
  // it and would otherwise take the 5 too; "\xc2\xa0-3" needs no split. STR and the string cast
  // differ on purpose: for the integer " 5 ", STR returns the text with its spaces, while the cast
  // goes through the value and returns "5".
  const Call calls[] = {
      {"ABS", {integer(" -3 ")}, "\"3\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {"ABS", {integer("\xc2\xa0-3")}, nullptr},
      {"CEIL", {xsd("\t1.5\n", "decimal")}, "\"2\"^^<http://www.w3.org/2001/XMLSchema#decimal>"},
      {"YEAR", {xsd(" 2011-01-10T14:45:13Z ", "dateTime")}, "\"2011\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {"YEAR", {xsd("\xe3\x80\x80" "2011-01-10T14:45:13Z", "dateTime")}, nullptr},
      {"TZ", {xsd("\n2011-01-10Z\n", "date")}, "\"Z\""},
      {"ISNUMERIC", {xsd(" 5 ", "byte")}, yes},
      {"ISNUMERIC", {xsd("\x0b" "5", "byte")}, no},
      {"SUBSTR", {str("abc"), integer(" 2 ")}, "\"bc\""},
      {"SUBSTR", {str("abc"), integer("\xc2\xa0" "2")}, nullptr},
      {"STR", {integer(" 5 ")}, "\" 5 \""},
      {string_type, {integer(" 5 ")}, "\"5\""},
      {string_type, {integer("\xc2\xa0" "5")}, nullptr},
      {integer_type, {xsd(" 5.0 ", "decimal")}, "\"5\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {integer_type, {str("\xc2\xa0" "5")}, nullptr},
      {double_type, {xsd(" true ", "boolean")}, "\"1\"^^<http://www.w3.org/2001/XMLSchema#double>"},
  };
  FunctionContext context;
  for (const auto& call : calls) {
    // The last argument is the one with the white space under test, also in the SUBSTR rows.
    SCOPED_TRACE(std::string(call.name) + " " + call.args.back().to_ntriples());
    expect_call(call, context);
  }
}

// A cast of a float or double to a decimal gives the binary value exactly;
// to an integer, that value truncated; NaN and the infinities have neither.
TEST(Builtins, CastsOfFloatingValuesToExactTypesUseTheirBinaryValue) {
  const char* decimal = "http://www.w3.org/2001/XMLSchema#decimal";
  const char* integer_type = "http://www.w3.org/2001/XMLSchema#integer";
  // The source type shows in the digits: 0.1 as a float and as a double are different binary
  // numbers, and so are the two forms of 1e30. A decimal 0.1 was never binary and stays "0.1".
  // Negative zero becomes "0", as decimals have no signed zero. Truncation goes towards zero, so
  // -2.9 gives -2 and not -3.
  const Call calls[] = {
      {decimal, {xsd("0.1", "float")}, "\"0.100000001490116119384765625\"^^<http://www.w3.org/2001/XMLSchema#decimal>"},
      {decimal, {xsd("0.1", "double")}, "\"0.1000000000000000055511151231257827021181583404541015625\"^^<http://www.w3.org/2001/XMLSchema#decimal>"},
      {decimal, {xsd("-2.5", "float")}, "\"-2.5\"^^<http://www.w3.org/2001/XMLSchema#decimal>"},
      {decimal, {xsd("1e10", "float")}, "\"10000000000\"^^<http://www.w3.org/2001/XMLSchema#decimal>"},
      {decimal, {xsd("1e30", "double")}, "\"1000000000000000019884624838656\"^^<http://www.w3.org/2001/XMLSchema#decimal>"},
      {decimal, {xsd("3", "double")}, "\"3\"^^<http://www.w3.org/2001/XMLSchema#decimal>"},
      {decimal, {xsd("-0", "double")}, "\"0\"^^<http://www.w3.org/2001/XMLSchema#decimal>"},
      {decimal, {xsd("NaN", "float")}, nullptr},
      {decimal, {xsd("INF", "double")}, nullptr},
      {decimal, {xsd("-INF", "float")}, nullptr},
      {decimal, {xsd("0.1", "decimal")}, "\"0.1\"^^<http://www.w3.org/2001/XMLSchema#decimal>"},
      {integer_type, {xsd("2.9", "float")}, "\"2\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {integer_type, {xsd("-2.9", "double")}, "\"-2\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {integer_type, {xsd("1e30", "float")}, "\"1000000015047466219876688855040\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {integer_type, {xsd("NaN", "double")}, nullptr},
      {integer_type, {xsd("INF", "float")}, nullptr},
  };
  FunctionContext context;
  for (const auto& call : calls) {
    SCOPED_TRACE(call.args[0].to_ntriples());
    expect_call(call, context);
  }
  // The smallest double keeps all 1074 of its fractional digits.
  const Term tiny[] = {xsd("4.9406564584124654e-324", "double")};
  auto out = call_builtin(decimal, tiny, context);
  ASSERT_TRUE(out.has_value());
  // The first 2 counts the characters "0." before the fraction. The value is 2 to the power -1074,
  // and such a power has exactly 1074 fractional digits.
  EXPECT_EQ(out->value().size(), 2u + 1074u);
  // The length alone would also accept padding zeros. The fraction's digits end like 5 to the
  // power 1074, so these last six show that nothing was rounded off.
  EXPECT_TRUE(out->value().ends_with("265625")) << out->value();
}

// Tags differing only in ASCII letter case are one tag: arguments are
// compatible, results keep the first argument's spelling.
TEST(Builtins, LanguageTagsDifferingInLetterCaseAreOneTag) {
  const char* yes = "\"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>";
  const char* no = "\"false\"^^<http://www.w3.org/2001/XMLSchema#boolean>";
  // Case folding does not make a tag equal to a longer one: "en" with "en-GB" is an error for
  // CONTAINS, while CONCAT still joins the texts and drops the tag. LANGMATCHES takes a range as a
  // prefix only at a hyphen, so "eN" matches "EN-gb" but "EN" does not match "eng".
  const Call calls[] = {
      {"STRSTARTS", {lang("abc", "en"), lang("ab", "EN")}, yes},
      {"STRENDS", {lang("abc", "en-GB"), lang("bc", "EN-gb")}, yes},
      {"CONTAINS", {lang("abc", "De"), lang("b", "dE")}, yes},
      {"CONTAINS", {lang("abc", "en"), lang("b", "en-GB")}, nullptr},
      {"STRBEFORE", {lang("abc", "en-GB"), lang("c", "EN-gb")}, "\"ab\"@en-GB"},
      {"STRAFTER", {lang("abc", "EN"), lang("a", "en")}, "\"bc\"@EN"},
      {"STRAFTER", {lang("abc", "en"), lang("a", "fr")}, nullptr},
      {"CONCAT", {lang("a", "en-US"), lang("b", "EN-us")}, "\"ab\"@en-US"},
      {"CONCAT", {lang("a", "en"), lang("b", "en-US")}, "\"ab\""},
      {"LANGMATCHES", {str("EN-gb"), str("en-GB")}, yes},
      {"LANGMATCHES", {str("EN-gb"), str("eN")}, yes},
      {"LANGMATCHES", {str("en"), str("EN-GB")}, no},
      {"LANGMATCHES", {str("eng"), str("EN")}, no},
  };
  FunctionContext context;
  for (const auto& call : calls) {
    // The parentheses build a std::string first; call.name + " " would add two pointers and not
    // compile.
    SCOPED_TRACE(call.name + (" " + call.args[0].to_ntriples()));
    expect_call(call, context);
  }
  // The result is an optional, so comparing with true or false also fails when equality is left
  // undecided.
  EXPECT_EQ(values_equal(lang("a", "en-GB"), lang("a", "EN-gb")), true);
  EXPECT_EQ(values_equal(lang("a", "en"), lang("a", "en-GB")), false);
  EXPECT_EQ(order_terms(lang("a", "en-GB"), lang("a", "EN-gb")), 0);
  EXPECT_LT(order_terms(lang("a", "EN"), lang("a", "fr")), 0);
  // Byte order would put "EN-gb" first, as upper-case letters sort before lower-case ones. With
  // case ignored, "en" is a prefix of the other tag and comes first.
  EXPECT_LT(order_terms(lang("a", "en"), lang("a", "EN-gb")), 0);
  EXPECT_GT(order_terms(lang("a", "fr"), lang("a", "EN-gb")), 0);
}

TEST(Builtins, FreshValuesDifferAndBnodeIsStablePerText) {
  FunctionContext context;
  auto u1 = call_builtin("STRUUID", {}, context), u2 = call_builtin("STRUUID", {}, context);
  ASSERT_TRUE(u1 && u2);
  EXPECT_NE(*u1, *u2);
  EXPECT_EQ(u1->value().size(), 36u);
  // Index 14 opens the third group and holds the UUID version; 4 marks a random one. Minted UUIDs
  // carry 8 in the same place.
  EXPECT_EQ(u1->value()[14], '4');
  std::vector<Term> arg{str("k")};
  // Both calls must use the same context for this to hold: the text maps to one blank node within
  // it. Without an argument, as on the next line, each call makes a new node.
  EXPECT_EQ(*call_builtin("BNODE", arg, context), *call_builtin("BNODE", arg, context));
  EXPECT_NE(*call_builtin("BNODE", {}, context), *call_builtin("BNODE", {}, context));
  // The time is fixed for a context, so repeated calls in one evaluation agree.
  EXPECT_EQ(*call_builtin("NOW", {}, context), *call_builtin("NOW", {}, context));
}

// Minted values are a function of name and seed, unlike the fresh ones above: they need no
// context, and repeating a call repeats the value. The empty seed must work as well.
TEST(Builtins, MintedValuesHaveTheFormsOfTheirFunctions) {
  auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  for (const char* seed : {"", "a", "rule x"}) {
    SCOPED_TRACE(seed);
    auto uuid = minted_value("STRUUID", seed);
    ASSERT_TRUE(uuid && uuid->is_literal());
    const std::string text(uuid->value());
    // Stops the test before the fixed indexes below could run past a shorter text.
    ASSERT_EQ(text.size(), 36u);
    for (std::size_t i = 0; i < text.size(); ++i) {
      // The hyphens separate groups of 8, 4, 4, 4 and 12 digits: 32 digits and 4 hyphens make 36
      // characters.
      if (i == 8 || i == 13 || i == 18 || i == 23) EXPECT_EQ(text[i], '-');
      else EXPECT_TRUE(is_hex(text[i])) << text;
    }
    EXPECT_EQ(text[14], '8');  // version 8: made by our own rule, not at random
    // The fourth group opens with the variant, whose top two bits are 10, which leaves the digits
    // 8, 9, a and b.
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos);
    auto iri = minted_value("UUID", seed);
    ASSERT_TRUE(iri && iri->is_iri());
    EXPECT_EQ(iri->value().substr(0, 9), "urn:uuid:");
    // The 9 characters of "urn:uuid:" and the 36 of the UUID.
    EXPECT_EQ(iri->value().size(), 45u);
    auto blank = minted_value("BNODE", seed);
    ASSERT_TRUE(blank && blank->is_blank());
    EXPECT_EQ(blank->value().size(), 33u);
    auto rand = minted_value("RAND", seed);
    ASSERT_TRUE(rand);
    const double r = std::stod(std::string(rand->value()));
    // The range is half open: 0 may occur, 1 may not.
    EXPECT_TRUE(r >= 0.0 && r < 1.0) << r;
    EXPECT_EQ(*minted_value("STRUUID", seed), *uuid);
  }
  EXPECT_NE(*minted_value("STRUUID", "a"), *minted_value("STRUUID", "b"));
  // NOW has no minted form, so the result is empty whatever the seed.
  EXPECT_FALSE(minted_value("NOW", "a"));
}

TEST(TermCompare, EqualityOrderAndEffectiveBooleanValue) {
  EXPECT_EQ(values_equal(integer("1"), xsd("1.0", "decimal")), true);
  EXPECT_EQ(values_equal(str("a"), lang("a", "en")), false);
  // Two different texts of an unknown datatype may still stand for one value, so the answer is
  // undecided, not false.
  EXPECT_EQ(values_equal(xsd("x", "http://x/t"), xsd("y", "http://x/t")), std::nullopt);
  // Both are 13:00 in UTC: 12:00 plus one hour, and 17:00 minus four.
  EXPECT_EQ(values_equal(xsd("2002-04-02T12:00:00-01:00", "dateTime"),
                         xsd("2002-04-02T17:00:00+04:00", "dateTime")),
            true);
  EXPECT_EQ(compare_values(integer("2"), xsd("10", "double")), -1);
  EXPECT_EQ(compare_values(str("b"), str("a")), 1);
  EXPECT_EQ(compare_values(str("b"), integer("1")), std::nullopt);
  EXPECT_LT(order_terms(Term(), Term::blank("z")), 0);
  EXPECT_LT(order_terms(Term::blank("z"), Term::iri("http://a")), 0);
  EXPECT_LT(order_terms(Term::iri("http://z"), str("a")), 0);
  // By value 2 precedes 10; by text "10" would come first.
  EXPECT_LT(order_terms(integer("2"), integer("10")), 0);

  struct Row {
    Term term;
    std::optional<bool> ebv;
  };
  // An ill-formed integer such as "abc" counts as false, whereas a tagged text or an IRI has no
  // boolean value at all and gives nullopt.
  const Row rows[] = {
      {str(""), false},          {str("x"), true},
      {integer("0"), false},     {xsd("NaN", "double"), false},
      {xsd("abc", "integer"), false}, {xsd("true", "boolean"), true},
      {lang("x", "en"), std::nullopt}, {Term::iri("http://x"), std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.term.to_ntriples());
    EXPECT_EQ(effective_boolean_value(row.term), row.ebv);
  }
}

// Equality, order and effective boolean value read the value after XSD
// white space as functions do; other spaces leave no value to compare.
TEST(TermCompare, ReadValuesAfterXsdWhiteSpace) {
  EXPECT_EQ(values_equal(integer(" 5 "), integer("5")), true);
  EXPECT_EQ(values_equal(integer("\xc2\xa0" "5"), integer("5")), std::nullopt);
  // Strings keep their white space, so here the spaces are part of the value and the two differ.
  EXPECT_EQ(values_equal(str(" 5 "), str("5")), false);
  EXPECT_EQ(compare_values(xsd(" 1.5 ", "double"), integer("1")), 1);
  EXPECT_EQ(compare_values(xsd("\xe3\x80\x80" "1.5", "double"), integer("1")), std::nullopt);
  EXPECT_GT(order_terms(integer(" 10 "), integer("9")), 0);
  EXPECT_EQ(effective_boolean_value(xsd(" true ", "boolean")), true);
  // The no-break space leaves the literal without a value, which is false here, while equality on
  // such a literal is undecided.
  EXPECT_EQ(effective_boolean_value(xsd("\xc2\xa0true", "boolean")), false);
  EXPECT_EQ(effective_boolean_value(integer("\t1\n")), true);
  EXPECT_EQ(effective_boolean_value(integer("\xc2\xa0" "1")), false);
}

// Reads each literal into a value and writes it back. The value does not remember its first
// spelling, so "+007" returns as "7", "P0Y" as "P0M" and the offset +00:00 as Z.
TEST(ValueBridge, ComputedValuesGetCanonicalTextForms) {
  struct Row {
    Term input;
    const char* expected;  // N-Triples of the value written back
  };
  const Row rows[] = {
      {xsd("2.50", "decimal"), "\"2.5\"^^<http://www.w3.org/2001/XMLSchema#decimal>"},
      {xsd("3.0", "decimal"), "\"3\"^^<http://www.w3.org/2001/XMLSchema#decimal>"},
      {xsd("INF", "double"), "\"INF\"^^<http://www.w3.org/2001/XMLSchema#double>"},
      {xsd("-INF", "double"), "\"-INF\"^^<http://www.w3.org/2001/XMLSchema#double>"},
      {xsd("NaN", "double"), "\"NaN\"^^<http://www.w3.org/2001/XMLSchema#double>"},
      {xsd("1.0E0", "double"), "\"1\"^^<http://www.w3.org/2001/XMLSchema#double>"},
      {xsd("+007", "integer"), "\"7\"^^<http://www.w3.org/2001/XMLSchema#integer>"},
      {xsd("PT0H", "dayTimeDuration"), "\"PT0S\"^^<http://www.w3.org/2001/XMLSchema#dayTimeDuration>"},
      {xsd("P0Y", "yearMonthDuration"), "\"P0M\"^^<http://www.w3.org/2001/XMLSchema#yearMonthDuration>"},
      {xsd("0005-01-01T00:00:00+00:00", "dateTime"),
       "\"0005-01-01T00:00:00Z\"^^<http://www.w3.org/2001/XMLSchema#dateTime>"},
      {xsd("abc", "string"), "\"abc\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input.to_ntriples());
    auto value = literal_value(row.input);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value_term(*value).to_ntriples(), row.expected);
  }
  // A literal has no value when its number leaves the type's range, here 255 at most, or when its
  // datatype is unknown.
  EXPECT_FALSE(literal_value(xsd("300", "unsignedByte")).has_value());
  EXPECT_FALSE(literal_value(xsd("x", "http://x/unknown")).has_value());
}

TEST(ValueBridge, ArithmeticStaysExactAndDetectsDivisionByZero) {
  // This is the largest signed 64-bit integer. Doubling it gives 18446744073709551614, which a
  // 64-bit sum would overflow, so the test shows that addition goes beyond that width.
  auto big = parse_numeric(integer("9223372036854775807"));
  ASSERT_TRUE(big.has_value());
  auto sum = xsd::add(*big, *big);
  ASSERT_TRUE(sum.ok());
  EXPECT_EQ(value_term(*sum).value(), "18446744073709551614");
  // Integer division by zero is reported through the result, which must be checked with ok()
  // before it is dereferenced.
  EXPECT_FALSE(xsd::divide(*big, xsd::Value::integer(0)).ok());
  // Dividing two integers gives a decimal, so 1 by 4 is 0.25 and not a truncated 0.
  auto quarter = xsd::divide(xsd::Value::integer(1), xsd::Value::integer(4));
  ASSERT_TRUE(quarter.ok());
  EXPECT_EQ(value_term(*quarter).to_ntriples(),
            "\"0.25\"^^<http://www.w3.org/2001/XMLSchema#decimal>");
}

}  // namespace
}  // namespace vezuzo::sparql
