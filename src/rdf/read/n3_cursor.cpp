/*
 * Turns N3 text into tokens. A cursor holds a byte offset together with the line and column used
 * in error messages, and each scanner moves it over one token and returns the token's text or
 * value. Bytes past the end read as '\0', which fits no token, so many checks need no separate
 * test for the end. Names may hold dots but not end in one, so the name scanners read ahead,
 * remember the last good place and go back to it. Scanners that fail leave the cursor where they
 * stopped; a caller that wants to try something else must save and restore the state itself.
 */
#include "rdf/read/n3_cursor.h"

#include "base/text.h"
#include "rdf/name_chars.h"
#include "rdf/term.h"
#include "base/utf8.h"

namespace vezuzo::rdf::n3 {
namespace {

bool is_hex(char c) { return base::hex_digit_value(c) >= 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The digits were checked with is_hex.
std::uint32_t hex_value(std::string_view digits) {
  // Each digit shifts the value by four bits, so "00E9" gives 0xE9, or 233. Eight digits fill the
  // 32 bits exactly; a longer input would push the first digits out.
  std::uint32_t value = 0;
  for (char c : digits) value = (value << 4) | static_cast<std::uint32_t>(base::hex_digit_value(c));
  return value;
}

// Reads "\uXXXX" or "\UXXXXXXXX" at the cursor into a code point.
base::Result<std::uint32_t> scan_uchar(Cursor& cursor) {
  // The cursor must stand on the backslash with "u" or "U" after it, which the callers check
  // first. Nothing is consumed until the whole escape has proved good, so errors point at the
  // backslash.
  std::size_t digits = cursor.peek(1) == 'u' ? 4 : 8;
  std::string hex;
  for (std::size_t i = 0; i < digits; ++i) {
    char c = cursor.peek(2 + i);
    if (!is_hex(c)) return cursor.error("bad hexadecimal digit in \\" + std::string(1, cursor.peek(1)) + " escape");
    hex += c;
  }
  std::uint32_t code_point = hex_value(hex);
  // Surrogates and values above 0x10FFFF have no UTF-8 form, so they are refused here before a
  // caller appends the code point to its text.
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return cursor.error("escape \\" + std::string(1, cursor.peek(1)) + hex + " is not a Unicode scalar value");
  }
  cursor.advance(2 + digits);
  return code_point;
}

// Whether the local-name character may stand at this place of a PN_LOCAL.
bool local_char_ok(std::uint32_t c, bool first) {
  // A digit or ":" may begin a local name, but "." and the other name characters may only follow.
  if (is_pn_chars_u(c) || c == ':' || (c >= '0' && c <= '9')) return true;
  return !first && (is_pn_chars(c) || c == '.');
}

}  // namespace

// Only looks: the caller advances by `length` once it has accepted the character.
std::uint32_t Cursor::peek_code_point(std::size_t* length) const {
  base::DecodedChar decoded = base::decode_utf8(text_.substr(state_.pos));
  *length = decoded.length;
  return decoded.code_point;
}

// Moves by bytes but counts columns by characters: UTF-8 continuation bytes (10xxxxxx) add
// nothing, so a two-byte "é" is one column. A step past the end stops at the end, and a line feed
// starts the next line at column 1.
void Cursor::advance(std::size_t bytes) {
  for (std::size_t i = 0; i < bytes && state_.pos < text_.size(); ++i, ++state_.pos) {
    auto byte = static_cast<unsigned char>(text_[state_.pos]);
    if (byte == '\n') {
      ++state_.line;
      state_.column = 1;
    } else if ((byte & 0xC0) != 0x80) {
      ++state_.column;
    }
  }
}

// A comment runs up to its line feed, which the next round of the outer loop takes as white space.
void Cursor::skip_space() {
  while (!at_end()) {
    char c = peek();
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      advance(1);
    } else if (c == '#') {
      while (!at_end() && peek() != '\n') advance(1);
    } else {
      return;
    }
  }
}

base::Error Cursor::error_at(const State& at, std::string_view message) {
  return base::fail("line " + std::to_string(at.line) + ", column " + std::to_string(at.column) + ": " +
                    std::string(message));
}

