/*
 * Checks how sniff_syntax guesses an RDF syntax from the start of a text, with std::nullopt for
 * "cannot tell". The first test is a table of small texts, in which blank lines and comments are
 * skipped and the first remaining line decides. The others cover the limits around that rule: the
 * size of the window, bytes that are not UTF-8, and XML recognised by its first bytes. The last
 * one calls the N-Triples line check directly.
 */
#include "parse/syntax_sniffer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vezuzo::parse {
namespace {

TEST(SyntaxSniffer, FirstSignificantLineDecides) {
  struct Row {
    std::string name;
    std::string text;
    std::optional<RdfSyntax> expected;
  };
  // The keywords are matched as bare, case-sensitive beginnings: BASEBALL counts as Turtle because
  // it starts with BASE, while lower-case prefix decides nothing.
  const Row rows[] = {
      {"xml declaration", "<?xml version=\"1.0\"?>\n<rdf:RDF/>", RdfSyntax::RdfXml},
      {"rdf root", "<rdf:RDF xmlns:rdf=\"x\">", RdfSyntax::RdfXml},
      {"prefix", "@prefix ex: <http://e/> .", RdfSyntax::Turtle},
      {"base", "@base <http://e/> .", RdfSyntax::Turtle},
      {"sparql prefix", "PREFIX ex: <http://e/>", RdfSyntax::Turtle},
      {"no word boundary", "BASEBALL", RdfSyntax::Turtle},
      {"lower-case prefix", "prefix ex: <http://e/>", std::nullopt},
      {"ntriples", "<http://e/s> <http://e/p> <http://e/o> .", RdfSyntax::NTriples},
      {"tab separated", "<http://e/s>\t<http://e/p>\t<http://e/o> .", std::nullopt},
      {"literal object", "<http://e/s> <http://e/p> \"o\" .", RdfSyntax::NTriples},
      {"prefixed name", "ex:s ex:p ex:o .", std::nullopt},
      {"blank lines, indentation and comments",
       "\n\r\n   # a comment\n\t#another\n  \xE2\x80\x83@prefix ex: <http://e/> .", RdfSyntax::Turtle},
      {"other White_Space", "\v\xC2\x85\xE3\x80\x80<http://e/s> <http://e/p> <http://e/o> .", RdfSyntax::NTriples},
      {"zero-width space is not white space", "\xE2\x80\x8B@prefix ex: <http://e/> .", std::nullopt},
      {"only comments", "# one\n\n   # two\n", std::nullopt},
      {"empty", "", std::nullopt},
      {"crlf line ends", "# c\r\n@base <http://e/> .\r\n", RdfSyntax::Turtle},
      {"bare carriage return does not end a line", "# c\r@prefix ex: <http://e/> .", std::nullopt},
      {"later lines do not count", "ex:s ex:p ex:o .\n@prefix ex: <http://e/> .", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(sniff_syntax(row.text), row.expected);
  }
}

TEST(SyntaxSniffer, LooksOnlyAtTheFirst4096Bytes) {
  // Newlines alone fill the window exactly, so the directive after them is out of sight. With ten
  // fewer, the last ten bytes of the window hold "@prefix ex", which is enough to decide.
  std::string padding(kSniffWindowBytes, '\n');
  EXPECT_EQ(sniff_syntax(padding + "@prefix ex: <http://e/> ."), std::nullopt);
  EXPECT_EQ(sniff_syntax(padding.substr(10) + "@prefix ex: <http://e/> ."), RdfSyntax::Turtle);
}

TEST(SyntaxSniffer, WindowThatIsNotUtf8SniffsNothing) {
  std::string head = "@prefix ex: <http://e/> .\n# ";
  // The window ends inside "é" (two bytes), so it is not valid UTF-8.
  std::string cut = head + std::string(kSniffWindowBytes - head.size() - 1, 'x') + "\xC3\xA9 more";
  EXPECT_EQ(sniff_syntax(cut), std::nullopt);
  // One x fewer lets both bytes fit, and the window ends right after them; what follows has no
  // influence.
  std::string whole = head + std::string(kSniffWindowBytes - head.size() - 2, 'x') + "\xC3\xA9 more";
  EXPECT_EQ(sniff_syntax(whole), RdfSyntax::Turtle);
  EXPECT_EQ(sniff_syntax("@prefix ex: <http://e/\xFF> ."), std::nullopt);
}

TEST(SyntaxSniffer, XmlInOtherEncodingsIsRdfXml) {
  // The first document contains a byte that is not valid UTF-8, so XML must be recognised before
  // the UTF-8 check can reject the window. The samples with NUL bytes pass their length, since a
  // plain C string would end at the first NUL.
  const std::string documents[] = {
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<rdf:RDF>caf\xE9</rdf:RDF>",
      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<rdf:RDF/>",
      std::string("\xFF\xFE<\0r\0", 6),
      std::string("\xFE\xFF\0<\0r", 6),
      std::string("<\0?\0x\0m\0l\0", 10),
      std::string("\0<\0?\0x\0m\0l", 10),
  };
  for (const std::string& text : documents) {
    SCOPED_TRACE(text);
    EXPECT_EQ(sniff_syntax(text), RdfSyntax::RdfXml);
  }
  // Past its first bytes, UTF-16 decides nothing.
  EXPECT_EQ(sniff_syntax(std::string("\n\xFF\xFE<\0", 5)), std::nullopt);
}

TEST(SyntaxSniffer, NTriplesLineNeedsIriSpaceIri) {
  EXPECT_TRUE(sniff_ntriples_line("<a> <b> <c> ."));
  // Neither side is a complete IRI here, so the check looks for "> <" with a single space and does
  // not validate the line.
  EXPECT_TRUE(sniff_ntriples_line("x> <y"));
  EXPECT_FALSE(sniff_ntriples_line("<a>  <b>"));
  EXPECT_FALSE(sniff_ntriples_line("<a>\t<b>"));
}

}  // namespace
}  // namespace vezuzo::parse
