#pragma once
// Pieces of XML's own text rules that the RDF/XML readers share: its white
// space, and the character a character reference names. Internal to the RDF
// layer.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vezuzo::rdf::xml {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The code point of a character reference, given what stands between its "&"
// and ";" ("#38", "#x26"); none when that is no valid one.
inline std::optional<std::uint32_t> character_reference(std::string_view name) {
  if (!name.starts_with('#')) return std::nullopt;
  const bool hex = name.size() > 1 && name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t code_point = 0;
  for (char c : digits) {
    const int value = c >= '0' && c <= '9'            ? c - '0'
                      : hex && c >= 'a' && c <= 'f'   ? c - 'a' + 10
                      : hex && c >= 'A' && c <= 'F'   ? c - 'A' + 10
                                                      : -1;
    if (value < 0) return std::nullopt;
    // Stops before the sum can overflow: past 0x10FFFF it only grows.
    code_point = code_point * (hex ? 16 : 10) + static_cast<std::uint32_t>(value);
    if (code_point > 0x10FFFF) return std::nullopt;
  }
  return code_point;
}

}  // namespace vezuzo::rdf::xml
