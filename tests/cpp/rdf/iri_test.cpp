/*
 * Tests the IRI functions and the language tag functions with tables of inputs and expected
 * results. resolve_iri is given a base and a reference, and the text it returns is compared in
 * full. For validate_absolute_iri the table gives a fragment of the expected message, and
 * is_absolute_iri must agree with the same verdict. The language tag tests cover well-formedness
 * and comparison separately.
 */
#include "rdf/iri.h"

#include <gtest/gtest.h>

#include "rdf/language_tag.h"

namespace vezuzo::rdf {
namespace {

TEST(Iri, ResolvesReferencesAsRfc3986Examples) {
  // The normal and abnormal examples of RFC 3986 section 5.4.
  const std::string base = "http://a/b/c/d;p?q";
  struct Case {
    const char* reference;
    const char* expected;
  } cases[] = {
      {"g:h", "g:h"},           {"g", "http://a/b/c/g"},       {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"},          {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"}, {";x", "http://a/b/c/;x"},   {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},   {"./", "http://a/b/c/"},       {"..", "http://a/b/"},
      {"../g", "http://a/b/g"}, {"../..", "http://a/"},        {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"}, {"/./g", "http://a/g"},    {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."}, {"..g", "http://a/b/c/..g"},  {"./../g", "http://a/b/g"},
      {"g/./h", "http://a/b/c/g/h"}, {"g/../h", "http://a/b/c/h"},
      {"g;x=1/../y", "http://a/b/c/y"}, {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"}, {"http:g", "http:g"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    auto r = resolve_iri(base, c.reference);
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(*r, c.expected);
  }
}

TEST(Iri, ResolvingAgainstAuthorityWithEmptyPathAddsSlash) {
  EXPECT_EQ(*resolve_iri("http://a", "b"), "http://a/b");
  // A bare fragment is appended to the base, so this works for a urn without an authority as well.
  EXPECT_EQ(*resolve_iri("urn:x:y", "#f"), "urn:x:y#f");
}

TEST(Iri, ResolveRefusesRelativeBase) {
  // The reference itself is harmless; the failure must come from the base.
  auto r = resolve_iri("a/b", "c");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message.find("not absolute"), std::string::npos);
}

TEST(Iri, ValidatesAbsoluteIris) {
  // The error texts are fragments to be found within the message, so the rest of the wording may
  // change freely. Non-ASCII characters are accepted both directly and percent-encoded.
  struct Case {
    const char* iri;
    const char* error;  // nullptr when valid
  } cases[] = {
      {"http://example.org/a?b=c#d", nullptr},
      {"urn:isbn:0451450523", nullptr},
      {"http://[::1]:8080/x", nullptr},
      {"http://ex.org/caf\xc3\xa9", nullptr},
      {"http://ex.org/%C3%A9", nullptr},
      {"", "empty IRI"},
      {"relative/path", "no scheme"},
      {"1http://x", "no scheme"},
      {"http://ex.org/a b", "U+0020 not allowed"},
      {"http://ex.org/a<b", "U+003C not allowed"},
      {"http://ex.org/%zz", "bad percent escape"},
      {"http://ex.org/a#b#c", "more than one '#'"},
      {"http://ex.org:80x/", "port"},
      {"http://ex.org/\xed\xa0\x80", "invalid UTF-8"},
      {"http://ex.org/\xef\xbf\xbf", "U+FFFF not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iri);
    base::Status st = validate_absolute_iri(c.iri);
    // Keeps the yes-or-no function in step with the one that explains the reason.
    EXPECT_EQ(is_absolute_iri(c.iri), c.error == nullptr);
    if (c.error) {
      ASSERT_FALSE(st.ok());
      EXPECT_NE(st.error().message.find(c.error), std::string::npos) << st.error().message;
    }
  }
}

TEST(LanguageTag, WellFormedness) {
  // Form alone counts here. A single-letter subtag such as a or x needs something after it, so
  // "en-a" and "en-x" fail while "x-whatever" passes. The separator must be a hyphen, with no
  // empty part on either side.
  struct Case {
    const char* tag;
    bool ok;
  } cases[] = {
      {"en", true},         {"en-US", true},        {"zh-Hant-TW", true},
      {"sl-rozaj-biske", true}, {"de-CH-1901", true}, {"en-a-bbb-x-a-ccc", true},
      {"x-whatever", true}, {"i-klingon", true},    {"zh-min-nan", true},
      {"es-419", true},     {"", false},            {"e", false},
      {"en-", false},       {"-en", false},         {"en--US", false},
      {"toolonglanguage", false}, {"en-a", false},  {"en-x", false},
      {"12", false},        {"en_US", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(is_well_formed_language_tag(c.tag), c.ok);
  }
}

TEST(LanguageTag, ComparesAsciiCaseInsensitively) {
  EXPECT_TRUE(language_tags_equal("en-US", "EN-us"));
  EXPECT_FALSE(language_tags_equal("en-US", "en-GB"));
  // Equality is meant, not matching by range: a tag does not equal a longer one that starts with
  // it.
  EXPECT_FALSE(language_tags_equal("en", "en-US"));
}

}  // namespace
}  // namespace vezuzo::rdf
