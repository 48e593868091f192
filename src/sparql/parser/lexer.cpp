/*
 * Turns query text into a vector of tokens in one forward pass, stopping at the first error. run()
 * skips white space and comments, notes the position and lets next() choose a reader by the first
 * few characters; the reader fills in the token and moves pos_ past it. Readers fail through
 * fail_here(), which keeps the message and position for run() to put into the result. Wherever a
 * line break is consumed, line_ and line_start_ have to follow, or later positions would be wrong.
 */
#include "sparql/parser/lexer.h"

#include <cstring>

#include "rdf/name_chars.h"
#include "base/text.h"
#include "base/utf8.h"

namespace vezuzo::sparql {

std::string position_suffix(std::uint32_t line, std::uint32_t column) {
  return " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

namespace {

bool is_digit(std::uint32_t c) { return c >= '0' && c <= '9'; }

class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  // The last token has only its position set and marks the end of the text, so a successful result
  // is not empty.
  base::Result<std::vector<Token>> run() {
    std::vector<Token> out;
    out.reserve(s_.size() / 4 + 4);
    while (true) {
      skip_space();
      Token t;
      t.line = line_;
      t.column = column();
      if (pos_ >= s_.size()) {
        out.push_back(std::move(t));
        return out;
      }
      if (!next(t)) return base::fail(error_ + position_suffix(err_line_, err_col_));
      out.push_back(std::move(t));
    }
  }

 private:
  // Counts bytes from 1, so a two-byte character moves the column by two.
  std::uint32_t column() const { return static_cast<std::uint32_t>(pos_ - line_start_ + 1); }
  // Gives a zero character past the end, so callers can look ahead without a bounds check; a NUL
  // byte in the text looks the same.
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0';
  }
  bool fail_here(std::string message) {
    error_ = std::move(message);
    err_line_ = line_;
    err_col_ = column();
    return false;
  }
  // To be called once pos_ is past the line break, as the new line is taken to start at pos_.
  void advance_newline() {
    ++line_;
    line_start_ = pos_;
  }

  // A carriage return is plain space, so CRLF counts as one line. A comment is skipped up to its
  // line break, which the next turn of the loop then counts.
  void skip_space() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '\n') {
        ++pos_;
        advance_newline();
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == '#') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // Decodes one code point at pos_ without consuming it; 0 length when invalid.
  base::DecodedChar code_point_at(std::size_t at) const {
    return base::decode_utf8(s_.substr(at, std::min<std::size_t>(4, s_.size() - at)));
  }

  // At a backslash followed by u or U: appends the code point.
  bool unicode_escape(std::string& out) {
    std::size_t digits = peek(1) == 'u' ? 4 : 8;
    std::uint32_t cp = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      int h = base::hex_digit_value(peek(2 + i));
      if (h < 0) return fail_here("bad unicode escape");
      cp = cp * 16 + static_cast<std::uint32_t>(h);
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return fail_here("unicode escape is not a character");
    pos_ += 2 + digits;
    base::append_utf8(out, cp);
    return true;
  }

  // Copies one (valid UTF-8) character; fails on bad bytes.
  bool copy_char(std::string& out) {
    auto d = code_point_at(pos_);
    if (d.length == 0) return fail_here("invalid UTF-8");
    out.append(s_.substr(pos_, d.length));
    pos_ += d.length;
    return true;
  }

  // Needs pos_ before the end of the text. The order of the tests matters: numbers go before
  // punctuation so that -5 and .5 are not split, and two-character operators before single ones so
  // that != is not read as '!' and '='.
  bool next(Token& t) {
    char c = s_[pos_];
    switch (c) {
      case '<': return lt_or_iri(t);
      case '"':
      case '\'': return string(t);
      case '?':
      case '$': return var_or_question(t);
      case '_':
        if (peek(1) == ':') return blank_label(t);
        break;
      case '@': return lang_tag(t);
      case '(':
      case '[': return bracket(t);
      default: break;
    }
    if (is_digit(static_cast<unsigned char>(c)) ||
        (c == '.' && is_digit(static_cast<unsigned char>(peek(1))))) {
      return number(t);
    }
    // A sign touching a digit belongs to the number, so 3-1 gives the integers 3 and -1 and no
    // minus token; the reader of the tokens has to allow for that.
    if ((c == '+' || c == '-') && (is_digit(static_cast<unsigned char>(peek(1))) ||
                                   (peek(1) == '.' && is_digit(static_cast<unsigned char>(peek(2)))))) {
      return number(t);
    }
    static constexpr const char* kTwo[] = {"!=", "<=", ">=", "&&", "||", "^^"};
    for (const char* two : kTwo) {
      if (c == two[0] && peek(1) == two[1]) {
        t.kind = TokenKind::Punct;
        t.text = two;
        pos_ += 2;
        return true;
      }
    }
    // strchr() also matches the zero that ends its list, hence the test for a NUL byte.
    if (std::strchr("{})].,;=>!+-*/^|", c) && c != '\0') {
      t.kind = TokenKind::Punct;
      t.text = std::string(1, c);
      ++pos_;
      return true;
    }
    return name(t);
  }

