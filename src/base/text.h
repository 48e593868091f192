#pragma once
// Small text helpers every layer needs: ASCII case folding and case-blind
// comparison, hexadecimal digits both ways, code points written U+XXXX, and
// trimming Unicode White_Space
// (U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028,
// U+2029, U+202F, U+205F, U+3000) from UTF-8 text. Bytes that are not white
// space are left alone, valid UTF-8 or not.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vezuzo::base {

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with A-Z lowered; every other byte unchanged.
inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

inline bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// 0..15, or -1 when c is not a hexadecimal digit.
inline int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class HexCase : std::uint8_t { Upper, Lower };

// Appends the low `digits` hexadecimal digits of value, most significant first.
inline void append_hex(std::string& out, std::uint64_t value, int digits, HexCase hex_case = HexCase::Upper) {
  const char* table = hex_case == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += table[(value >> shift) & 0xF];
}

// "U+" and four upper-case hex digits, six above U+FFFF.
inline std::string code_point_text(std::uint32_t c) {
  std::string out = "U+";
  append_hex(out, c, c > 0xFFFF ? 6 : 4);
  return out;
}

// Length in bytes of the White_Space character that starts s, or 0.
inline std::size_t white_space_length(std::string_view s) {
  if (s.empty()) return 0;
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  if (s.size() >= 2 && c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (s.size() < 3) return 0;
  if (c == 0xE1) return b(1) == 0x9A && b(2) == 0x80 ? 3 : 0;  // U+1680
  if (c == 0xE2 && b(1) == 0x80) {
    // U+2000..U+200A, U+2028, U+2029, U+202F
    const unsigned char d = b(2);
    return (d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF ? 3 : 0;
  }
  if (c == 0xE2) return b(1) == 0x81 && b(2) == 0x9F ? 3 : 0;  // U+205F
  return c == 0xE3 && b(1) == 0x80 && b(2) == 0x80 ? 3 : 0;    // U+3000
}

inline std::string_view trim_leading_white_space(std::string_view text) {
  while (std::size_t n = white_space_length(text)) text.remove_prefix(n);
  return text;
}

inline std::string_view trim_white_space(std::string_view text) {
  text = trim_leading_white_space(text);
  for (;;) {
    std::size_t n = 0;
    for (std::size_t k = 1; k <= 3 && k <= text.size() && n == 0; ++k) {
      if (white_space_length(text.substr(text.size() - k)) == k) n = k;
    }
    if (n == 0) return text;
    text.remove_suffix(n);
  }
}

}  // namespace vezuzo::base
