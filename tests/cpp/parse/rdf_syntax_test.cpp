/*
 * Checks the fixed facts about the syntaxes: their numbers and display names, and the lookups from
 * a file extension and from a media type. Both lookups give no value for something they do not
 * know, which leaves the choice to the caller. The media type lookup is the stricter one to
 * change, since a parameter can turn a known type into no answer.
 */
#include "parse/rdf_syntax.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vezuzo::parse {
namespace {

// Pins the numeric value of each enumerator, so reordering the enum or inserting a syntax in the
// middle fails here.
TEST(RdfSyntax, NumbersAndDisplayNamesAreStable) {
  struct Row {
    RdfSyntax syntax;
    int number;
    std::string name;
  };
  for (const Row& row : {Row{RdfSyntax::Turtle, 0, "Turtle"}, Row{RdfSyntax::NTriples, 1, "NTriples"},
                         Row{RdfSyntax::RdfXml, 2, "RdfXml"}, Row{RdfSyntax::NQuads, 3, "NQuads"},
                         Row{RdfSyntax::TriG, 4, "TriG"}, Row{RdfSyntax::N3, 5, "N3"}}) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(static_cast<int>(row.syntax), row.number);
    EXPECT_EQ(display_name(row.syntax), row.name);
  }
}

TEST(RdfSyntax, ExtensionsAreComparedWithoutCase) {
  struct Row {
    std::string extension;
    std::optional<RdfSyntax> expected;
  };
  // Only case is ignored. White space is not trimmed, so "ttl " is unknown, and so is an empty
  // extension.
  for (const Row& row : {Row{"ttl", RdfSyntax::Turtle}, Row{"TTL", RdfSyntax::Turtle},
                         Row{"nt", RdfSyntax::NTriples}, Row{"txt", RdfSyntax::NTriples},
                         Row{"rdf", RdfSyntax::RdfXml}, Row{"Xml", RdfSyntax::RdfXml}, Row{"nq", RdfSyntax::NQuads},
                         Row{"trig", RdfSyntax::TriG}, Row{"N3", RdfSyntax::N3}, Row{"json", std::nullopt},
                         Row{"jsonld", std::nullopt}, Row{"", std::nullopt}, Row{"ttl ", std::nullopt}}) {
    SCOPED_TRACE(row.extension);
    EXPECT_EQ(input_format_from_extension(row.extension), row.expected);
  }
}

TEST(RdfSyntax, MediaTypesWithParameters) {
  struct Row {
    std::string media_type;
    std::optional<RdfSyntax> expected;
  };
  // White space is trimmed around the type, the subtype and each parameter's name and value, but
  // not removed inside a word. Each parameter must contain "=", or the whole media type is
  // refused. A charset must be UTF-8 or ASCII; other parameters, such as q=0.9, are ignored. In
  // one row the literal is split before "charset" because the letter c is a hex digit and would be
  // read as part of the escape in front of it.
  const Row rows[] = {
      {"text/turtle", RdfSyntax::Turtle},
      {" Text / Turtle ", RdfSyntax::Turtle},
      {"application/x-turtle", RdfSyntax::Turtle},
      {"application/n-triples", RdfSyntax::NTriples},
      {"application/ntriples", RdfSyntax::NTriples},
      {"text/plain", RdfSyntax::NTriples},
      {"application/rdf+xml", RdfSyntax::RdfXml},
      {"text/xml", RdfSyntax::RdfXml},
      {"application/n-quads", RdfSyntax::NQuads},
      {"application/nquads", RdfSyntax::NQuads},
      {"application/trig", RdfSyntax::TriG},
      {"text/n3", RdfSyntax::N3},
      {"application/ld+json", std::nullopt},
      {"application/activity+json", std::nullopt},
      {"image/turtle", std::nullopt},
      {"turtle", std::nullopt},
      {"text/turtle; charset=UTF-8", RdfSyntax::Turtle},
      {"text/turtle;charset = utf8", RdfSyntax::Turtle},
      {"text/turtle; charset=ascii; q=0.9", RdfSyntax::Turtle},
      {"text/turtle; charset=latin1", std::nullopt},
      {"text/turtle; Charset=latin1", RdfSyntax::Turtle},  // only "charset" is looked at
      {"text/turtle; q", std::nullopt},
      // An empty parameter has no "=" either, wherever it stands.
      {"text/turtle;", std::nullopt},
      {"text/turtle; charset=utf-8;", std::nullopt},
      {"text/turtle;;charset=utf-8", std::nullopt},
      // White space is Unicode White_Space, not only ASCII.
      {"\v text/turtle", RdfSyntax::Turtle},
      {"\xC2\xA0text\xE3\x80\x80/\xE2\x80\x83turtle\xC2\x85", RdfSyntax::Turtle},
      {"text/turtle; charset=\xE2\x80\xA8utf-8\xC2\xA0", RdfSyntax::Turtle},
      {"text/turtle; \xE2\x80\x89" "charset\xE2\x80\x89=latin1", std::nullopt},
      {"text/tur\xC2\xA0tle", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.media_type);
    EXPECT_EQ(input_format_from_media_type(row.media_type), row.expected);
  }
}

}  // namespace
}  // namespace vezuzo::parse