base::Result<std::string> scan_iriref(Cursor& cursor) {
  cursor.advance(1);  // "<"
  std::string iri;
  while (true) {
    if (cursor.at_end()) return cursor.error("unterminated IRI");
    char c = cursor.peek();
    if (c == '>') {
      cursor.advance(1);
      return iri;
    }
    std::uint32_t code_point;
    if (c == '\\') {
      if (cursor.peek(1) != 'u' && cursor.peek(1) != 'U') return cursor.error("bad escape in IRI");
      VZ_ASSIGN_OR_RETURN(code_point, scan_uchar(cursor));
    } else {
      std::size_t length = 0;
      code_point = cursor.peek_code_point(&length);
      cursor.advance(length);
    }
    if (code_point <= 0x20 || code_point == '<' || code_point == '>' || code_point == '"' || code_point == '{' ||
        code_point == '}' || code_point == '|' || code_point == '^' || code_point == '`' || code_point == '\\') {
      return cursor.error("character not allowed in an IRI");
    }
    base::append_utf8(iri, code_point);
  }
}

base::Result<std::string> scan_string(Cursor& cursor) {
  char quote = cursor.peek();
  // Three quotes open the long form. An empty short string has just two, so it is read as short
  // and closes on the first round of the loop.
  bool long_form = cursor.peek(1) == quote && cursor.peek(2) == quote;
  Cursor::State start = cursor.save();
  cursor.advance(long_form ? 3 : 1);
  std::string value;
  while (true) {
    // Reported at the opening quote, since the end of the input says little about which string was
    // left open.
    if (cursor.at_end()) return Cursor::error_at(start, "unterminated string");
    char c = cursor.peek();
    if (c == quote) {
      if (!long_form) {
        cursor.advance(1);
        return value;
      }
      // The first three quotes in a row close a long string.
      if (cursor.peek(1) == quote && cursor.peek(2) == quote) {
        cursor.advance(3);
        return value;
      }
    }
    if (!long_form && (c == '\n' || c == '\r')) return cursor.error("line end in short string");
    if (c != '\\') {
      std::size_t length = 0;
      cursor.peek_code_point(&length);
      // The bytes are copied as they stand, line ends in long strings included.
      for (std::size_t i = 0; i < length; ++i) value += cursor.peek(i);
      cursor.advance(length);
      continue;
    }
    char escaped = cursor.peek(1);
    if (escaped == 'u' || escaped == 'U') {
      VZ_ASSIGN_OR_RETURN(std::uint32_t code_point, scan_uchar(cursor));
      base::append_utf8(value, code_point);
      continue;
    }
    switch (escaped) {
      case 't': value += '\t'; break;
      case 'b': value += '\b'; break;
      case 'n': value += '\n'; break;
      case 'r': value += '\r'; break;
      case 'f': value += '\f'; break;
      case '"': value += '"'; break;
      case '\'': value += '\''; break;
      case '\\': value += '\\'; break;
      // A backslash as the very last byte also ends here, since the peek after it gives '\0'.
      default: return cursor.error("bad escape in string");
    }
    cursor.advance(2);
  }
}

// Returns an empty string, with the cursor unmoved, when no name starts here. For "ex." the last
// good place is after "x", so "ex" is returned and the dot is left; in "a.b" the "b" moves the
// good place past the dot, which is then kept.
std::string scan_prefix(Cursor& cursor) {
  std::string prefix;
  Cursor::State good = cursor.save();
  std::size_t good_size = 0;
  bool first = true;
  while (!cursor.at_end()) {
    std::size_t length = 0;
    std::uint32_t c = cursor.peek_code_point(&length);
    bool ok = first ? is_pn_chars_base(c) : (is_pn_chars(c) || c == '.');
    if (!ok) break;
    for (std::size_t i = 0; i < length; ++i) prefix += cursor.peek(i);
    cursor.advance(length);
    first = false;
    if (c != '.') {
      good = cursor.save();
      good_size = prefix.size();
    }
  }
  // A name never ends in ".": the dot belongs to the statement.
  cursor.restore(good);
  prefix.resize(good_size);
  return prefix;
}

