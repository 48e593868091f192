/*
 * Builds the quoted forms used in messages. Both entry points write their own quote marks and pass
 * code points to one shared escaper, so a text and a single character differ only in which quote
 * gets a backslash. Bytes that do not decode never reach that escaper; the text loop writes them
 * itself.
 */
#include "parse/sparql_path/quoted_text.h"

#include <cstdio>

#include "algebra/render/debug_escape_ranges.h"
#include "base/utf8.h"

namespace vezuzo::parse::sparql_path {

namespace {

void append_hex_escape(std::string& out, const char* format, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

void append_char(std::string& out, std::uint32_t code, char quote) {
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
  bool escaped = code < 0x80 ? (code < 0x20 || code == 0x7F)
                             : algebra::detail::in_ranges(algebra::detail::kDebugEscapedRanges, code);
  if (escaped) {
    append_hex_escape(out, "\\u{%x}", static_cast<unsigned>(code));
  } else {
    base::append_utf8(out, code);
  }
}

}  // namespace

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    base::DecodedChar c = base::decode_utf8(text.substr(at));
    // Steps over one byte only, so decoding resumes right after the bad one and a valid character
    // behind it is still shown.
    if (c.length == 0) {
      append_hex_escape(out, "\\x%02x", static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    append_char(out, c.code_point, '"');
    at += c.length;
  }
  out += '"';
  return out;
}

std::string quote_char(std::uint32_t code_point) {
  std::string out = "'";
  append_char(out, code_point, '\'');
  out += '\'';
  return out;
}

}  // namespace vezuzo::parse::sparql_path
