/*
 * Exercises read_rdfxml on documents built in memory and checks the quads it hands to a sink, or
 * the error it returns. The usual path is a table of rows: a helper such as document() wraps a
 * body in an rdf:RDF element, read() runs the reader into a fresh CollectingSink, and the quads
 * come back as text lines compared with the row's in order. Other helpers re-encode a document,
 * declare entities in it or repeat markup to reach a limit. Tests that need the quads themselves,
 * default options or a sink of their own call read_rdfxml directly. Several tests also capture
 * stderr, because the reader must report a problem through its result and print nothing.
 */
#include "rdf/read/rdfxml_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "rdf/read/collecting_sink.h"

namespace vezuzo::rdf {
namespace {

using testing::CollectingSink;

// The rows below expect blank nodes numbered from _:b0 in order of first appearance in the quads.
// The reader makes fresh blank nodes for each document, so it is this renumbering that lets a row
// compare exact strings.
std::vector<std::string> render(const std::vector<Quad>& quads) { return testing::render_quads(quads); }

std::string document(const std::string& body, const std::string& attributes = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:ex=\"http://e/\"" +
         attributes + ">\n" + body + "\n</rdf:RDF>\n";
}

// Passing std::nullopt reads the document with no base IRI. When the reader fails, its error is
// the result and any quads that had already reached the sink are dropped with it, so a test that
// cares about those must call read_rdfxml itself.
base::Result<std::vector<std::string>> read(const std::string& text, std::optional<std::string> base = "http://e/doc") {
  CollectingSink sink;
  VZ_TRY(read_rdfxml(text, ReadOptions{base, false}, sink));
  return render(sink.quads);
}

using Lines = std::vector<std::string>;

// The expected lines are in the order the reader emits them, and that order is part of the check.
// A nested node's own statements come before the one that links to it: for an ex:C inside ex:q,
// the type line of _:b1 precedes the ex:q line that points to _:b1.
TEST(RdfXmlReader, ReadsTermsOfEveryKind) {
  struct Row {
    std::string name;
    std::string text;
    Lines expected;
  };
  const std::string rdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
  const Row rows[] = {
      {"literals",
       document("<rdf:Description rdf:about=\"http://e/s\"><ex:p xml:lang=\"en-GB\">hi</ex:p>"
                "<ex:q rdf:datatype=\"http://e/t\">7</ex:q><ex:r>plain</ex:r></rdf:Description>"),
       {"<http://e/s> <http://e/p> \"hi\"@en-GB", "<http://e/s> <http://e/q> \"7\"^^<http://e/t>",
        "<http://e/s> <http://e/r> \"plain\""}},
      {"relative IRIs use the base, then xml:base",
       document("<rdf:Description rdf:about=\"s\"><ex:p rdf:resource=\"#o\"/></rdf:Description>"
                "<rdf:Description xml:base=\"http://other/dir/\" rdf:ID=\"x\"><ex:p rdf:resource=\"../o\"/>"
                "</rdf:Description>"),
       {"<http://e/s> <http://e/p> <http://e/doc#o>", "<http://other/dir/#x> <http://e/p> <http://other/o>"}},
      {"node ids name one blank node",
       document("<rdf:Description rdf:nodeID=\"n\"><ex:p rdf:nodeID=\"n\"/><ex:q><ex:C/></ex:q></rdf:Description>"),
       {"_:b0 <http://e/p> _:b0", "_:b1 <" + rdf + "type> <http://e/C>", "_:b0 <http://e/q> _:b1"}},
      {"collections",
       document("<rdf:Description rdf:about=\"http://e/s\"><ex:p rdf:parseType=\"Collection\">"
                "<rdf:Description rdf:about=\"http://e/a\"/></ex:p></rdf:Description>"),
       {"_:b0 <" + rdf + "first> <http://e/a>", "_:b0 <" + rdf + "rest> <" + rdf + "nil>",
        "<http://e/s> <http://e/p> _:b0"}},
      {"languages of property attributes",
       document("<rdf:Description rdf:about=\"http://e/s\" xml:lang=\"fr\" ex:p=\"chat\"\n ex:q=\"x\"/>\n"
                "<rdf:Description rdf:about=\"http://e/t\" ex:p=\"chat\"/>"),
       {"<http://e/s> <http://e/p> \"chat\"@fr", "<http://e/s> <http://e/q> \"x\"@fr",
        "<http://e/t> <http://e/p> \"chat\""}},
      {"languages keep their letter case",
       document("<rdf:Description rdf:about=\"http://e/s\" xml:lang=\"de-AT\" ex:p=\"x\">"
                "<ex:q>y</ex:q><ex:r xml:lang=\"sr-Latn-RS\">z</ex:r></rdf:Description>"),
       {"<http://e/s> <http://e/p> \"x\"@de-AT", "<http://e/s> <http://e/q> \"y\"@de-AT",
        "<http://e/s> <http://e/r> \"z\"@sr-Latn-RS"}},
      {"language of a property attribute on a one-line document",
       "<rdf:RDF xmlns:rdf=\"" + rdf + "\" xmlns:ex=\"http://e/\" xml:lang=\"de\"><rdf:Description "
       "rdf:about=\"http://e/s\" ex:p=\"x\"/></rdf:RDF>",
       {"<http://e/s> <http://e/p> \"x\"@de"}},
      {"XML literals",
       document("<rdf:Description rdf:about=\"http://e/s\"><ex:p rdf:parseType=\"Literal\"><b>x</b></ex:p>"
                "</rdf:Description>"),
       {"<http://e/s> <http://e/p> \"<b>x</b>\"^^<" + rdf + "XMLLiteral>"}},
      {"an empty rdf:RDF", document(""), {}},
      {"a node element as the root",
       "<ex:C xmlns:ex=\"http://e/\" xmlns:rdf=\"" + rdf + "\" rdf:about=\"http://e/s\"/>",
       {"<http://e/s> <" + rdf + "type> <http://e/C>"}},
  };
  // ASSERT_TRUE leaves the whole test at the first row that fails to read, which keeps the next
  // line from dereferencing a result without a value. The streamed error message is evaluated only
  // when the assertion fails, so asking for error() there does no harm on success.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    base::Result<Lines> lines = read(row.text);
    ASSERT_TRUE(lines.ok()) << lines.error().message;
    EXPECT_EQ(*lines, row.expected);
  }
}

// The document with a line break between any two tags that meet, where
// white space means nothing in the rows below.
std::string spread(std::string text) {
  // The break goes between the two characters found, and the search resumes at the "<" that now
  // follows it. In "<a><b>" the match is at 2, the text becomes "<a>\n<b>" and the next search
  // starts at 4.
  for (std::size_t at = text.find("><"); at != std::string::npos; at = text.find("><", at + 2)) {
    text.insert(at + 1, "\n");
  }
  return text;
}

// raptor leaves the language off a property attribute's literal; each literal
// gets the language of the element that carries it, whatever the layout.
TEST(RdfXmlReader, LanguagesOfPropertyAttributesComeFromTheirElement) {
  struct Row {
    std::string name;
    std::string body;
    Lines expected;
    // Goes into the rdf:RDF start tag through document(), so a value must begin with a space.
    std::string root_attributes = "";
    // False for the row with XML literal content: there a line break between tags would become
    // part of the literal and change the expected text.
    bool white_space_between_tags = true;  // means nothing
  };
  // The rows repeat one property and value under different languages, so a language taken from a
  // neighbouring element shows up in the compared lines. An empty xml:lang ends the inherited
  // language and leaves a literal with no tag at all; in the nested row this reaches e/c through
  // e/b, while e/d, outside that element, still gets "en".
  const Row rows[] = {
      {"a plain and a French attribute on one line",
       "<rdf:Description rdf:about=\"http://e/a\" ex:label=\"Paris\"/>"
       "<rdf:Description rdf:about=\"http://e/b\" xml:lang=\"fr\" ex:label=\"Paris\"/>",
       {"<http://e/a> <http://e/label> \"Paris\"", "<http://e/b> <http://e/label> \"Paris\"@fr"}},
      {"a property element before a property attribute",
       "<rdf:Description rdf:about=\"http://e/a\"><ex:v>x</ex:v></rdf:Description>"
       "<rdf:Description rdf:about=\"http://e/b\" xml:lang=\"de\" ex:v=\"x\"/>",
       {"<http://e/a> <http://e/v> \"x\"", "<http://e/b> <http://e/v> \"x\"@de"}},
      {"the same attribute in two languages",
       "<rdf:Description rdf:about=\"http://e/a\" xml:lang=\"de\" ex:v=\"x\"/>"
       "<rdf:Description rdf:about=\"http://e/b\" xml:lang=\"fr\" ex:v=\"x\"/>",
       {"<http://e/a> <http://e/v> \"x\"@de", "<http://e/b> <http://e/v> \"x\"@fr"}},
      {"nested node elements, the inner one resetting the language",
       "<rdf:Description rdf:about=\"http://e/a\" xml:lang=\"en\" ex:v=\"x\"><ex:p>"
       "<rdf:Description rdf:about=\"http://e/b\" xml:lang=\"\" ex:v=\"x\"><ex:q>"
       "<rdf:Description rdf:about=\"http://e/c\" ex:v=\"x\"/></ex:q></rdf:Description></ex:p>"
       "<ex:r><rdf:Description rdf:about=\"http://e/d\" ex:v=\"x\"/></ex:r></rdf:Description>",
       {"<http://e/a> <http://e/v> \"x\"@en", "<http://e/b> <http://e/v> \"x\"", "<http://e/c> <http://e/v> \"x\"",
        "<http://e/b> <http://e/q> <http://e/c>", "<http://e/a> <http://e/p> <http://e/b>",
        "<http://e/d> <http://e/v> \"x\"@en", "<http://e/a> <http://e/r> <http://e/d>"}},
      {"the language inherited from rdf:RDF, then reset",
       "<rdf:Description rdf:about=\"http://e/a\" ex:v=\"x\"/>"
       "<rdf:Description rdf:about=\"http://e/b\" xml:lang=\"\" ex:v=\"x\"/>"
       "<ex:C rdf:about=\"http://e/c\" ex:v=\"x\"/>",
       {"<http://e/a> <http://e/v> \"x\"@it", "<http://e/b> <http://e/v> \"x\"",
        "<http://e/c> <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <http://e/C>",
        "<http://e/c> <http://e/v> \"x\"@it"},
       " xml:lang=\"it\""},
      {"attributes of property elements with rdf:resource, rdf:nodeID or nothing",
       "<rdf:Description rdf:about=\"http://e/a\" xml:lang=\"fr\"><ex:p rdf:resource=\"http://e/r\" ex:v=\"x\"/>"
       "<ex:p rdf:nodeID=\"n\" ex:v=\"x\" xml:lang=\"de\"/><ex:p ex:v=\"x\" xml:lang=\"\"/><ex:v>x</ex:v>"
       "</rdf:Description>",
       {"<http://e/r> <http://e/v> \"x\"@fr", "<http://e/a> <http://e/p> <http://e/r>", "_:b0 <http://e/v> \"x\"@de",
        "<http://e/a> <http://e/p> _:b0", "_:b1 <http://e/v> \"x\"", "<http://e/a> <http://e/p> _:b1",
        "<http://e/a> <http://e/v> \"x\"@fr"}},
      {"inside rdf:parseType Resource and Collection",
       "<rdf:Description rdf:about=\"http://e/a\" xml:lang=\"\"><ex:p rdf:parseType=\"Resource\" xml:lang=\"fr\">"
       "<ex:v>x</ex:v><ex:q rdf:resource=\"http://e/r\" ex:v=\"x\"/></ex:p>"
       "<ex:l rdf:parseType=\"Collection\"><rdf:Description rdf:about=\"http://e/m\" ex:v=\"x\" xml:lang=\"de\"/>"
       "</ex:l><ex:v>x</ex:v></rdf:Description>",
       {"_:b0 <http://e/v> \"x\"@fr", "<http://e/r> <http://e/v> \"x\"@fr", "_:b0 <http://e/q> <http://e/r>",
        "<http://e/a> <http://e/p> _:b0", "_:b1 <http://www.w3.org/1999/02/22-rdf-syntax-ns#first> <http://e/m>",
        "<http://e/m> <http://e/v> \"x\"@de",
        "_:b1 <http://www.w3.org/1999/02/22-rdf-syntax-ns#rest> <http://www.w3.org/1999/02/22-rdf-syntax-ns#nil>",
        "<http://e/a> <http://e/l> _:b1", "<http://e/a> <http://e/v> \"x\""}},
      {"attributes of XML literal content are not properties",
       "<rdf:Description rdf:about=\"http://e/a\"><ex:p rdf:parseType=\"Literal\"><b ex:v=\"x\">t</b></ex:p>"
       "<ex:v xml:lang=\"\">x</ex:v></rdf:Description>",
       {"<http://e/a> <http://e/p> \"<b xmlns:ex=\\\"http://e/\\\" ex:v=\\\"x\\\">t</b>\"^^"
        "<http://www.w3.org/1999/02/22-rdf-syntax-ns#XMLLiteral>",
        "<http://e/a> <http://e/v> \"x\""},
       " xml:lang=\"it\"",
       false},
  };
  // The search resumes after the inserted text, not inside it. When "\n" is replaced by "\r\n",
  // starting again at the same place would find the new "\n" and never end: "a\nb" matches at 1,
  // becomes "a\r\nb", and the next search starts at 3.
  auto replaced = [](std::string text, char from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, 1, to);
    }
    return text;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Spreading is applied to the body alone, before document() adds its own line breaks. The
    // later replacements work on the whole text, so the one-line form also folds the XML
    // declaration and the rdf:RDF tags onto that line.
    std::string laid_out = document(row.white_space_between_tags ? spread(row.body) : row.body, row.root_attributes);
    // As written, a tag a line, on one line, and with CR LF line ends.
    for (const std::string& text : {document(row.body, row.root_attributes), laid_out, replaced(laid_out, '\n', " "),
                                    replaced(laid_out, '\n', "\r\n")}) {
      base::Result<Lines> lines = read(text);
      ASSERT_TRUE(lines.ok()) << lines.error().message;
      // The trace names only the row, and four layouts share it, so the text itself is printed to
      // tell which one failed.
      EXPECT_EQ(*lines, row.expected) << text;
    }
  }
}

