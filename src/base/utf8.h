/*
 * Decodes and encodes one UTF-8 code point at a time; the validity check walks a string by
 * repeated decoding, stepping over ASCII bytes without a call and advancing by the decoded length
 * otherwise.
 */
#pragma once
// UTF-8 helpers shared by the readers and writers: decoding one code point
// (overlong forms, surrogates and values above U+10FFFF are invalid) and
// encoding one.

#include <cstdint>
#include <string>
#include <string_view>

namespace vezuzo::base {

struct DecodedChar {
  std::uint32_t code_point = 0;
  std::size_t length = 0;  // 0 when the bytes are not valid UTF-8
};

inline DecodedChar decode_utf8(std::string_view s) {
  if (s.empty()) return {};
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = byte(0);
  if (c < 0x80) return {c, 1};
  std::size_t len;
  // min is the smallest value that needs this many bytes, so that a longer spelling can be told
  // apart below: C0 80 yields cp 0, under 0x80, and is refused.
  std::uint32_t cp, min;
  if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return {};
  }
  if (s.size() < len) return {};
  for (std::size_t i = 1; i < len; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    // Each continuation byte adds six low bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, len};
}

inline bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = decode_utf8(s.substr(i)).length;
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Does no range check: the caller must pass a valid code point, since a surrogate would be written
// as three bytes that decode_utf8 rejects.
inline void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace vezuzo::base
