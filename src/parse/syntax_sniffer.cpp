#include "parse/syntax_sniffer.h"

#include <algorithm>
#include <cstdint>

#include "rdf/utf8.h"

namespace vezuzo::parse {
namespace {

// Length in bytes of the Unicode White_Space character at the start of
// (valid UTF-8) text, or 0 when it starts with something else.
std::size_t white_space_length(std::string_view text) {
  auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  if (text.empty()) return 0;
  std::uint8_t first = b(0);
  if (first == ' ' || (first >= 0x09 && first <= 0x0D)) return 1;
  if (first == 0xC2 && text.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (text.size() < 3) return 0;
  if (first == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (first == 0xE2 && b(1) == 0x80) {
    std::uint8_t third = b(2);
    // U+2000..U+200A, U+2028, U+2029, U+202F
    if ((third >= 0x80 && third <= 0x8A) || third == 0xA8 || third == 0xA9 || third == 0xAF) return 3;
  }
  if (first == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (first == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

std::string_view trim_leading_white_space(std::string_view line) {
  while (std::size_t n = white_space_length(line)) line.remove_prefix(n);
  return line;
}

std::optional<RdfSyntax> sniff_line(std::string_view line) {
  if (line.starts_with("<?xml") || line.starts_with("<rdf:RDF")) return RdfSyntax::RdfXml;
  for (std::string_view keyword : {"@prefix", "@base", "PREFIX", "BASE"}) {
    if (line.starts_with(keyword)) return RdfSyntax::Turtle;
  }
  if (line.starts_with("<") && sniff_ntriples_line(line)) return RdfSyntax::NTriples;
  return std::nullopt;
}

}  // namespace

bool sniff_ntriples_line(std::string_view line) { return line.find("> <") != std::string_view::npos; }

std::optional<RdfSyntax> sniff_syntax(std::string_view bytes) {
  std::string_view window = bytes.substr(0, std::min(bytes.size(), kSniffWindowBytes));
  if (!rdf::is_valid_utf8(window)) return std::nullopt;
  while (!window.empty()) {
    std::size_t end = window.find('\n');
    std::string_view line = window.substr(0, end);
    window = end == std::string_view::npos ? std::string_view{} : window.substr(end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    line = trim_leading_white_space(line);
    if (line.empty() || line.starts_with('#')) continue;
    return sniff_line(line);
  }
  return std::nullopt;
}

}  // namespace vezuzo::parse
