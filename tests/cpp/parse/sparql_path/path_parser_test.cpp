/*
 * Checks the parser that turns SPARQL property path text into algebra paths. Each table row goes
 * through check(), which compares either the resulting path or the error text. The messages are
 * compared in full apart from the IRI errors, so rewording one means changing its row. Separate
 * tests cover the nesting limit, which applies to depth alone, and long flat texts, which must not
 * run into it.
 */
#include "parse/sparql_path/path_parser.h"

#include <gtest/gtest.h>

#include <optional>

namespace vezuzo::parse::sparql_path {
namespace {

using algebra::Path;

constexpr std::string_view kEx = "http://example.org/";

Path pred(std::string_view iri) { return Path::pred(rdf::Term::iri(iri)); }
Path ex(std::string_view local) { return pred(std::string(kEx) + std::string(local)); }

// The prefix list that a row gets when it names none.
const PrefixList kExOnly = {{"ex", std::string(kEx)}};

// A row expects success when path is set, and error is then ignored. The last two members have
// defaults, so most rows can leave them out; a row that sets prefix_only has to spell out prefixes
// as well.
struct Case {
  std::string text;
  std::optional<Path> path;  // expected path, or
  std::string error;         // the exact error text (or its start, when `prefix_only`)
  PrefixList prefixes = kExOnly;
  bool prefix_only = false;
};

void check(const Case& c) {
  SCOPED_TRACE("path text: " + c.text);
  auto parsed = parse_sparql_path(c.text, c.prefixes);
  if (c.path) {
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(*parsed, *c.path) << parsed->debug_text() << "\nexpected " << c.path->debug_text();
    return;
  }
  ASSERT_FALSE(parsed.ok()) << parsed->debug_text();
  if (c.prefix_only) {
    EXPECT_EQ(parsed.error().message.rfind(c.error, 0), 0u) << parsed.error().message;
    // The fixed start alone is not enough; the IRI parser's reason must follow it.
    EXPECT_GT(parsed.error().message.size(), c.error.size()) << "the IRI error is missing";
  } else {
    EXPECT_EQ(parsed.error().message, c.error);
  }
}

TEST(PropertyPathParser, ReadsTheGrammar) {
  const std::string rdf_type = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
  // "/" binds tighter than "|", and "^" takes in the postfix operator after its operand, so
  // "^ex:p*" is the inverse of a star. "+" and "?" are expanded to p/p* and p | id. The prefix sh
  // works without a declaration, but a declared one overrides it. When a prefix is listed twice
  // the first entry wins, so the list order matters. Extra parentheses leave no trace in the path.
  const Case cases[] = {
      {"a", pred(rdf_type), ""},
      {"sh:name", pred("http://www.w3.org/ns/shacl#name"), "", {}},
      {"sh:name", pred("urn:my-shacl:name"), "", {{"sh", "urn:my-shacl:"}}},
      {"ex:p", pred("urn:first:p"), "", {{"ex", "urn:first:"}, {"ex", "urn:second:"}}},
      {"<urn:x:y>", pred("urn:x:y"), ""},
      {"ex:p | ex:q / ex:r", Path::alt({ex("p"), Path::seq({ex("q"), ex("r")})}), ""},
      {"^ex:p/ex:q", Path::seq({Path::inverse(ex("p")), ex("q")}), ""},
      {"^ex:p*", Path::inverse(Path::star(ex("p"))), ""},
      {"ex:p+", Path::seq({ex("p"), Path::star(ex("p"))}), ""},
      {"ex:p?", Path::alt({ex("p"), Path::id()}), ""},
      {"(ex:p|a)*/^(<urn:q>)",
       Path::seq({Path::star(Path::alt({ex("p"), pred(rdf_type)})), Path::inverse(pred("urn:q"))}),
       ""},
      {"((ex:p))", ex("p"), ""},
      // Names keep dots and further colons; a leading colon is the empty prefix.
      {"ex:p.q", ex("p.q"), ""},
      {"ex:p.", ex("p."), ""},
      {"ex:a:b", ex("a:b"), ""},
      {"ex:", ex(""), ""},
      {":x", pred("urn:empty:x"), "", {{"", "urn:empty:"}}},
      {"ex:caf\u00e9_2-\u0661", ex("caf\u00e9_2-\u0661"), ""},
      // Any Unicode white space separates tokens.
      {"\u3000ex:p\t/\u00a0ex:q\n", Path::seq({ex("p"), ex("q")}), ""},
  };
  for (const Case& c : cases) check(c);
}

TEST(PropertyPathParser, ReportsEachErrorWithItsText) {
  const std::string none = "unexpected token None in property path";
  // Token numbers count from 0: in "ex:p+*" the tokens are ex:p, + and *, so the surplus star is
  // token 2. Inside parentheses the same surplus is reported as a missing RParen. Only sh is built
  // in, so rdf and xsd fail unless declared. The row with the NUL passes a length of 8, as the
  // constructor without one would stop at the NUL; tab, return and newline are white space there,
  // so the NUL is the first bad character.
  const Case cases[] = {
      {"", std::nullopt, none},
      {" \t ", std::nullopt, none},
      {"ex:p/", std::nullopt, none},
      {"ex:p|", std::nullopt, none},
      {"^", std::nullopt, none},
      {")", std::nullopt, "unexpected token Some(RParen) in property path"},
      {"ex:p/^^ex:q", std::nullopt, "unexpected token Some(Caret) in property path"},
      {"|ex:p", std::nullopt, "unexpected token Some(Pipe) in property path"},
      {"ex:p/*", std::nullopt, "unexpected token Some(Star) in property path"},
      {"rdf:type", std::nullopt, "undeclared prefix \"rdf\" in property path \"rdf:type\"", {}},
      {"xsd:x", std::nullopt, "undeclared prefix \"xsd\" in property path \"xsd:x\""},
      {"ex:p ex:q", std::nullopt,
       "unexpected trailing input in property path \"ex:p ex:q\" at token 1"},
      {"ex:p+*", std::nullopt, "unexpected trailing input in property path \"ex:p+*\" at token 2"},
      {"ex:p)", std::nullopt, "unexpected trailing input in property path \"ex:p)\" at token 1"},
      {"(ex:p+*)", std::nullopt, "expected RParen in property path, got Some(Star)"},
      {"(ex:p", std::nullopt, "expected RParen in property path, got None"},
      {"(ex:p ex:q)", std::nullopt,
       "expected RParen in property path, got Some(PrefixedName(\"ex:q\"))"},
      {"(<urn:a> <urn:b>)", std::nullopt,
       "expected RParen in property path, got Some(AbsoluteIri(\"urn:b\"))"},
      {"p", std::nullopt, "expected 'prefix:local' or 'a' in property path, got \"p\""},
      {"ex:p/abc", std::nullopt, "expected 'prefix:local' or 'a' in property path, got \"abc\""},
      {"ex:p,ex:q", std::nullopt, "unexpected character ',' in property path \"ex:p,ex:q\""},
      {"!ex:p", std::nullopt,
       "negated property sets ('!...') have no equivalent in the path algebra"},
      {"ex:p/!(ex:q)", std::nullopt,
       "negated property sets ('!...') have no equivalent in the path algebra"},
      {"<http://example.org/p", std::nullopt,
       "unterminated <IRI> in property path \"<http://example.org/p\""},
      // Quoting: the quote in use and the backslash are escaped, the rest shown or \u{...}.
      {"ex:p\"", std::nullopt, "unexpected character '\"' in property path \"ex:p\\\"\""},
      {"ex:p'", std::nullopt, "unexpected character '\\'' in property path \"ex:p'\""},
      {"ex:p\\", std::nullopt, "unexpected character '\\\\' in property path \"ex:p\\\\\""},
      {std::string("ex:p\t\r\n\0", 8), std::nullopt,
       "unexpected character '\\0' in property path \"ex:p\\t\\r\\n\\0\""},
      {"ex:p\x01", std::nullopt, "unexpected character '\\u{1}' in property path \"ex:p\\u{1}\""},
      {"ex:e\u0301", std::nullopt,
       "unexpected character '\\u{301}' in property path \"ex:e\\u{301}\""},
      {"ex:\u00e9%", std::nullopt, "unexpected character '%' in property path \"ex:\u00e9%\""},
      {"ex:p\xff", std::nullopt, "invalid UTF-8 in property path \"ex:p\\xff\""},
      // IRI errors carry the IRI parser's reason after the fixed start.
      {"<relative/p>", std::nullopt, "invalid IRI <relative/p>: ", kExOnly, true},
      {"<urn:a b>", std::nullopt, "invalid IRI <urn:a b>: ", kExOnly, true},
      {"bad:x", std::nullopt, "invalid IRI from \"bad:x\": ", {{"bad", "no-scheme/"}}, true},
  };
  for (const Case& c : cases) check(c);
}

// Wraps ex:p in the given number of parentheses, so nested(2) is "((ex:p))".
std::string nested(std::size_t depth) {
  return std::string(depth, '(') + "ex:p" + std::string(depth, ')');
}

TEST(PropertyPathParser, BoundsNestingWithAnErrorText) {
  const std::string too_deep = "property path nested deeper than the limit of 256 levels";
  // The limit is inclusive: 256 levels still parse, and 257, the first depth in the loop below, do
  // not.
  auto deepest = parse_sparql_path(nested(kDefaultMaxPathDepth), kExOnly);
  ASSERT_TRUE(deepest.ok()) << deepest.error().message;
  EXPECT_EQ(*deepest, ex("p"));

  // The huge depth shows that parsing stops at the limit. Recursion that went on to the end of the
  // text could exhaust the stack.
  for (std::size_t depth : {kDefaultMaxPathDepth + 1, std::size_t{100000}}) {
    auto parsed = parse_sparql_path(nested(depth), kExOnly);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().message, too_deep);
  }
  // No parenthesis is ever closed, but the limit is reached first, so its error is expected and
  // not the one for a missing RParen.
  auto unclosed = parse_sparql_path(std::string(100000, '('), kExOnly);
  ASSERT_FALSE(unclosed.ok());
  EXPECT_EQ(unclosed.error().message, too_deep);

  PathParseOptions shallow;
  shallow.max_depth = 2;
  EXPECT_TRUE(parse_sparql_path(nested(2), kExOnly, shallow).ok());
  // The group around ex:p is the third one open at that point, one more than the limit of 2,
  // although it is reached through a sequence and an alternative.
  auto refused = parse_sparql_path("^(ex:q/(ex:r|(ex:p)))", kExOnly, shallow);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "property path nested deeper than the limit of 2 levels");
}

// Long flat texts need no recursion and are read whole.
TEST(PropertyPathParser, ReadsLongFlatTexts) {
  std::string text;
  // Each round leaves a trailing "|", which the final "a" completes. That makes 20000 sequences
  // plus one predicate, or 20001 alternatives.
  for (int i = 0; i < 20000; ++i) text += "ex:p/^ex:q|";
  text += "a";
  auto parsed = parse_sparql_path(text, kExOnly);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  ASSERT_EQ(parsed->kind(), algebra::PathKind::Alt);
  // The alternatives must lie side by side in one Alt node, and the equal ones are not merged.
  EXPECT_EQ(parsed->parts().size(), 20001u);
}

}  // namespace
}  // namespace vezuzo::parse::sparql_path
