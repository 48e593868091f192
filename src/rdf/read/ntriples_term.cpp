/*
 * Parses the text of a single N-Triples term into a Term. The text is checked as UTF-8, its first
 * byte after white space picks the IRI, blank-node or literal parser, and only white space may
 * follow. The parsers advance one shared cursor, and error columns come from where it stands, so
 * moving it earlier or later changes the column reported. The literal parser uses the IRI parser
 * for datatypes, and both decode numeric escapes through the same routine.
 */
#include "rdf/read/ntriples_term.h"

#include <string>

#include "base/text.h"
#include "rdf/iri.h"
#include "rdf/well_formed_term.h"
#include "base/utf8.h"

namespace vezuzo::rdf {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

class TermParser {
 public:
  explicit TermParser(std::string_view text) : text_(text) {}

  base::Result<Term> parse() {
    // Checking up front lets the parsers below copy non-ASCII bytes one at a time without looking
    // at sequences.
    if (!base::is_valid_utf8(text_)) return base::fail("term text is not valid UTF-8");
    skip_space();
    if (at_end()) return base::fail("empty term text");
    // A placeholder error: each branch below either assigns a real result or returns.
    base::Result<Term> term = base::fail("");
    char c = text_[pos_];
    if (c == '<') {
      auto iri = parse_iri();
      if (!iri.ok()) return iri.take_error();
      term = Term::iri(*iri);
    } else if (c == '_') {
      term = parse_blank();
    } else if (c == '"') {
      term = parse_literal();
    } else {
      return fail("expected '<', '_:' or '\"'");
    }
    if (!term.ok()) return term;
    skip_space();
    if (!at_end()) return fail("unexpected text after the term");
    return term;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  void skip_space() {
    while (!at_end() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                         text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  base::Error fail(std::string_view message) const {
    return base::fail("column " + std::to_string(pos_ + 1) + ": " + std::string(message));
  }

  base::Result<std::uint32_t> parse_uchar() {
    // At the letter after the backslash.
    std::size_t digits = text_[pos_] == 'u' ? 4 : 8;
    ++pos_;
    // Checked before the loop, which indexes `digits` bytes ahead without further bounds checks.
    if (pos_ + digits > text_.size()) return fail("truncated \\u escape");
    std::uint32_t cp = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      int v = base::hex_digit_value(text_[pos_ + i]);
      if (v < 0) return fail("bad hex digit in \\u escape");
      // Each digit shifts in four bits: "00E9" goes 0, 0, 0xE, 0xE9. Eight digits just fill the 32
      // bits, so nothing overflows.
      cp = cp << 4 | static_cast<std::uint32_t>(v);
    }
    pos_ += digits;
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      return fail("escape is not a Unicode scalar value");
    }
    return cp;
  }

  // Expects the cursor on '<' and leaves it just past '>'.
  base::Result<std::string> parse_iri() {
    ++pos_;  // '<'
    std::string iri;
    while (true) {
      if (at_end()) return fail("unterminated IRI");
      char c = text_[pos_];
      auto u = static_cast<unsigned char>(c);
      if (c == '>') {
        ++pos_;
        break;
      }
      std::uint32_t cp;
      if (c == '\\') {
        ++pos_;
        if (at_end() || (text_[pos_] != 'u' && text_[pos_] != 'U')) {
          return fail("bad escape in IRI");
        }
        VZ_ASSIGN_OR_RETURN(cp, parse_uchar());
      } else {
        cp = u;
        ++pos_;
      }
      if (cp <= 0x20 || cp == '<' || cp == '"' || cp == '{' || cp == '}' || cp == '|' ||
          cp == '^' || cp == '`' || cp == '\\' || cp == '>') {
        return fail("character not allowed in an IRI");
      }
      // Only a decoded escape is a whole code point. A raw byte may be part of a multi-byte
      // sequence, and encoding it again would garble the character.
      if (c == '\\') {
        base::append_utf8(iri, cp);
      } else {
        iri += c;
      }
    }
    // Also covers datatype IRIs, since the literal parser comes through here.
    if (!has_iri_scheme(iri)) return fail("relative IRI <" + iri + ">");
    return iri;
  }

  base::Result<Term> parse_blank() {
    if (pos_ + 1 >= text_.size() || text_[pos_ + 1] != ':') return fail("expected '_:'");
    pos_ += 2;
    std::size_t start = pos_;
    // PN_CHARS_U | digit first, then PN_CHARS | '.', not ending with '.'; any
    // non-ASCII character counts as a name character here.
    while (!at_end()) {
      char c = text_[pos_];
      bool ok = is_alpha(c) || is_digit(c) || c == '_' || c == '-' || c == '.' ||
                static_cast<unsigned char>(c) >= 0x80;
      if (!ok) break;
      ++pos_;
    }
    while (pos_ > start && text_[pos_ - 1] == '.') --pos_;
    // Trailing dots have been handed back: "_:a." gives the label "a", and parse() then refuses
    // the dot as text after the term. "_:." leaves an empty label.
    std::string_view label = text_.substr(start, pos_ - start);
    if (label.empty()) return fail("empty blank-node label");
    if (label[0] == '-' || label[0] == '.') return fail("bad first character of blank-node label");
    return Term::blank(label);
  }

  base::Result<Term> parse_literal() {
    ++pos_;  // '"'
    std::string lexical;
    while (true) {
      if (at_end()) return fail("unterminated string");
      char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        break;
      }
      // Only raw line ends are refused; the escapes \n and \r below add the same characters to the
      // value.
      if (c == '\n' || c == '\r') return fail("line end in string");
      if (c != '\\') {
        lexical += c;
        ++pos_;
        continue;
      }
      ++pos_;
      if (at_end()) return fail("unterminated escape");
      char e = text_[pos_];
      switch (e) {
        case 't': lexical += '\t'; break;
        case 'b': lexical += '\b'; break;
        case 'n': lexical += '\n'; break;
        case 'r': lexical += '\r'; break;
        case 'f': lexical += '\f'; break;
        case '"': lexical += '"'; break;
        case '\'': lexical += '\''; break;
        case '\\': lexical += '\\'; break;
        case 'u':
        case 'U': {
          VZ_ASSIGN_OR_RETURN(std::uint32_t cp, parse_uchar());
          base::append_utf8(lexical, cp);
          // parse_uchar() has already moved past the digits, so this skips the increment below,
          // which would drop the next character.
          continue;
        }
        default: return fail("bad escape in string");
      }
      ++pos_;
    }
    if (!at_end() && text_[pos_] == '@') {
      ++pos_;
      std::size_t start = pos_;
      while (!at_end() && (is_alpha(text_[pos_]) || is_digit(text_[pos_]) || text_[pos_] == '-')) {
        ++pos_;
      }
      std::string_view tag = text_.substr(start, pos_ - start);
      if (!is_language_tag_syntax(tag)) return fail("malformed language tag");
      return Term::lang_literal(lexical, tag);
    }
    // A single '^' does not match, so the literal is returned as a plain one and parse() reports
    // the '^' as unexpected text.
    if (pos_ + 1 < text_.size() && text_[pos_] == '^' && text_[pos_ + 1] == '^') {
      pos_ += 2;
      // parse_iri() steps over its first byte unchecked, so the '<' must be confirmed here.
      if (at_end() || text_[pos_] != '<') return fail("expected '<' after '^^'");
      VZ_ASSIGN_OR_RETURN(std::string datatype, parse_iri());
      return Term::typed_literal(lexical, datatype);
    }
    return Term::literal(lexical);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

base::Result<Term> parse_ntriples_term(std::string_view text) { return TermParser(text).parse(); }

}  // namespace vezuzo::rdf
