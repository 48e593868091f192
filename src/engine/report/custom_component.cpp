#include "engine/report/custom_component.h"

#include <cstdint>

#include "rdf/utf8.h"

namespace vezuzo::report {
namespace {

bool is_name_start_char(std::uint32_t c) {
  return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
         (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
         (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
         (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool is_name_char(std::uint32_t c) {
  return is_name_start_char(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
         (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

struct Char {
  std::uint32_t code_point;
  std::size_t offset;
};

}  // namespace

std::string parameter_variable_name(std::string_view iri) {
  std::vector<Char> chars;
  for (std::size_t i = 0; i < iri.size();) {
    rdf::DecodedChar d = rdf::decode_utf8(iri.substr(i));
    // A byte that is not UTF-8 is no name character; it only ends the scan.
    std::uint32_t c = d.length == 0 ? 0xFFFFFFFFu : d.code_point;
    chars.push_back({c, i});
    i += d.length == 0 ? 1 : d.length;
  }
  // The longest run of name characters at the end of the IRI.
  std::size_t first = chars.size();
  while (first > 0 && is_name_char(chars[first - 1].code_point)) --first;
  std::size_t first_colon = iri.find(':');
  for (std::size_t k = first; k < chars.size(); ++k) {
    if (!is_name_start_char(chars[k].code_point)) continue;
    // A name right after the first colon would be the whole scheme-specific
    // part ("urn:x"); take the next shorter one instead.
    if (first_colon != std::string_view::npos && chars[k].offset == first_colon + 1) continue;
    return std::string(iri.substr(chars[k].offset));
  }
  return {};
}

}  // namespace vezuzo::report