base::Result<std::string> scan_local_name(Cursor& cursor) {
  std::string local;
  Cursor::State good = cursor.save();
  std::size_t good_size = 0;
  bool first = true;
  while (!cursor.at_end()) {
    char c = cursor.peek();
    if (c == '%') {
      if (!is_hex(cursor.peek(1)) || !is_hex(cursor.peek(2))) return cursor.error("bad percent escape in local name");
      // A percent escape stays in the name as its three characters; it is checked but not decoded.
      local.append({c, cursor.peek(1), cursor.peek(2)});
      cursor.advance(3);
    } else if (c == '\\') {
      char escaped = cursor.peek(1);
      if (std::string_view("_~.-!$&'()*+,;=/?#@%").find(escaped) == std::string_view::npos || escaped == '\0') {
        return cursor.error("bad escape in local name");
      }
      local += escaped;
      cursor.advance(2);
    } else {
      std::size_t length = 0;
      std::uint32_t code_point = cursor.peek_code_point(&length);
      if (!local_char_ok(code_point, first)) break;
      for (std::size_t i = 0; i < length; ++i) local += cursor.peek(i);
      cursor.advance(length);
      // A plain dot is added without moving the good place, so it is cut off again unless more of
      // the name follows. An escaped "\." takes the branch above and counts as a full character,
      // so it may end the name.
      if (code_point == '.') {
        first = false;
        continue;
      }
    }
    first = false;
    good = cursor.save();
    good_size = local.size();
  }
  cursor.restore(good);
  local.resize(good_size);
  return local;
}

base::Result<std::string> scan_blank_label(Cursor& cursor) {
  std::size_t length = 0;
  std::uint32_t first = cursor.peek_code_point(&length);
  // With the first character checked here, the loop can take it untested, and the label is never
  // empty.
  if (length == 0 || !(is_pn_chars_u(first) || (first >= '0' && first <= '9'))) {
    return cursor.error("bad blank node label");
  }
  std::string label;
  Cursor::State good = cursor.save();
  std::size_t good_size = 0;
  bool at_first = true;
  while (!cursor.at_end()) {
    std::uint32_t c = cursor.peek_code_point(&length);
    bool ok = at_first || is_pn_chars(c) || c == '.';
    if (!ok) break;
    for (std::size_t i = 0; i < length; ++i) label += cursor.peek(i);
    cursor.advance(length);
    at_first = false;
    if (c != '.') {
      good = cursor.save();
      good_size = label.size();
    }
  }
  cursor.restore(good);
  label.resize(good_size);
  return label;
}

base::Result<std::string> scan_language_tag(Cursor& cursor) {
  std::string tag;
  while (is_alpha(cursor.peek())) {
    tag += cursor.peek();
    cursor.advance(1);
  }
  if (tag.empty()) return cursor.error("bad language tag");
  // The "-" is taken only when a letter or digit follows, so "en-US" is read whole, while "en-"
  // gives "en" and leaves the hyphen. Case is kept as written.
  while (cursor.peek() == '-' && (is_alpha(cursor.peek(1)) || is_digit(cursor.peek(1)))) {
    tag += '-';
    cursor.advance(1);
    while (is_alpha(cursor.peek()) || is_digit(cursor.peek())) {
      tag += cursor.peek();
      cursor.advance(1);
    }
  }
  return tag;
}

// The lexical form is kept exactly as written, sign and leading zeros included; only the datatype
// is worked out. "15" is an integer, "1.5" and ".5" are decimals, and "1e5" and "1.e5" are
// doubles.
base::Result<NumberToken> scan_number(Cursor& cursor) {
  NumberToken token;
  auto take = [&] {
    token.lexical += cursor.peek();
    cursor.advance(1);
  };
  auto take_digits = [&] {
    std::size_t count = 0;
    for (; is_digit(cursor.peek()); ++count) take();
    return count;
  };
  if (cursor.peek() == '+' || cursor.peek() == '-') take();
  std::size_t whole = take_digits();
  std::size_t fraction = 0;
  bool has_dot = false;
  // "1." is the integer 1 ending a statement unless digits or an exponent follow.
  char after_dot = cursor.peek(1);
  if (cursor.peek() == '.' && (is_digit(after_dot) || (whole > 0 && (after_dot == 'e' || after_dot == 'E')))) {
    has_dot = true;
    take();
    fraction = take_digits();
  }
  // A sign or dot with no digit on either side is not a number.
  if (whole == 0 && fraction == 0) return cursor.error("bad number");
  if (cursor.peek() == 'e' || cursor.peek() == 'E') {
    take();
    if (cursor.peek() == '+' || cursor.peek() == '-') take();
    if (take_digits() == 0) return cursor.error("missing digits in exponent");
    token.datatype = "http://www.w3.org/2001/XMLSchema#double";
  } else if (has_dot) {
    token.datatype = "http://www.w3.org/2001/XMLSchema#decimal";
  } else {
    token.datatype = "http://www.w3.org/2001/XMLSchema#integer";
  }
  return token;
}

}  // namespace vezuzo::rdf::n3