// The parser is fed pieces of 1 MB: tags cut by a piece's end, at places
// the padding moves, keep their literals' languages, on one line or many.
TEST(RdfXmlReader, LanguagesOfPropertyAttributesAcrossPieces) {
  // This filler brings an element to about 292 bytes. With 3600 of them the document is some 1.05
  // million bytes, only slightly more than 1 MB, so a shorter filler or a smaller count would
  // leave no piece boundary to test.
  const std::string text(200, 't');
  for (std::string_view separator : {"", "\n"}) {
    // Each step moves everything after the leading comment by 90 bytes, less than the length of
    // one element, so the boundary falls at a different place in the markup each time. The comment
    // itself yields no statement and leaves the count unchanged.
    for (std::size_t padding : {0, 90, 180}) {
      std::string body = "<!--" + std::string(padding, ' ') + "-->";
      const std::size_t count = 3600;
      for (std::size_t i = 0; i < count; ++i) {
        // The language cycles with i: "de" set on the element, then nothing, so "fr" is inherited
        // from rdf:RDF, then an empty xml:lang that clears it. Every element therefore differs in
        // language from both its neighbours, and a shift by one element is noticed.
        body += "<rdf:Description rdf:about=\"http://e/s" + std::to_string(i) + "\"" +
                (i % 3 == 0 ? " xml:lang=\"de\"" : i % 3 == 1 ? "" : " xml:lang=\"\"") + " ex:v=\"x\"><ex:w>" +
                text + "</ex:w></rdf:Description>";
        body += separator;
      }
      std::string document_text = document(body, " xml:lang=\"fr\"");
      // Guards the premise of the test: a document that fits in one piece would pass without a
      // boundary ever being crossed.
      ASSERT_GT(document_text.size(), 1u << 20);
      CollectingSink sink;
      base::Status status = read_rdfxml(document_text, ReadOptions{}, sink);
      ASSERT_TRUE(status.ok()) << status.error().message;
      // Each element gives two quads, one for the ex:v attribute and one for ex:w. The exact count
      // must hold before the loop, which finds the element from the quad's position.
      ASSERT_EQ(sink.quads.size(), 2 * count);
      // Mismatches are counted and reported once, since an expectation on each of the 7200 quads
      // could flood the log.
      std::size_t wrong = 0;
      for (std::size_t q = 0; q < sink.quads.size(); ++q) {
        // The attribute's literal, then the property element's.
        std::size_t i = q / 2;
        // Both quads of an element carry the same language. Quad 7 belongs to element 3, and 3 % 3
        // is 0, so "de" is expected; quad 8 belongs to element 4, which inherits "fr".
        std::string_view expected = i % 3 == 0 ? "de" : i % 3 == 1 ? "fr" : "";
        if (sink.quads[q].object.language() != expected) ++wrong;
      }
      EXPECT_EQ(wrong, 0u) << "separator '" << separator << "', padding " << padding;
    }
  }
}

