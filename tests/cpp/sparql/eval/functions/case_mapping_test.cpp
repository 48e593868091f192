// UCASE and LCASE on Unicode's full case mappings; the regex "i" flag on
// the case variants those mappings define.

#include "sparql/eval/functions/case_mapping.h"

#include <gtest/gtest.h>

#include <vector>

#include "sparql/eval/functions/builtins.h"
#include "sparql/eval/functions/regex.h"

namespace vezuzo::sparql {
namespace {

using rdf::Term;

TEST(CaseMapping, MapsEveryScriptWithTheFullMappings) {
  struct Row {
    const char* function;
    const char* text;
    const char* expected;
  };
  const Row rows[] = {
      {"UCASE", "abc xyz 09", "ABC XYZ 09"},
      {"UCASE", "žluťoučký kůň", "ŽLUŤOUČKÝ KŮŇ"},
      {"LCASE", "ŁÓDŹ", "łódź"},
      {"UCASE", "ſ", "S"},                        // long s
      {"UCASE", "ǆ ǅ", "Ǆ Ǆ"},                    // digraph and its title case
      {"LCASE", "ǅ", "ǆ"},
      {"UCASE", "ÿ", "Ÿ"},                        // leaves Latin-1
      {"UCASE", "straße", "STRASSE"},             // one character to two
      {"UCASE", "ﬃ ŉ ΐ", "FFI \u02BCN \u0399\u0308\u0301"},
      {"UCASE", "ᾳ", "ΑΙ"},                       // iota subscript
      {"LCASE", "ẞ", "ß"},
      {"UCASE", "σοφός", "ΣΟΦΌΣ"},
      {"UCASE", "ς", "Σ"},                        // final sigma
      {"LCASE", "ΣΟΦΟΣ", "σοφος"},                // final sigma at a word's end
      {"LCASE", "ΣΑΣ ΣΑΣ.", "σας σας."},
      {"LCASE", "Σ", "σ"},                        // no cased letter before it
      {"LCASE", "ΑΣΑ", "ασα"},
      {"LCASE", "ΑΣ1", "ας1"},
      {"LCASE", "Α'Σ", "α'ς"},                    // case-ignorable characters skipped
      {"LCASE", "ΑΣ\u0301Α", "ασ\u0301α"},
      {"LCASE", "ΑΣ\u0301", "ας\u0301"},
      {"UCASE", "i ı", "I I"},                    // Turkish dotless i, plain mapping
      {"LCASE", "I İ", "i i\u0307"},              // dotted capital I keeps its dot
      {"UCASE", "ёжик ґ ї", "ЁЖИК Ґ Ї"},          // Cyrillic incl. Ukrainian
      {"LCASE", "ЁЖИК", "ёжик"},
      {"UCASE", "հայերեն", "ՀԱՅԵՐԵՆ"},            // Armenian
      {"LCASE", "ՀԱՅ", "հայ"},
      {"UCASE", "\xF0\x90\x90\xA8\xF0\x90\x90\xA9", "\xF0\x90\x90\x80\xF0\x90\x90\x81"},  // Deseret
      {"LCASE", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
      {"UCASE", "ⓐ ａ", "Ⓐ Ａ"},                  // circled and full-width letters
      {"LCASE", "K Å", "k å"},                    // Kelvin and Angstrom signs
      {"UCASE", "日本語 ١٢", "日本語 ١٢"},          // uncased text is left alone
  };
  FunctionContext context;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.function) + " " + row.text);
    const Term args[] = {Term::literal(row.text)};
    auto out = call_builtin(row.function, args, context);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->value(), row.expected);
  }
  const Term tagged[] = {Term::lang_literal("ǳ", "hr")};
  EXPECT_EQ(call_builtin("UCASE", tagged, context), Term::lang_literal("Ǳ", "hr"));
}

