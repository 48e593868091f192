// sh:path values to algebra paths: every path form, the builders'
// simplifications, failure texts, and hostile nesting and cycles.

#include <gtest/gtest.h>

#include "algebra/render/compact_notation.h"
#include "lowering_fixture.h"
#include "parse/lower/sh_path.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::parse::lower {
namespace {

using testing::load_turtle;

rdf::Term ex(std::string_view local) { return rdf::Term::iri("http://example.org/" + std::string(local)); }

// Folds the result of lower_sh_path into one string so a table row can pin both the text and the
// node kind. The part after " = " is the first three characters of debug_text(), so a star over
// ex:p gives "ex:p* = Sta". The kind matters because the rendered text alone does not show how the
// path was built. A failure becomes "error: " plus its message and never reaches the dereference.
std::string lowered(const ParsedRdf& doc, const rdf::Term& term) {
  auto path = lower_sh_path(doc, term);
  if (!path.ok()) return "error: " + path.error().message;
  return algebra::render_path(*path, algebra::Prefixes{{{"ex", "http://example.org/"}}}) + " = " +
         path->debug_text().substr(0, 3);
}

// One or more has no node of its own and becomes a sequence of p and p*, while zero or one becomes
// p | id. A double inverse cancels out, and a list or alternative with one member collapses to
// that member. The empty list "()" is the IRI rdf:nil, so it lowers as an ordinary predicate. In
// the last row the node has both rdf:first and sh:inversePath, and the list reading wins.
TEST(ShPathLowering, EveryFormAndItsFailures) {
  struct Row {
    const char* path;
    const char* expected;
  } rows[] = {
      {"ex:p", "ex:p = Pre"},
      {"( ex:a ex:b )", "ex:a/ex:b = Seq"},
      {"( ex:a )", "ex:a = Pre"},
      {"[ sh:inversePath ex:p ]", "^ex:p = Inv"},
      {"[ sh:inversePath [ sh:inversePath ex:p ] ]", "ex:p = Pre"},
      {"[ sh:oneOrMorePath ex:p ]", "ex:p/ex:p* = Seq"},
      {"[ sh:zeroOrOnePath ex:p ]", "ex:p | id = Alt"},
      {"[ sh:zeroOrMorePath ex:p ]", "ex:p* = Sta"},
      {"[ sh:alternativePath ( ex:a ex:b ) ]", "ex:a | ex:b = Alt"},
      {"[ sh:alternativePath ( ex:a ) ]", "ex:a = Pre"},
      {"[ sh:alternativePath () ]", " = Alt"},
      {"[ sh:alternativePath ( ex:a 1 ) ]", "error: sh:path value is a literal"},
      {"( ex:a [ ex:q 1 ] ex:b )", "error: unrecognized blank-node path expression"},
      {"\"p\"", "error: sh:path value is a literal"},
      {"()", "rdf:nil = Pre"},
      {"[ ex:q 1 ]", "error: unrecognized blank-node path expression"},
      {"[ rdf:first ex:a ; sh:inversePath ex:b ]", "ex:a = Pre"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // The row text becomes the object of a single triple and is then looked up in the graph again,
    // so blank-node forms arrive as the node that heads their own triples.
    ParsedRdf doc = load_turtle(std::string("ex:s sh:path ") + row.path + " .");
    auto value = doc.graph.object(ex("s"), vocabulary().path);
    EXPECT_EQ(lowered(doc, value), row.expected);
  }
}

TEST(ShPathLowering, CyclesEndWithAFailure) {
  const Vocabulary& v = vocabulary();
  ParsedRdf doc;
  rdf::Term b = rdf::Term::blank("b");
  doc.graph.insert(b, v.inverse_path, b);
  // Following the inverse from b leads back to b, so without cycle detection this would run until
  // the depth limit and report the wrong error.
  EXPECT_EQ(lowered(doc, b), "error: cyclic sh:path expression");
  // A list that contains itself as a member.
  rdf::Term l = rdf::Term::blank("l");
  doc.graph.insert(l, v.rdf_first, l);
  // The list itself ends properly at rdf:nil; the cycle runs only through its member.
  doc.graph.insert(l, v.rdf_rest, v.rdf_nil);
  EXPECT_EQ(lowered(doc, l), "error: cyclic sh:path expression");
  // A shared, acyclic sub-path is fine.
  rdf::Term shared = rdf::Term::blank("shared");
  rdf::Term alt = rdf::Term::blank("alt");
  doc.graph.insert(shared, v.inverse_path, ex("p"));
  doc.graph.insert(alt, v.alternative_path, rdf::Term::blank("m1"));
  doc.graph.insert(rdf::Term::blank("m1"), v.rdf_first, shared);
  doc.graph.insert(rdf::Term::blank("m1"), v.rdf_rest, rdf::Term::blank("m2"));
  doc.graph.insert(rdf::Term::blank("m2"), v.rdf_first, shared);
  // The shared node is met twice, but never while it is still being lowered. A check that
  // remembered finished nodes as well as open ones would call this a cycle. The two equal
  // alternatives both stay.
  EXPECT_EQ(lowered(doc, alt), "^ex:p | ^ex:p = Alt");
}

TEST(ShPathLowering, DeepNestingIsRefusedWithTheLimit) {
  const Vocabulary& v = vocabulary();
  ParsedRdf doc;
  rdf::Term head = rdf::Term::blank("n0");
  // Builds a chain n0 to n99999 in which each node is the inverse of the next and the last one
  // points to ex:p.
  for (int i = 0; i < 100000; ++i) {
    rdf::Term next = i + 1 < 100000 ? rdf::Term::blank("n" + std::to_string(i + 1)) : ex("p");
    doc.graph.insert(rdf::Term::blank("n" + std::to_string(i)), v.inverse_path, next);
  }
  EXPECT_EQ(lowered(doc, head), "error: sh:path nested deeper than 256 levels (max_path_depth)");
  // From n99800 there are 200 inversions left (n99800 to n99999), which is under the default limit
  // of 256 but over the limit of 100 passed below.
  auto shallow = lower_sh_path(doc, rdf::Term::blank("n99800"));
  EXPECT_TRUE(shallow.ok());
  auto limited = lower_sh_path(doc, rdf::Term::blank("n99800"), 100);
  ASSERT_FALSE(limited.ok());
  EXPECT_EQ(limited.error().message, "sh:path nested deeper than 100 levels (max_path_depth)");
}

}  // namespace
}  // namespace vezuzo::parse::lower