// raptor drops the query of an xml:base; every relative reference is
// resolved as RFC 3986 says, against the caller's base or an xml:base.
TEST(RdfXmlReader, RelativeReferencesKeepTheQueryOfTheirBase) {
  struct Row {
    std::string name;
    std::string text;
    std::optional<std::string> base;
    Lines expected;
  };
  // Covers the forms of reference that treat the query differently. A lone fragment, an rdf:ID and
  // the empty reference keep "?v=1", "?w=2" replaces it, and "x" replaces the last path segment
  // and loses the query.
  const std::string refs =
      "<rdf:Description rdf:about=\"#book\"><ex:p rdf:resource=\"\"/><ex:q rdf:resource=\"?w=2\"/>"
      "<ex:r rdf:resource=\"x\"/><ex:d rdf:datatype=\"#t\">1</ex:d></rdf:Description>"
      "<rdf:Description rdf:ID=\"ed2\" ex:v=\"1\"/>";
  // Shared by the first two rows: a base given by xml:base and the same base given by the caller
  // must resolve alike.
  const Lines resolved = {"<http://ex/doc?v=1#book> <http://e/p> <http://ex/doc?v=1>",
                          "<http://ex/doc?v=1#book> <http://e/q> <http://ex/doc?w=2>",
                          "<http://ex/doc?v=1#book> <http://e/r> <http://ex/x>",
                          "<http://ex/doc?v=1#book> <http://e/d> \"1\"^^<http://ex/doc?v=1#t>",
                          "<http://ex/doc?v=1#ed2> <http://e/v> \"1\""};
  const Row rows[] = {
      {"xml:base on rdf:RDF", document(refs, " xml:base=\"http://ex/doc?v=1\""), "http://e/doc", resolved},
      {"the caller's base", document(refs), "http://ex/doc?v=1", resolved},
      {"xml:base on the elements, with a fragment",
       document("<rdf:Description xml:base=\"http://ex/doc?v=1#top\" rdf:about=\"#book\">"
                "<ex:p xml:base=\"http://ex/doc?v=1\" rdf:resource=\"\"/></rdf:Description>"),
       "http://e/doc", {"<http://ex/doc?v=1#book> <http://e/p> <http://ex/doc?v=1>"}},
      {"inner xml:base relative to the outer one",
       document("<rdf:Description rdf:about=\"\"><ex:p xml:base=\"?z\" rdf:resource=\"#f\"/>"
                "<ex:q xml:base=\"#g\" rdf:resource=\"\"/><ex:r xml:base=\"sub/?s\" rdf:resource=\"\"/></rdf:Description>",
                " xml:base=\"http://ex/doc?v=1\""),
       std::nullopt,
       {"<http://ex/doc?v=1> <http://e/p> <http://ex/doc?z#f>", "<http://ex/doc?v=1> <http://e/q> <http://ex/doc?v=1>",
        "<http://ex/doc?v=1> <http://e/r> <http://ex/sub/?s>"}},
      {"an xml:base with no path",
       document("<rdf:Description rdf:about=\"\"><ex:p rdf:resource=\"#a\"/><ex:q rdf:resource=\"b\"/></rdf:Description>",
                " xml:base=\"http://ex\""),
       std::nullopt, {"<http://ex> <http://e/p> <http://ex#a>", "<http://ex> <http://e/q> <http://ex/b>"}},
      {"an xml:base written with references",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE rdf:RDF [ <!ENTITY b \"http://ex/d?a=1\"> ]>\n" +
           document("<rdf:Description xml:base=\"&b;&amp;b=&#50;\" rdf:about=\"\"/>"
                    "<rdf:Description xml:base=\"&b;\" rdf:about=\"#x\" ex:p=\"1\"/>")
               .substr(std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n").size()),
       std::nullopt, {"<http://ex/d?a=1#x> <http://e/p> \"1\""}},
      {"an IRI written as raptor would have misread a relative one",
       document("<rdf:Description rdf:about=\"\"><ex:p rdf:resource=\"http://ex/doc\"/>"
                "<ex:q rdf:resource=\"http://ex/doc#a\"/><ex:r rdf:resource=\"#a\"/></rdf:Description>",
                " xml:base=\"http://ex/doc?v=1\""),
       std::nullopt,
       {"<http://ex/doc?v=1> <http://e/p> <http://ex/doc>", "<http://ex/doc?v=1> <http://e/q> <http://ex/doc#a>",
        "<http://ex/doc?v=1> <http://e/r> <http://ex/doc?v=1#a>"}},
      {"one rdf:ID under bases that differ by their query",
       document("<rdf:Description xml:base=\"http://ex/d?1\" rdf:ID=\"a\" ex:p=\"1\"/>"
                "<rdf:Description xml:base=\"http://ex/d?2\" rdf:ID=\"a\" ex:p=\"2\"/>"),
       std::nullopt, {"<http://ex/d?1#a> <http://e/p> \"1\"", "<http://ex/d?2#a> <http://e/p> \"2\""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The row's base is always passed, std::nullopt included; otherwise read() would fall back to
    // its own default and hide whether the xml:base alone is enough.
    base::Result<Lines> lines = read(row.text, row.base);
    ASSERT_TRUE(lines.ok()) << lines.error().message;
    EXPECT_EQ(*lines, row.expected);
  }
}

TEST(RdfXmlReader, ErrorsAreReturnedNotPrinted) {
  struct Row {
    std::string name;
    std::string text;
    std::optional<std::string> base;
    // Looked for anywhere in the message, so a row pins only the part it cares about, often the
    // line number.
    std::string fragment;
  };
  const Row rows[] = {
      {"broken XML", document("<rdf:Description rdf:about=\"http://e/s\">\n<ex:p>x</ex:q>"), "http://e/",
       "line 4"},
      {"broken XML with a language in scope",
       document("<rdf:Description rdf:about=\"http://e/s\" xml:lang=\"en\" ex:a=\"b\">\n<ex:p>x</ex:q>"), "http://e/",
       "line 4"},
      {"relative IRI without a base", document("<rdf:Description rdf:about=\"s\"><ex:p>x</ex:p></rdf:Description>"),
       std::nullopt,
       "relative IRI with no base IRI"},
      {"aboutEach drops statements", document("<rdf:Description rdf:aboutEach=\"#bag\"><ex:p>x</ex:p></rdf:Description>"),
       "http://e/", "aboutEach"},
      // Content raptor drops as not RDF/XML, with a warning only.
      {"an HTML page", "<!DOCTYPE html>\n<html>\n<body><p>x</p></body>\n</html>\n", "http://e/",
       "line 2: Using node element 'html' without a namespace is forbidden"},
      {"XML without namespaces", "<?xml version=\"1.0\"?>\n<catalog><book>x</book></catalog>\n", "http://e/",
       "line 2: Using node element 'catalog' without a namespace"},
      {"rdf:RDF inside an element without a namespace",
       "<wrapper>\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:ex=\"http://e/\">"
       "<ex:C rdf:about=\"http://e/s\"/></rdf:RDF>\n</wrapper>\n",
       "http://e/", "line 1: Using node element 'wrapper'"},
      {"broken XML after tags the reader put on lines of their own",
       document("<rdf:Description rdf:about=\"http://e/a\" xml:lang=\"en\" ex:v=\"x\"/>"
                "<rdf:Description rdf:about=\"http://e/b\" ex:v=\"x\"/><rdf:Description rdf:about=\"http://e/c\" "
                "xml:lang=\"en\" ex:v=\"x\"/>\n<ex:p>x</ex:q>"),
       "http://e/", "line 4"},
      {"the same duplicated rdf:ID under an xml:base with a query",
       document("<rdf:Description xml:base=\"http://ex/d?1\" rdf:ID=\"a\" ex:p=\"1\"/>\n"
                "<rdf:Description rdf:about=\"http://e/s\" xml:lang=\"en\" ex:v=\"x\"/>"
                "<rdf:Description xml:base=\"http://ex/d?1\" rdf:ID=\"a\" ex:p=\"2\"/>"),
       "http://e/", "line 4: Duplicated rdf:ID value 'a'"},
      {"an rdf:ID repeated under an xml:base naming the document's base",
       document("<rdf:Description rdf:ID=\"a\" ex:p=\"1\"/>\n<rdf:Description xml:base=\"http://e/\" rdf:ID=\"a\" "
                "ex:p=\"2\"/>"),
       "http://e/", "line 4: Duplicated rdf:ID value 'a'"},
      {"a relative xml:base without a base",
       document("<rdf:Description xml:base=\"d?v=1\" rdf:about=\"\" ex:p=\"1\"/>"), std::nullopt,
       "relative IRI with no base IRI"},
      {"language tag that is not BCP 47",
       document("<rdf:Description rdf:about=\"http://e/s\"><ex:p xml:lang=\"en GB\">x</ex:p></rdf:Description>"),
       "http://e/", "invalid language tag \"en GB\""},
      {"language tag of a property attribute that is not BCP 47",
       document("<rdf:Description rdf:about=\"http://e/s\" xml:lang=\"en GB\" ex:p=\"x\"/>"), "http://e/",
       "line 3: invalid language tag \"en GB\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ::testing::internal::CaptureStderr();
    base::Result<Lines> lines = read(row.text, row.base);
    // The capture has to end before any ASSERT can return from the test. GoogleTest allows one
    // stderr capture at a time, and a capture left open would abort the next one started.
    std::string printed = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(lines.ok());
    EXPECT_NE(lines.error().message.find(row.fragment), std::string::npos) << lines.error().message;
    EXPECT_EQ(printed, "");
  }
}

// The document, UTF-8 text, in UTF-16 code units of either order.
std::string utf16(std::string_view text, bool big_endian, bool mark) {
  std::string out;
  // Appends one 16-bit unit as two bytes, the high byte first for big-endian. U+20AC comes out as
  // 20 AC, or as AC 20 in little-endian order.
  auto unit = [&](std::uint32_t u) {
    char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  };
  // The mark goes through the same lambda as the text, so its bytes follow the chosen order: FE FF
  // for big-endian, FF FE for little-endian.
  if (mark) unit(0xFEFF);
  // The loop header has no step: the decoder's reported length moves the position forward, so that
  // length must never be zero for the text passed in.
  for (std::size_t at = 0; at < text.size();) {
    base::DecodedChar c = base::decode_utf8(text.substr(at));
    at += c.length;
    if (c.code_point < 0x10000) {
      unit(c.code_point);
    } else {
      // Code points past 0xFFFF become a surrogate pair. For U+1D11E the offset is 0xD11E; its
      // upper bits give 0x34 and its low ten bits 0x11E, so the units are D834 and DD1E.
      unit(0xD800 + ((c.code_point - 0x10000) >> 10));
      unit(0xDC00 + ((c.code_point - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// One triple whose object is `text`, written after an XML declaration.
std::string literal_document(const std::string& declaration, const std::string& text) {
  return declaration + "\n<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:ex=\"http://e/\">\n"
                       "<rdf:Description rdf:about=\"http://e/s\"><ex:p>" +
         text + "</ex:p></rdf:Description>\n</rdf:RDF>\n";
}

std::string declaring(const std::string& encoding) {
  return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>";
}

TEST(RdfXmlReader, ReadsTheEncodingsXmlNames) {
  struct Row {
    std::string name;
    std::string bytes;
    std::string text;  // the literal, in UTF-8
  };
  const std::string plain = "<?xml version=\"1.0\"?>";
  // Holds characters of two, three and four bytes in UTF-8. The last one lies beyond 0xFFFF and so
  // forces a surrogate pair in the UTF-16 rows.
  const std::string sample = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E";  // "café € 𝄞"
  // One byte can mean different characters, which shows that the declared encoding is really used:
  // the euro sign is 0x80 in windows-1252 but 0xA4 in ISO-8859-15. In the last two rows there is
  // no byte order mark, so the order has to come from the bytes or from the declared name. When
  // adding a row, keep hex digits from directly following an escape such as \xE9, as C++ would
  // read them as part of it.
  const Row rows[] = {
      {"ISO-8859-1", literal_document(declaring("ISO-8859-1"), "caf\xE9 \xFF"), "caf\xC3\xA9 \xC3\xBF"},
      {"latin1, a common alias", literal_document(declaring("latin1"), "caf\xE9"), "caf\xC3\xA9"},
      {"windows-1252", literal_document(declaring("windows-1252"), "\x80 \x93q\x94"),
       "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
      {"cp1252, any letter case", literal_document(declaring("CP1252"), "\x80"), "\xE2\x82\xAC"},
      {"ISO-8859-15", literal_document(declaring("ISO-8859-15"), "\xA4 \xBD"), "\xE2\x82\xAC \xC5\x93"},
      {"latin-9 names ISO-8859-15", literal_document(declaring("Latin-9"), "\xA4"), "\xE2\x82\xAC"},
      {"iso8859-2", literal_document(declaring("iso8859-2"), "\xB1"), "\xC4\x85"},
      {"ISO-8859-11", literal_document(declaring("ISO-8859-11"), "\xA1"), "\xE0\xB8\x81"},
      {"windows-1251", literal_document(declaring("windows-1251"), "\xC0"), "\xD0\x90"},
      {"US-ASCII", literal_document(declaring("US-ASCII"), "plain"), "plain"},
      {"single quotes and a standalone declaration after the encoding",
       literal_document("<?xml version='1.0' encoding='iso-8859-1' standalone='yes'?>", "\xE9"), "\xC3\xA9"},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + literal_document(declaring("UTF-8"), sample), sample},
      {"UTF-8 named utf8", literal_document(declaring("utf8"), sample), sample},
      {"UTF-16LE with a byte order mark", utf16(literal_document(plain, sample), false, true), sample},
      {"UTF-16BE with a byte order mark, declared",
       utf16(literal_document(declaring("UTF-16"), sample), true, true), sample},
      {"UTF-16LE without a mark, declared", utf16(literal_document(declaring("UTF-16"), sample), false, false),
       sample},
      {"UTF-16BE without a mark, declared by its order",
       utf16(literal_document(declaring("utf-16be"), sample), true, false), sample},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ::testing::internal::CaptureStderr();
    base::Result<Lines> lines = read(row.bytes);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(lines.ok()) << lines.error().message;
    // Whatever the encoding of the input, the literal must come out as the same UTF-8 text, and as
    // the only statement.
    EXPECT_EQ(*lines, (Lines{"<http://e/s> <http://e/p> \"" + row.text + "\""}));
  }
}

TEST(RdfXmlReader, RefusesEncodingsItCannotReadAndBytesTheirEncodingLacks) {
  struct Row {
    std::string name;
    std::string bytes;
    std::string error;  // a fragment
  };
  // The literal starts at this column of line 3.
  const std::string column = std::to_string(
      std::string("<rdf:Description rdf:about=\"http://e/s\"><ex:p>").size() + 1);
  // The lone surrogate is inserted at byte 2, just after the two-byte mark, and is reported at
  // column 1, so the mark takes up no column. Strings with zero bytes are built with an explicit
  // length, since a plain literal would stop at the first one. The UTF-32 row opens with FF FE,
  // the same bytes as a UTF-16LE mark, and must still be told apart by what follows. The cut
  // document has one extra byte, half a unit, after its last line.
  const Row rows[] = {
      {"a windows-1252 byte with no character", literal_document(declaring("windows-1252"), "\x81"),
       "line 3, column " + column + ": byte 0x81 is no character in windows-1252"},
      {"a byte past ASCII", literal_document(declaring("us-ascii"), "\xE9"),
       "line 3, column " + column + ": byte 0xE9 is no character in US-ASCII"},
      {"a hole in ISO-8859-3", literal_document(declaring("ISO-8859-3"), "ab\xA5"), "byte 0xA5 is no character"},
      {"a lone UTF-16 surrogate",
       utf16(literal_document(declaring("UTF-16"), "x"), false, true).insert(2, std::string("\x00\xD8", 2)),
       "line 1, column 1: UTF-16 surrogate 0xD800 without its pair"},
      {"UTF-16 cut inside a character", utf16(literal_document(declaring("UTF-16"), "x"), true, true) + '\0',
       "line 5, column 1: the document ends inside a UTF-16 character"},
      {"an encoding not read", literal_document(declaring("Shift_JIS"), "x"),
       "line 1: unsupported document encoding \"Shift_JIS\""},
      {"there is no ISO-8859-12", literal_document(declaring("ISO-8859-12"), "x"),
       "unsupported document encoding \"ISO-8859-12\""},
      {"UTF-32", std::string("\xFF\xFE\x00\x00", 4) + literal_document(declaring("UTF-32"), "x"),
       "unsupported document encoding \"UTF-32\""},
      {"UTF-16 declared in one-byte text", literal_document(declaring("UTF-16"), "x"),
       "encoding \"UTF-16\" declared, but the document is not UTF-16"},
      {"a UTF-8 mark and another encoding", "\xEF\xBB\xBF" + literal_document(declaring("ISO-8859-1"), "x"),
       "encoding \"ISO-8859-1\" declared, but the document opens with a UTF-8 byte order mark"},
      {"a UTF-16 mark and a one-byte encoding", utf16(literal_document(declaring("ISO-8859-1"), "x"), true, true),
       "encoding \"ISO-8859-1\" declared, but the document is UTF-16BE"},
      {"UTF-16 of the other order declared", utf16(literal_document(declaring("UTF-16BE"), "x"), false, true),
       "encoding \"UTF-16BE\" declared, but the document is UTF-16LE"},
      {"UTF-16 without a mark or a declared encoding",
       utf16(literal_document("<?xml version=\"1.0\"?>", "x"), false, false), "must name its encoding"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ::testing::internal::CaptureStderr();
    base::Result<Lines> lines = read(row.bytes);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(lines.ok());
    EXPECT_NE(lines.error().message.find(row.error), std::string::npos) << lines.error().message;
  }
}

// The parser's errors point where they are in the document as written.
TEST(RdfXmlReader, ErrorPositionsAreThoseOfTheDocumentAsWritten) {
  const std::string broken_on_line_one =
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" xmlns:ex=\"http://e/\">"
      "<rdf:Description rdf:about=\"http://e/s\"><ex:p>caf\xC3\xA9</ex:q></rdf:Description></rdf:RDF>";
  const std::string broken_on_line_four =
      "\n" + document("<rdf:Description rdf:about=\"http://e/s\">\n<ex:p>\xC3\xA9</ex:q>").substr(
                 std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n").size());
  // Converts é alone, which is enough because it is the only character outside ASCII in the two
  // bodies. The search can resume at the same position, since the byte written there, E9, cannot
  // start another match.
  auto latin1 = [](std::string text) {
    std::size_t at = 0;
    while ((at = text.find("\xC3\xA9", at)) != std::string::npos) text.replace(at, 2, "\xE9");
    return text;
  };
  const std::pair<std::string, std::string> cases[] = {{broken_on_line_one, "line 1: "},
                                                       {broken_on_line_four, "line 4: "}};
  for (const auto& [body, line] : cases) {
    for (std::string encoding : {"ISO-8859-1", "UTF-16"}) {
      SCOPED_TRACE(encoding + " " + line);
      // The same text in UTF-8, its declaration naming no encoding.
      std::string declaration = declaring(encoding);
      // Keeps the declaration's length while naming no encoding: the fixed parts, 19 characters
      // before the spaces and 2 after, make up the 21. For ISO-8859-1 the declaration has 43
      // characters, so 22 spaces are added. Equal length matters because the first body starts on
      // the declaration's line.
      std::string blanked = "<?xml version=\"1.0\"" + std::string(declaration.size() - 21, ' ') + "?>";
      base::Result<Lines> expected = read(blanked + body);
      ASSERT_FALSE(expected.ok());
      EXPECT_TRUE(expected.error().message.starts_with(line)) << expected.error().message;
      std::string bytes = encoding == "UTF-16" ? utf16(declaration + body, false, true) : latin1(declaration + body);
      base::Result<Lines> lines = read(bytes);
      ASSERT_FALSE(lines.ok());
      // The whole messages must match, not just the line prefix, so any further position detail in
      // them has to agree as well.
      EXPECT_EQ(lines.error().message, expected.error().message);
    }
  }
}

TEST(RdfXmlReader, NeverReadsLocalFiles) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              ("vezuzo_rdfxml_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  std::string secret_file = (dir / "secret.txt").string();
  std::string dtd_file = (dir / "defs.dtd").string();
  // The temporary stream closes at the end of the statement, so the contents are on disk before
  // any document is read. Both files must exist and hold a recognisable marker: if they were
  // missing, a reader that did open them would have nothing to show.
  std::ofstream(secret_file) << "TOPSECRET-1";
  std::ofstream(dtd_file) << "<!ENTITY leak \"TOPSECRET-2\">";
  std::string body = "<rdf:Description rdf:about=\"http://e/s\"><ex:p>&leak;</ex:p></rdf:Description>";
  // Cuts off document()'s XML declaration by starting at the root tag, so that the DOCTYPE can
  // stand between a single declaration and the root element.
  auto with_doctype = [&](const std::string& doctype) {
    return "<?xml version=\"1.0\"?>\n" + doctype + "\n" + document(body).substr(document(body).find("<rdf:RDF"));
  };
  // Each document reaches for a file by a different route: an external entity, an external subset
  // by SYSTEM and by PUBLIC, an external parameter entity, and an internal parameter entity whose
  // expansion declares an external one. In the last, &#83; is the letter S, so the word SYSTEM
  // never appears in the source text and a plain search for it would miss the declaration.
  const std::string documents[] = {
      with_doctype("<!DOCTYPE rdf:RDF [ <!ENTITY leak SYSTEM \"file://" + secret_file + "\"> ]>"),
      with_doctype("<!DOCTYPE rdf:RDF SYSTEM \"file://" + dtd_file + "\">"),
      with_doctype("<!DOCTYPE rdf:RDF PUBLIC \"-//x//y\" \"" + dtd_file + "\">"),
      with_doctype("<!DOCTYPE rdf:RDF [ <!ENTITY % defs SYSTEM \"file://" + dtd_file + "\"> %defs; ]>"),
      // The keyword spelled with a character reference inside a parameter entity.
      with_doctype("<!DOCTYPE rdf:RDF [ <!ENTITY % d \"<!ENTITY leak &#83;YSTEM 'file://" + secret_file +
                   "'>\"> %d; ]>"),
  };
  for (const std::string& text : documents) {
    SCOPED_TRACE(text);
    ::testing::internal::CaptureStderr();
    CollectingSink sink;
    base::Status status = read_rdfxml(text, ReadOptions{"http://e/", false}, sink);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Checked before the status, because quads delivered ahead of an error would leak the contents
    // just as well as a successful read.
    for (const Quad& quad : sink.quads) EXPECT_EQ(quad.object.to_ntriples().find("TOPSECRET"), std::string::npos);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().message.find("DOCTYPE with external identifiers or parameter entities is not allowed"),
              std::string::npos)
        << status.error().message;
  }
  std::filesystem::remove_all(dir);
}

TEST(RdfXmlReader, InternalEntitiesStillWork) {
  // The entity is used in an attribute and in element text, and must expand in both.
  std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE rdf:RDF [ <!ENTITY ex \"http://e/\"> ]>\n" +
                     document("<rdf:Description rdf:about=\"&ex;s\"><ex:p>&ex;</ex:p></rdf:Description>")
                         .substr(std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n").size());
  base::Result<Lines> lines = read(text);
  ASSERT_TRUE(lines.ok()) << lines.error().message;
  EXPECT_EQ(*lines, (Lines{"<http://e/s> <http://e/p> \"http://e/\""}));

  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE rdf:RDF [ <!ENTITY a \"aaaaaaaaaa\">";
  std::string previous = "a";
  // Each entity from b to j is ten references to the one before it. Starting from the ten
  // characters of a, b stands for 100 characters and j for 10 to the power of 10, ten billion,
  // from a document well under 2 KB.
  for (char name = 'b'; name <= 'j'; ++name) {
    bomb += " <!ENTITY " + std::string(1, name) + " \"";
    for (int i = 0; i < 10; ++i) bomb += "&" + previous + ";";
    bomb += "\">";
    previous = std::string(1, name);
  }
  bomb += " ]>\n" + document("<rdf:Description rdf:about=\"http://e/s\"><ex:p>&j;</ex:p></rdf:Description>")
                        .substr(std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n").size());
  ::testing::internal::CaptureStderr();
  base::Result<Lines> exploded = read(bomb);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // Only the refusal is checked here, not its wording.
  EXPECT_FALSE(exploded.ok());
}

std::string with_entities(const std::string& declarations, const std::string& body) {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE rdf:RDF [ " + declarations + " ]>\n" +
         document(body).substr(std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n").size());
}

std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Markup that would make the XML parser or raptor work without bound (deep
// trees and long attribute lists cost more than linear time; entities multiply
// text) is refused before parsing, at the limits and not below them.
TEST(RdfXmlReader, RefusesMarkupThatWouldExhaustTheParser) {
  // Each repetition opens two elements, so the depth should be even: 100000 gives 50000 pairs.
  auto striped = [](std::size_t depth) {
    return repeated("<rdf:Description><ex:p>", depth / 2) + "x" + repeated("</ex:p></rdf:Description>", depth / 2);
  };
  // Adds rdf:Description and ex:p around the tree, and rdf:RDF is outside those, so the deepest
  // element is at depth + 3. That is why 997 reaches level 1000 exactly and 998 goes one past it.
  auto literal_tree = [](std::size_t depth) {
    return "<rdf:Description rdf:about=\"http://e/s\"><ex:p rdf:parseType=\"Literal\">" + repeated("<a>", depth) +
           repeated("</a>", depth) + "</ex:p></rdf:Description>";
  };
  // The loop starts at 1 because rdf:about is already the first attribute. The values contain ">",
  // which is legal inside quotes, so a count that took the first ">" as the end of the tag would
  // come out too low.
  auto attributes = [](std::size_t count) {
    std::string tag = "<rdf:Description rdf:about=\"http://e/s\"";
    for (std::size_t i = 1; i < count; ++i) tag += " ex:a" + std::to_string(i) + "='v>'";
    return tag + "/>";
  };
  // The prefixes differ while the IRI is the same. Together with rdf and ex, which document()
  // already declares, 999 of them put 1001 attributes on the root.
  auto namespaces = [](std::size_t count) {
    std::string declarations;
    for (std::size_t i = 0; i < count; ++i) declarations += " xmlns:n" + std::to_string(i) + "='http://n/'";
    return declarations;
  };
  // At 64 KiB, 1000 references expand to over 65 million bytes from a few kilobytes of markup. In
  // the attribute row each reference to "two" stands for 128 KiB, and 300 of them come to about 39
  // million.
  std::string big(64 * 1024, 'x');
  struct Row {
    std::string name;
    std::string text;
    std::string fragment;  // empty: the document reads
  };
  const Row rows[] = {
      // rdf:RDF is the first level.
      {"nesting at the limit", document(literal_tree(997)), ""},
      {"nesting past the limit", document(literal_tree(998)), "line 3: elements nested deeper than 1000 levels"},
      {"deep node and property elements", document(striped(100000)), "elements nested deeper than 1000 levels"},
      {"empty elements do not nest", document(literal_tree(900) + repeated("<ex:e/>", 5000)), ""},
      {"attributes at the limit", document(attributes(1000)), ""},
      {"attributes past the limit", document(attributes(1001)), "more than 1000 attributes on one element"},
      {"namespace declarations count", document("", namespaces(999)),
       "more than 1000 attributes on one element"},
      {"entity text multiplied", with_entities("<!ENTITY big \"" + big + "\">",
                                               "<rdf:Description rdf:about=\"http://e/s\"><ex:p>" +
                                                   repeated("&big;", 1000) + "</ex:p></rdf:Description>"),
       "entities expand to more than"},
      {"entity text multiplied in attributes",
       with_entities("<!ENTITY big \"" + big + "\"> <!ENTITY two \"&big;&big;\">",
                     "<rdf:Description rdf:about=\"http://e/s\" ex:p=\"" + repeated("&two;", 300) + "\"/>"),
       "entities expand to more than"},
      {"entity with markup", with_entities("<!ENTITY m \"<ex:q>x</ex:q>\">",
                                           "<rdf:Description rdf:about=\"http://e/s\">&m;</rdf:Description>"),
       "entity \"m\" contains markup"},
      {"markup hidden in a character reference",
       with_entities("<!ENTITY m \"&#60;ex:q>x&#x3C;/ex:q>\">",
                     "<rdf:Description rdf:about=\"http://e/s\">&m;</rdf:Description>"),
       "entity \"m\" contains markup"},
      {"entity loop", with_entities("<!ENTITY a \"x&b;\"> <!ENTITY b \"y&a;\">",
                                    "<rdf:Description rdf:about=\"http://e/s\"><ex:p>&a;</ex:p></rdf:Description>"),
       "entity reference loop"},
      {"chain of small entities", with_entities("<!ENTITY a \"http://e/\"> <!ENTITY b \"&a;&#38;c;\"> <!ENTITY c \"s\">",
                                                "<rdf:Description rdf:about=\"&b;\"><ex:p>&b;</ex:p></rdf:Description>"),
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ::testing::internal::CaptureStderr();
    base::Result<Lines> lines = read(row.text);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    if (row.fragment.empty()) {
      EXPECT_TRUE(lines.ok()) << lines.error().message;
    } else {
      ASSERT_FALSE(lines.ok());
      EXPECT_NE(lines.error().message.find(row.fragment), std::string::npos) << lines.error().message;
    }
  }
}

TEST(RdfXmlReader, BlankNodesAreFreshPerDocument) {
  std::string text = document("<rdf:Description rdf:nodeID=\"n\"><ex:p rdf:nodeID=\"n\"/></rdf:Description>");
  CollectingSink first;
  CollectingSink second;
  ASSERT_TRUE(read_rdfxml(text, ReadOptions{}, first).ok());
  ASSERT_TRUE(read_rdfxml(text, ReadOptions{}, second).ok());
  ASSERT_EQ(first.quads.size(), 1u);
  // The terms are compared directly, not as rendered lines: rendering numbers blank nodes anew for
  // each document, so both reads would show _:b0 and the difference checked on the next line would
  // vanish.
  EXPECT_EQ(first.quads[0].subject, first.quads[0].object);
  EXPECT_NE(first.quads[0].subject, second.quads[0].subject);
}

TEST(RdfXmlReader, SinkErrorStopsTheRead) {
  class Refusing : public QuadSink {
   public:
    // Refuses the very first quad and counts the calls, so the test can tell whether the reader
    // goes on after a refusal.
    base::Status on_quad(Quad&&) override {
      ++calls;
      return base::fail("Named graphs are not allowed");
    }
    int calls = 0;
  } sink;
  base::Status status = read_rdfxml(
      document("<rdf:Description rdf:about=\"http://e/s\"><ex:p>1</ex:p><ex:p>2</ex:p></rdf:Description>"),
      ReadOptions{}, sink);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().message.find("Named graphs are not allowed"), std::string::npos);
  // The document holds two statements, so a second call would mean the reader kept delivering
  // after the sink had failed.
  EXPECT_EQ(sink.calls, 1);
}

// The XML parser refuses to look ahead past 10 MB of unread input: a larger
// document is fed to it in pieces, a long line included.
TEST(RdfXmlReader, ReadsDocumentsLargerThanTheParsersLookahead) {
  // With the empty separator the 22000 elements share one line, so the pieces cannot depend on
  // finding line breaks.
  for (const char* separator : {"\n", ""}) {
    std::string body;
    const int count = 22000;
    const std::string text(500, 'x');
    for (int i = 0; i < count; ++i) {
      body += "<rdf:Description rdf:about=\"http://e/s" + std::to_string(i) + "\"><ex:p xml:lang=\"en\">" + text +
              "</ex:p></rdf:Description>" + separator;
    }
    std::string text_document = document(body);
    // An element is about 590 bytes, which makes the document some 13 million bytes. This check
    // keeps it past the parser's lookahead if the count or the filler is ever reduced.
    ASSERT_GT(text_document.size(), 10'500'000u);
    CollectingSink sink;
    base::Status status = read_rdfxml(text_document, ReadOptions{}, sink);
    ASSERT_TRUE(status.ok()) << status.error().message;
    ASSERT_EQ(sink.quads.size(), static_cast<std::size_t>(count)) << "separator: '" << separator << "'";
    // The last quad shows that the reader got to the end of the document with the language intact.
    EXPECT_EQ(sink.quads.back().object.language(), "en");
  }
}

TEST(RdfXmlReader, ReadsFromManyThreads) {
  std::string good = document("<rdf:Description rdf:about=\"http://e/s\"><ex:p>x</ex:p></rdf:Description>");
  std::string bad = document("<rdf:Description rdf:about=\"http://e/s\"><ex:p>x</ex:q>");
  // Each thread writes only its own slot, so no lock is needed as long as the vector keeps its
  // size while they run.
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < failures.size(); ++t) {
    // The index t is captured by value because the loop changes it while earlier threads are still
    // running; the rest is shared by reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        CollectingSink sink;
        // The quad count is read before the broken document goes into the same sink, so whatever
        // that second read delivers cannot affect it. Mixing good and bad documents checks that an
        // error in one thread does not spill into a read in another.
        bool good_ok = read_rdfxml(good, ReadOptions{}, sink).ok() && sink.quads.size() == 1;
        bool bad_failed = !read_rdfxml(bad, ReadOptions{}, sink).ok();
        if (!good_ok || !bad_failed) ++failures[t];
      }
    });
  }
  // All threads must be joined before the counts are compared, both to see the final values and
  // because destroying a std::thread that is still joinable ends the program.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace vezuzo::rdf