  // Makes one token of an empty pair, even with space or comments inside. If something else
  // follows, position and line count go back to just after the bracket, or run() would count the
  // same line breaks twice.
  bool bracket(Token& t) {
    char close = s_[pos_] == '(' ? ')' : ']';
    std::size_t save = pos_, save_line = line_, save_start = line_start_;
    ++pos_;
    skip_space();
    t.kind = TokenKind::Punct;
    if (peek() == close) {
      ++pos_;
      t.text = close == ')' ? "()" : "[]";
      return true;
    }
    pos_ = save + 1;
    line_ = static_cast<std::uint32_t>(save_line);
    line_start_ = save_start;
    t.text = std::string(1, s_[save]);
    return true;
  }

  // The first pass moves nothing and decides between operator and IRI. In ?a < ?b the space ends
  // it and '<' is an operator, but ?a<?b&&?c>?d without spaces holds the IRI ?b&&?c.
  bool lt_or_iri(Token& t) {
    // An IRI when a '>' closes it before any character IRIs may not hold.
    std::size_t i = pos_ + 1;
    while (i < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[i]);
      if (c == '>') break;
      if (c <= 0x20 || c == '<' || c == '"' || c == '{' || c == '}' || c == '|' || c == '^' ||
          c == '`')
        break;
      if (c == '\\' && (i + 1 >= s_.size() || (s_[i + 1] != 'u' && s_[i + 1] != 'U'))) break;
      ++i;
    }
    if (i >= s_.size() || s_[i] != '>') {
      t.kind = TokenKind::Punct;
      t.text = peek(1) == '=' ? "<=" : "<";
      pos_ += t.text.size();
      return true;
    }
    t.kind = TokenKind::Iri;
    ++pos_;
    // Needs no bounds check: the first pass found a '>' ahead, and neither an escape nor a whole
    // character can step over it.
    while (s_[pos_] != '>') {
      if (s_[pos_] == '\\') {
        std::size_t before = t.text.size();
        if (!unicode_escape(t.text)) return false;
        unsigned char decoded = static_cast<unsigned char>(t.text[before]);
        if (t.text.size() - before == 1 &&
            (decoded <= 0x20 || std::strchr("<>\"{}|^`\\", decoded)))
          return fail_here("escaped character not allowed in IRI");
      } else if (!copy_char(t.text)) {
        return false;
      }
    }
    ++pos_;
    return true;
  }

  bool string(Token& t) {
    char q = s_[pos_];
    // Two quotes alone are the empty short string; three open the long form, which may hold line
    // breaks and lone quotes.
    bool long_form = peek(1) == q && peek(2) == q;
    pos_ += long_form ? 3 : 1;
    t.kind = TokenKind::String;
    while (true) {
      if (pos_ >= s_.size()) return fail_here("unterminated string");
      char c = s_[pos_];
      if (c == q) {
        if (!long_form) {
          ++pos_;
          return true;
        }
        if (peek(1) == q && peek(2) == q) {
          // """a"""" ends with the last three quotes.
          while (peek(3) == q) {
            t.text += q;
            ++pos_;
          }
          pos_ += 3;
          return true;
        }
        t.text += c;
        ++pos_;
        continue;
      }
      if (c == '\\') {
        char e = peek(1);
        if (e == 'u' || e == 'U') {
          if (!unicode_escape(t.text)) return false;
          continue;
        }
        // The two lists run in parallel: n is at index 2 of the first, and index 2 of the second
        // is a line feed.
        const char* from = "tbnrf\"'\\";
        const char* to = "\t\b\n\r\f\"'\\";
        const char* hit = e ? std::strchr(from, e) : nullptr;
        if (!hit) return fail_here("bad escape in string");
        t.text += to[hit - from];
        pos_ += 2;
        continue;
      }
      if (!long_form && (c == '\n' || c == '\r')) return fail_here("line break in string");
      if (c == '\n') {
        t.text += c;
        ++pos_;
        advance_newline();
        continue;
      }
      if (!copy_char(t.text)) return false;
    }
  }

  // Reads VARNAME-like characters starting at pos_; returns the end.
  std::size_t scan_varname(std::size_t at) const {
    bool first = true;
    while (at < s_.size()) {
      auto d = code_point_at(at);
      if (d.length == 0) break;
      bool ok = first ? (rdf::is_pn_chars_u(d.code_point) || is_digit(d.code_point))
                      : rdf::is_name_continuation(d.code_point);
      if (!ok) break;
      first = false;
      at += d.length;
    }
    return at;
  }

  bool var_or_question(Token& t) {
    std::size_t end = scan_varname(pos_ + 1);
    if (end == pos_ + 1) {
      if (s_[pos_] == '$') return fail_here("'$' without a variable name");
      t.kind = TokenKind::Punct;
      t.text = "?";
      ++pos_;
      return true;
    }
    t.kind = TokenKind::Var;
    t.text = std::string(s_.substr(pos_ + 1, end - pos_ - 1));
    pos_ = end;
    return true;
  }

  // PN_CHARS sequence that may hold '.' inside but not at its end.
  std::size_t scan_dotted(std::size_t at, bool first_digit_ok) const {
    // Marks the end of the last character that was not a dot. For "b1. " the result is just after
    // the 1, leaving the dot to be a token of its own, while a.b is taken whole.
    std::size_t last_good = at;
    bool first = true;
    while (at < s_.size()) {
      if (s_[at] == '.') {
        if (first) break;
        ++at;
        continue;
      }
      auto d = code_point_at(at);
      if (d.length == 0) break;
      bool ok = first ? (rdf::is_pn_chars_u(d.code_point) || (first_digit_ok && is_digit(d.code_point)))
                      : rdf::is_pn_chars(d.code_point);
      if (!ok) break;
      first = false;
      at += d.length;
      last_good = at;
    }
    return last_good;
  }

  bool blank_label(Token& t) {
    std::size_t start = pos_ + 2;
    std::size_t end = scan_dotted(start, true);
    if (end == start) return fail_here("blank node label expected after '_:'");
    t.kind = TokenKind::BlankLabel;
    t.text = std::string(s_.substr(start, end - start));
    pos_ = end;
    return true;
  }

  bool lang_tag(Token& t) {
    std::size_t i = pos_ + 1;
    auto alpha = [&](std::size_t k) {
      return k < s_.size() && ((s_[k] >= 'a' && s_[k] <= 'z') || (s_[k] >= 'A' && s_[k] <= 'Z'));
    };
    if (!alpha(i)) return fail_here("language tag expected after '@'");
    while (alpha(i)) ++i;
    while (i < s_.size() && s_[i] == '-') {
      std::size_t j = i + 1;
      while (alpha(j) || (j < s_.size() && is_digit(static_cast<unsigned char>(s_[j])))) ++j;
      // A hyphen with nothing usable after it stays outside the tag: @en-GB is taken whole, @en-
      // yields en.
      if (j == i + 1) break;
      i = j;
    }
    t.kind = TokenKind::LangTag;
    t.text = std::string(s_.substr(pos_ + 1, i - pos_ - 1));
    pos_ = i;
    return true;
  }

  bool number(Token& t) {
    std::size_t i = pos_;
    if (s_[i] == '+' || s_[i] == '-') ++i;
    auto digits = [&] {
      std::size_t n = 0;
      while (i < s_.size() && is_digit(static_cast<unsigned char>(s_[i]))) ++i, ++n;
      return n;
    };
    std::size_t int_digits = digits();
    bool has_dot = false;
    std::size_t frac_digits = 0;
    std::size_t before_dot = i;
    if (i < s_.size() && s_[i] == '.') {
      ++i;
      frac_digits = digits();
      has_dot = true;
    }
    bool has_exp = false;
    // An exponent counts only when a digit follows, after an optional sign: 2e-3 is a Double, but
    // 2em is the Integer 2 and then the word em.
    if (i < s_.size() && (s_[i] == 'e' || s_[i] == 'E')) {
      std::size_t j = i + 1;
      if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
      if (j < s_.size() && is_digit(static_cast<unsigned char>(s_[j]))) {
        i = j;
        digits();
        has_exp = true;
      }
    }
    if (has_dot && frac_digits == 0 && !has_exp) {
      // "1." is the integer 1 followed by a dot.
      i = before_dot;
      has_dot = false;
    }
    if (int_digits == 0 && frac_digits == 0) return fail_here("number expected");
    t.kind = has_exp ? TokenKind::Double : has_dot ? TokenKind::Decimal : TokenKind::Integer;
    t.text = std::string(s_.substr(pos_, i - pos_));
    pos_ = i;
    return true;
  }

  // Keywords, or a prefixed name when a ':' follows the prefix.
  bool name(Token& t) {
    std::size_t start = pos_;
    // A ':' at the start means the empty prefix. Dots are scanned in case a prefix holds them:
    // a.b:c is one prefixed name, while a.b with no colon gives the word a, then a dot.
    std::size_t end = s_[pos_] == ':' ? pos_ : scan_dotted(pos_, false);
    if (end < s_.size() && s_[end] == ':') {
      t.kind = TokenKind::PrefixedName;
      t.text = std::string(s_.substr(start, end - start));
      pos_ = end + 1;
      return local_name(t);
    }
    if (end == start) return fail_here("unexpected character '" + std::string(1, s_[pos_]) + "'");
    // Keywords are plain words; a dot inside one is not part of it.
    std::size_t word_end = start;
    while (word_end < end && s_[word_end] != '.') ++word_end;
    t.kind = TokenKind::Word;
    t.text = std::string(s_.substr(start, word_end - start));
    pos_ = word_end;
    return true;
  }

  // Reads what follows the colon, possibly nothing. Dots are taken on trial: they are appended
  // without moving the last_good marks, and the end of the method cuts back to those marks. For
  // "ex:a.b. " the text grows to "a.b." and shrinks to "a.b", with pos_ on the final dot.
  bool local_name(Token& t) {
    std::string& out = t.local;
    std::size_t last_good_size = 0, last_good_pos = pos_;
    bool first = true;
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c == '%') {
        if (base::hex_digit_value(peek(1)) < 0 || base::hex_digit_value(peek(2)) < 0) return fail_here("bad %-escape in name");
        out.append(s_.substr(pos_, 3));
        pos_ += 3;
      } else if (c == '\\') {
        char e = peek(1);
        if (!e || !std::strchr("_~.-!$&'()*+,;=/?#@%", e)) return fail_here("bad escape in name");
        // The backslash is dropped, so a\,b gives a,b; an escaped dot moves the marks and may
        // therefore end the name.
        out += e;
        pos_ += 2;
      } else if (c == '.' && !first) {
        out += c;
        ++pos_;
        continue;
      } else if (c == ':') {
        out += c;
        ++pos_;
      } else {
        auto d = code_point_at(pos_);
        // Invalid UTF-8 just ends the name; next() then fails on it as an unexpected character.
        if (d.length == 0) break;
        bool ok = first ? (rdf::is_pn_chars_u(d.code_point) || is_digit(d.code_point))
                        : rdf::is_pn_chars(d.code_point);
        if (!ok) break;
        out.append(s_.substr(pos_, d.length));
        pos_ += d.length;
      }
      first = false;
      last_good_size = out.size();
      last_good_pos = pos_;
    }
    out.resize(last_good_size);
    pos_ = last_good_pos;
    return true;
  }

  // A view, so the text must stay alive while run() works; the tokens own their strings.
  std::string_view s_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1;
  std::size_t line_start_ = 0;
  std::string error_;
  std::uint32_t err_line_ = 0, err_col_ = 0;
};

}  // namespace

base::Result<std::vector<Token>> tokenize(std::string_view text) { return Lexer(text).run(); }

}  // namespace vezuzo::sparql
