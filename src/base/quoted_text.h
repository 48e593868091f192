#pragma once
// How error texts show a user's text: a text in double quotes, a character
// in single quotes. Inside, the quote and the backslash get a backslash,
// tab, CR, LF and NUL become \t \r \n \0, and other characters that would
// not print (controls, format and unassigned code points, separators but the
// space, combining marks) become \u{hex}. Bytes that are not UTF-8 are shown
// as \x and two hex digits.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/unprintable_ranges.h"
#include "base/utf8.h"

namespace vezuzo::base {

namespace quoting {

inline void append_hex_escape(std::string& out, const char* format, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

inline void append_char(std::string& out, std::uint32_t code, char quote) {
  switch (code) {
    case '\\': out += "\\\\"; return;
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    case 0: out += "\\0"; return;
    default: break;
  }
  if (code == static_cast<std::uint32_t>(quote)) {
    out += '\\';
    out += quote;
    return;
  }
  if (unprintable(code)) {
    append_hex_escape(out, "\\u{%x}", static_cast<unsigned>(code));
  } else {
    append_utf8(out, code);
  }
}

}  // namespace quoting

inline std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    DecodedChar c = decode_utf8(text.substr(at));
    if (c.length == 0) {
      quoting::append_hex_escape(out, "\\x%02x", static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    quoting::append_char(out, c.code_point, '"');
    at += c.length;
  }
  out += '"';
  return out;
}

inline std::string quote_char(std::uint32_t code_point) {
  std::string out = "'";
  quoting::append_char(out, code_point, '\'');
  out += '\'';
  return out;
}

}  // namespace vezuzo::base
