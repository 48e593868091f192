// Result paths as SPARQL texts: every text parses back, with our own path
// parser, to the path the lowering builds from the shapes graph, nested
// operators included, as deep as the lowering reads.

#include "engine/report/path_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse/lower/sh_path.h"
#include "parse/rdf_loader.h"
#include "parse/sparql_path/path_parser.h"
#include "run_fixture.h"

namespace vezuzo::report {
namespace {

using testing::kPrefixes;

// The object of ex:s ex:path in the document.
struct Loaded {
  parse::ParsedRdf doc;
  rdf::Term path;
};

Loaded load(const std::string& path_turtle) {
  auto doc = parse::parse_turtle(kPrefixes + "ex:s ex:path " + path_turtle + " .", std::nullopt);
  EXPECT_TRUE(doc.ok()) << path_turtle;
  Loaded out{std::move(doc).value(), rdf::Term()};
  out.path = out.doc.graph.object(rdf::Term::iri("http://ex/s"), rdf::Term::iri("http://ex/path"));
  return out;
}

void expect_round_trip(const Loaded& loaded, const std::string& text) {
  auto lowered = parse::lower::lower_sh_path(loaded.doc, loaded.path);
  ASSERT_TRUE(lowered.ok()) << lowered.error().message;
  auto parsed = parse::sparql_path::parse_sparql_path(text, {});
  ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error().message;
  EXPECT_EQ(parsed.value(), lowered.value()) << text;
}

// n alternatives, each holding the next: [ sh:alternativePath ( ex:p0 [ ... ] ) ].
std::string nested_alternatives(int depth) {
  std::string turtle = "ex:end";
  for (int i = depth - 1; i >= 0; --i) {
    turtle = "[ sh:alternativePath ( ex:p" + std::to_string(i) + " " + turtle + " ) ]";
  }
  return turtle;
}

TEST(PathText, WritesSparqlThatParsesBackToTheLoweredPath) {
  struct Case {
    std::string turtle;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"ex:p", "<http://ex/p>"},
      {"( ex:a ex:b )", "<http://ex/a>/<http://ex/b>"},
      {"( ex:a )", "<http://ex/a>"},
      {"()", "<http://www.w3.org/1999/02/22-rdf-syntax-ns#nil>"},
      {"[ sh:inversePath ex:p ]", "^<http://ex/p>"},
      {"[ sh:alternativePath ( ex:a ex:b ) ]", "(<http://ex/a>|<http://ex/b>)"},
      {"[ sh:alternativePath ( ex:a ) ]", "<http://ex/a>"},
      {"[ sh:zeroOrMorePath ex:p ]", "<http://ex/p>*"},
      {"[ sh:oneOrMorePath ex:p ]", "<http://ex/p>+"},
      {"[ sh:zeroOrOnePath ex:p ]", "<http://ex/p>?"},
      // An operand of a postfix operator is a primary; of "^" an element.
      {"[ sh:zeroOrOnePath [ sh:zeroOrOnePath ex:p ] ]", "(<http://ex/p>?)?"},
      {"[ sh:oneOrMorePath [ sh:zeroOrMorePath ex:p ] ]", "(<http://ex/p>*)+"},
      {"[ sh:inversePath [ sh:inversePath ex:p ] ]", "^(^<http://ex/p>)"},
      {"[ sh:zeroOrMorePath [ sh:inversePath ex:p ] ]", "(^<http://ex/p>)*"},
      {"[ sh:inversePath [ sh:zeroOrMorePath ex:p ] ]", "^<http://ex/p>*"},
      {"[ sh:inversePath ( ex:a ex:b ) ]", "^(<http://ex/a>/<http://ex/b>)"},
      {"[ sh:oneOrMorePath ( ex:a ex:b ) ]", "(<http://ex/a>/<http://ex/b>)+"},
      {"[ sh:zeroOrOnePath [ sh:alternativePath ( ex:a ex:b ) ] ]", "(<http://ex/a>|<http://ex/b>)?"},
      {"( ex:a [ sh:inversePath ex:b ] [ sh:zeroOrMorePath ex:c ] )",
       "<http://ex/a>/^<http://ex/b>/<http://ex/c>*"},
      {"( ex:a ( ex:b ex:c ) )", "<http://ex/a>/(<http://ex/b>/<http://ex/c>)"},
      {"[ sh:alternativePath ( ( ex:a ex:b ) [ sh:oneOrMorePath ex:c ] ) ]",
       "((<http://ex/a>/<http://ex/b>)|<http://ex/c>+)"},
      {"[ sh:alternativePath ( ex:a [ sh:alternativePath ( ex:b ex:c ) ] ) ]",
       "(<http://ex/a>|(<http://ex/b>|<http://ex/c>))"},
      // A node that is a list and an inverse path is read as the list, as the lowering reads it.
      {"[ rdf:first ex:a ; rdf:rest ( ex:b ) ; sh:inversePath ex:c ]", "<http://ex/a>/<http://ex/b>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.turtle);
    Loaded loaded = load(c.turtle);
    EXPECT_EQ(sparql_path_text(loaded.doc, loaded.path), c.text);
    expect_round_trip(loaded, c.text);
  }
}

TEST(PathText, ParsesBackAtEveryDepthTheLoweringReads) {
  // The lowering reads 256 levels of path nodes; the deepest text needs as
  // many parentheses as the parser takes.
  for (int depth : {150, 255}) {
    SCOPED_TRACE(depth);
    Loaded loaded = load(nested_alternatives(depth));
    auto text = sparql_path_text(loaded.doc, loaded.path);
    ASSERT_TRUE(text);
    expect_round_trip(loaded, *text);
  }
}

TEST(PathText, HasNoTextForANodeThatIsNoPath) {
  for (const std::string turtle : {"\"p\"", "[ ex:q ex:r ]", "[ sh:alternativePath () ]",
                                   "[ sh:inversePath 1 ]"}) {
    SCOPED_TRACE(turtle);
    Loaded loaded = load(turtle);
    EXPECT_EQ(sparql_path_text(loaded.doc, loaded.path), std::nullopt);
  }
  // A cycle: the lowering refuses it, and so does the writer.
  auto doc = parse::parse_turtle(kPrefixes + "_:a sh:inversePath _:b . _:b sh:zeroOrMorePath _:a .", std::nullopt);
  ASSERT_TRUE(doc.ok());
  const rdf::Term a = (*doc->graph.with_predicate(rdf::Term::iri("http://www.w3.org/ns/shacl#inversePath")).begin()).subject;
  EXPECT_EQ(sparql_path_text(*doc, a), std::nullopt);
  Loaded deeper = load(nested_alternatives(300));
  EXPECT_EQ(sparql_path_text(deeper.doc, deeper.path), std::nullopt);
}

}  // namespace
}  // namespace vezuzo::report
