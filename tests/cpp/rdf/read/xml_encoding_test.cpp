/*
 * Checks how xml_document_as_utf8 turns a document's bytes into UTF-8 text. A document already
 * taken as UTF-8 comes back as a view of the caller's own bytes, one in another named encoding is
 * rebuilt in the storage string the caller supplies, and an unknown name gives an error. Storage
 * therefore has to live as long as the returned view is read.
 */
#include "rdf/read/xml_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace vezuzo::rdf {
namespace {

TEST(XmlEncoding, Utf8DocumentsPassWithoutACopy) {
  const std::string documents[] = {
      "<rdf:RDF/>",
      "<?xml version=\"1.0\"?><rdf:RDF/>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rdf:RDF>caf\xC3\xA9</rdf:RDF>",
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><rdf:RDF/>",
      // Not UTF-8 after all: the XML parser says so.
      "<?xml version=\"1.0\"?><rdf:RDF>caf\xE9</rdf:RDF>",
  };
  for (const std::string& bytes : documents) {
    SCOPED_TRACE(bytes);
    std::string storage;
    base::Result<std::string_view> text = xml_document_as_utf8(bytes, storage);
    ASSERT_TRUE(text.ok()) << text.error().message;
    // Equal pointers, not equal text, show that nothing was copied; the matching size also means a
    // leading byte order mark stays in the view.
    EXPECT_EQ(text->data(), bytes.data());
    EXPECT_EQ(text->size(), bytes.size());
  }
}

// The name goes, the declaration keeps its length; the byte after it is
// decoded as the name says.
TEST(XmlEncoding, NamesAreTakenUnderTheirCommonAliasesInAnyCase) {
  struct Row {
    std::string name;
    char byte;
    std::string text;  // UTF-8
  };
  const Row rows[] = {
      {"ISO_8859-1", '\xE9', "\xC3\xA9"},     {"iso8859_15", '\xA4', "\xE2\x82\xAC"},
      {"ISO88591", '\xE9', "\xC3\xA9"},       {"L1", '\xE9', "\xC3\xA9"},
      {"latin_2", '\xB1', "\xC4\x85"},        {"latin5", '\xFD', "\xC4\xB1"},
      {"Greek", '\xE1', "\xCE\xB1"},          {"x-cp1252", '\x80', "\xE2\x82\xAC"},
      {"Windows-1250", '\xB9', "\xC4\x85"},   {"cp1258", '\xD2', "\xCC\x89"},
      {"ascii", 'a', "a"},                    {"ANSI_X3.4-1968", 'a', "a"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string declaration = "<?xml version=\"1.0\" encoding=\"" + row.name + "\"?>";
    std::string storage;
    base::Result<std::string_view> text = xml_document_as_utf8(declaration + row.byte, storage);
    ASSERT_TRUE(text.ok()) << text.error().message;
    // 21 is the 19 characters of <?xml version="1.0" plus the closing ?>. For "L1" the declaration
    // has 35 characters, so 14 blanks stand where the space and encoding="L1" were.
    std::string blanked = "<?xml version=\"1.0\"" + std::string(declaration.size() - 21, ' ') + "?>";
    EXPECT_EQ(*text, blanked + row.text);
  }
  // Near misses must fail instead of falling to a neighbour: "windows-125" lacks the last digit of
  // windows-1250, and "l" is L1 without its number.
  for (std::string name : {"utf-7", "latin11", "iso-8859-0", "iso-8859-17", "cp1249", "windows-125", "l", ""}) {
    SCOPED_TRACE(name);
    std::string storage;
    base::Result<std::string_view> text =
        xml_document_as_utf8("<?xml version=\"1.0\" encoding=\"" + name + "\"?><a/>", storage);
    ASSERT_FALSE(text.ok());
    EXPECT_NE(text.error().message.find("unsupported document encoding"), std::string::npos);
  }
}

}  // namespace
}  // namespace vezuzo::rdf
