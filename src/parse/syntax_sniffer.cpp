/*
 * Guesses an RDF syntax from a short window at the start of the bytes. XML openings and encoding
 * marks are tested on the raw bytes, then the window must be valid UTF-8, and then lines are cut
 * off until one holds content. That line alone decides: if it is not recognised, later lines are
 * not tried.
 */
#include "parse/syntax_sniffer.h"

#include <algorithm>

#include "base/text.h"
#include "base/utf8.h"

namespace vezuzo::parse {
namespace {

std::optional<RdfSyntax> sniff_line(std::string_view line) {
  if (line.starts_with("<?xml") || line.starts_with("<rdf:RDF")) return RdfSyntax::RdfXml;
  for (std::string_view keyword : {"@prefix", "@base", "PREFIX", "BASE"}) {
    if (line.starts_with(keyword)) return RdfSyntax::Turtle;
  }
  // A line such as <a> <b> "x" . qualifies through the "> <" between its first two terms; <a> a
  // <b> . does not and gives no answer.
  if (line.starts_with("<") && sniff_ntriples_line(line)) return RdfSyntax::NTriples;
  return std::nullopt;
}

// Only XML names its encoding: a document that opens with an XML declaration
// or in UTF-16 is RDF/XML, whatever bytes its encoding gives the rest.
bool opens_as_xml(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // The last two openings are "<?" in UTF-16 without a byte order mark. They hold NUL bytes, so
  // their length is given; a view built from the bare literal would end at the first NUL.
  static constexpr std::string_view kOpenings[] = {"<?xml", "\xFE\xFF", "\xFF\xFE", {"\0<\0?", 4},
                                                   {"<\0?\0", 4}};
  for (std::string_view opening : kOpenings) {
    if (bytes.starts_with(opening)) return true;
  }
  return false;
}

}  // namespace

bool sniff_ntriples_line(std::string_view line) { return line.find("> <") != std::string_view::npos; }

std::optional<RdfSyntax> sniff_syntax(std::string_view bytes) {
  std::string_view window = bytes.substr(0, std::min(bytes.size(), kSniffWindowBytes));
  // Has to come before the UTF-8 test: the UTF-16 byte order marks consist of 0xFE and 0xFF, which
  // never occur in UTF-8, so such documents would get no answer.
  if (opens_as_xml(window)) return RdfSyntax::RdfXml;
  if (!base::is_valid_utf8(window)) return std::nullopt;
  while (!window.empty()) {
    std::size_t end = window.find('\n');
    std::string_view line = window.substr(0, end);
    window = end == std::string_view::npos ? std::string_view{} : window.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    line = base::trim_leading_white_space(line);
    if (line.empty() || line.starts_with('#')) continue;
    return sniff_line(line);
  }
  return std::nullopt;
}

}  // namespace vezuzo::parse