TEST(CaseMapping, VariantsAreTheCharactersOneCaseMappingAway) {
  struct Row {
    char32_t c;
    std::vector<char32_t> variants;
  };
  const Row rows[] = {
      {U'k', {U'K', U'k', 0x212A}},      // Kelvin sign lower-cases to k
      {U'K', {U'K', U'k'}},              // ...but maps to no K, nor K to it
      {0x212A, {U'k', 0x212A}},
      {U'S', {U'S', U's', 0x17F}},       // long s upper-cases to S
      {U's', {U'S', U's'}},
      {0x17F, {U'S', 0x17F}},
      {0x3A3, {0x3A3, 0x3C2, 0x3C3}},    // capital sigma: both small forms
      {0x3C2, {0x3A3, 0x3C2}},           // final and small sigma share only it
      {0x3C3, {0x3A3, 0x3C3}},
      {U'I', {U'I', U'i', 0x131}},       // dotless i upper-cases to I
      {U'i', {U'I', U'i'}},
      {0x131, {U'I', 0x131}},
      {0x130, {0x130}},                  // İ lower-cases to two characters
      {0x1C5, {0x1C4, 0x1C5, 0x1C6}},    // title-case ǅ maps to both
      {0x1C6, {0x1C4, 0x1C5, 0x1C6}},
      {0xDF, {0xDF, 0x1E9E}},            // ß and capital sharp s; "SS" is no character
      {U'7', {U'7'}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<unsigned>(row.c));
    auto got = case_variants(row.c);
    EXPECT_EQ(std::vector<char32_t>(got.begin(), got.end()), row.variants);
  }
  std::vector<char32_t> outside;
  case_variants_of_range(U'a', U'c', outside);
  EXPECT_EQ(outside, (std::vector<char32_t>{U'A', U'B', U'C'}));
}

TEST(CaseMapping, RegexIgnoresCaseWithTheSameMappings) {
  struct Row {
    const char* pattern;
    const char* flags;
    const char* text;
    bool match;
  };
  const Row rows[] = {
      {"^žluťoučký$", "i", "ŽLUŤOUČKÝ", true},
      {"^ŁÓDŹ$", "i", "łódź", true},
      {"^k$", "i", "K", true},                  // Kelvin sign
      {"^S+$", "i", "Sſs", true},
      {"^s+$", "i", "Sſs", false},              // ſ maps to S, never to s
      {"^Σ+$", "i", "σςΣ", true},
      {"^σ+$", "i", "ΣΣσ", true},
      {"^σ$", "i", "ς", false},                 // ς maps to Σ, never to σ
      {"^[α-ω]+$", "i", "ΑΩ", true},
      {"^[a-c]+$", "i", "AbC", true},
      {"^[a-c]+$", "i", "d", false},
      {"^[^a]$", "i", "A", false},
      {"^[^a]$", "i", "b", true},
      {"^\xF0\x90\x90\xA8$", "i", "\xF0\x90\x90\x80", true},  // Deseret
      {"^ß$", "i", "SS", false},                // no one-character mapping
      {"^i$", "i", "İ", false},                 // İ lower-cases to i and a dot
      {"^İ$", "i", "i", false},
      {"^İ$", "i", "İ", true},
      {"^ı$", "i", "I", true},                  // ı upper-cases to I
      {"^i$", "i", "ı", false},                 // ...but maps to no i
      {"^[h-j]$", "i", "ı", false},
      {"^[H-J]$", "i", "ı", true},              // ranges take their variants too
      {"^[h-j]$", "i", "İ", false},
      {"^ß$", "i", "ẞ", true},
      {"a.b", "qi", "A.B", true},
      {"a.b", "qi", "AxB", false},
      {"^ǅ$", "i", "ǆ", true},
      {"^abc$", "", "ABC", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.pattern) + " /" + row.flags + " on " + row.text);
    auto re = Regex::compile(row.pattern, row.flags);
    ASSERT_TRUE(re.ok()) << re.error().message;
    EXPECT_EQ((*re)->search(row.text), row.match);
  }
}

TEST(Builtins, IriOfTextThatIsNoValidIriIsAnError) {
  FunctionContext context;
  auto iri = [&](const char* text) {
    const Term args[] = {Term::literal(text)};
    return call_builtin("IRI", args, context);
  };
  EXPECT_FALSE(iri("http://x/a b").has_value());
  EXPECT_FALSE(iri("http://x/<a>").has_value());
  EXPECT_FALSE(iri("http://x/%zz").has_value());
  EXPECT_FALSE(iri("relative").has_value());  // nothing to resolve against
  EXPECT_EQ(iri("http://x/a%20b"), Term::iri("http://x/a%20b"));
  EXPECT_EQ(iri("urn:x:\xC3\xA9"), Term::iri("urn:x:\xC3\xA9"));
  context.base_iri = "http://x/dir/doc";
  EXPECT_EQ(iri("other"), Term::iri("http://x/dir/other"));
  EXPECT_EQ(iri("../up"), Term::iri("http://x/up"));
  EXPECT_FALSE(iri("a b").has_value());
}

}  // namespace
}  // namespace vezuzo::sparql
