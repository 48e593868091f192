// The token handlers of SyntaxGuard: one per lexical state.

#include "rdf/read/syntax_guard.h"

#include "base/text.h"
#include "rdf/read/syntax_guard_chars.h"

namespace vezuzo::rdf {

using namespace guard;

// Reads a byte that lies between tokens and picks the state for the bytes after it. byte_name and
// byte_string also call it to replay the byte that ended their token. They must set state_ to
// Normal first, since a space returns here without touching it. The position saved below stays put
// until the next token, so error_at_token points at a token's start.
bool SyntaxGuard::byte_normal(char c) {
  if (is_space(c)) return true;
  token_line_ = line_;
  token_column_ = column_;
  switch (c) {
    case '#': state_ = State::Comment; return true;
    case '<':
      // The IRI is not counted as a term yet: end_iri must first see whether it belongs to a
      // directive.
      state_ = State::Iri;
      iri_head_length_ = 0;
      iri_scheme_done_ = false;
      iri_has_scheme_ = false;
      return true;
    case '"':
    case '\'':
      state_ = State::QuoteOpen;
      quote_ = c;
      quote_run_ = 1;
      return count_term();
    case '[':
    case '(':
      if (!turtle_like_) return error(std::string("'") + c + "' is not allowed here");
      last_ = Last::Punct;
      return open_nesting();
    case '{':
      // serd's Turtle mode takes graph blocks and drops their triples.
      if (!trig_) return error("'{' is not allowed outside TriG");
      // A term right before '{' is the graph's name, so "ex:g {" is refused here. A '{' at the
      // start, after a '.' or after a '}' has no name and passes.
      if (last_ == Last::Term && !allow_named_graphs_) {
        return error("Named graphs are not allowed");
      }
      last_ = Last::Punct;
      return open_nesting();
    case ']':
    case ')':
    case '}':
      if (!turtle_like_) return error(std::string("'") + c + "' is not allowed here");
      // serd fails on a stray closer without saying where.
      if (depth_ == 0) return error(std::string("unbalanced '") + c + "'");
      --depth_;
      // A closed graph block ends things as a dot does, so a '{' after it is not taken for a named
      // graph. A closed '[...]' or '(...)' stands as a term.
      last_ = c == '}' ? Last::Dot : Last::Term;
      return true;
    case '.':
      terms_in_statement_ = 0;
      last_ = Last::Dot;
      return true;
    case ',':
    case ';':
      last_ = Last::Punct;
      return true;
    case '^':
      last_ = Last::Caret;
      after_caret_ = true;
      return true;
    default:
      state_ = State::Name;
      name_has_colon_ = c == ':';
      if (name_has_colon_) {
        name_.clear();  // the empty prefix
      } else {
        name_.assign(1, c);
      }
      pending_dots_ = 0;
      return true;
  }
}

// Only the text before the first ':' is kept in name_, which is all the prefix lookup needs: for
// "ex:a:b" it stays "ex".
bool SyntaxGuard::byte_name(char c) {
  if (label_start_) {
    label_start_ = false;
    // For "_:b1" this is the offset just past the 'b', so the inserted '_' gives "_:b_1".
    if ((c == 'b' || c == 'B') && label_splits_) label_splits_->push_back(chunk_offset_);
  }
  if (c == '.') {
    // The next byte decides what a dot is: in "1.5" the 5 makes it part of the name, in "ex:a. "
    // the space makes it the end of the statement.
    ++pending_dots_;
    return true;
  }
  // A ':' also ends a word that opens with '@', so "@prefix:" is the keyword followed by the empty
  // prefix.
  if (ends_name(c) || (c == ':' && name_[0] == '@')) {
    // Saved because end_name clears the counter. The name must end before its dots are replayed: a
    // dot resets terms_in_statement_, and the name belongs to the statement before it.
    int dots = pending_dots_;
    state_ = State::Normal;
    if (!end_name()) return false;
    for (; dots > 0; --dots) if (!byte_normal('.')) return false;
    return byte_normal(c);
  }
  if (pending_dots_ > 0 && !name_has_colon_) name_.append(pending_dots_, '.');
  pending_dots_ = 0;
  if (c == ':' && name_has_colon_ && name_ == "_") {
    // "_:s:p" is a blank node followed by the prefixed name ":p".
    state_ = State::Normal;
    if (!end_name()) return false;
    return byte_normal(c);
  }
  if (c == '\\') {
    state_ = State::NameEscape;
  } else if (!name_has_colon_) {
    if (c == ':') {
      name_has_colon_ = true;
      label_start_ = name_ == "_";
    } else {
      name_ += c;
    }
  }
  return true;
}

bool SyntaxGuard::end_name() {
  if (pending_dots_ > 0) {
    // Trailing dots end the statement; the caller replays them.
    pending_dots_ = 0;
  }
  if (name_.starts_with('@') && !name_has_colon_) {
    if (turtle_like_ && name_ == "@prefix") {
      last_ = Last::PrefixKeyword;
    } else if (turtle_like_ && name_ == "@base") {
      last_ = Last::BaseKeyword;
    } else {
      last_ = Last::Term;  // a language tag
    }
    return true;
  }
  if (!name_has_colon_) {
    // These keywords match in any letter case, unlike "@prefix" and "@base" above.
    if (turtle_like_ && equals_ci(name_, "PREFIX")) {
      last_ = Last::PrefixKeyword;
    } else if (turtle_like_ && equals_ci(name_, "BASE")) {
      last_ = Last::BaseKeyword;
    } else if (trig_ && equals_ci(name_, "GRAPH")) {
      last_ = Last::GraphKeyword;
    } else if (turtle_like_ && is_bare_word(name_)) {
      after_caret_ = false;
      last_ = Last::Term;
    } else {
      // serd takes other words for prefixed names without a colon.
      return error_at_token("unexpected word \"" + name_ + "\"");
    }
    return true;
  }
  if (name_ == "_") {
    if (!count_term()) return false;
    last_ = Last::Term;
    return true;
  }
  if (!turtle_like_) return error_at_token("prefixed names are not allowed here");
  // Tested before the lookup, because a declaration may name a prefix not seen so far. Declaring
  // one twice leaves the set as it was.
  if (last_ == Last::PrefixKeyword) {
    prefixes_.insert(name_);
    last_ = Last::PrefixName;
    return true;
  }
  if (turtle_like_ && !prefixes_.contains(name_)) {
    return error_at_token("undefined prefix \"" + name_ + ":\"");
  }
  if (!count_term()) return false;
  last_ = Last::Term;
  return true;
}

// Follows the head of the IRI until a ':' or a character no scheme can hold settles the matter.
// "http:" meets the ':' with a head of 4 and has a scheme; ":x", "a/b" and "1a:" have none.
bool SyntaxGuard::iri_char(std::uint32_t cp) {
  if (iri_scheme_done_) return true;
  char c = cp < 0x80 ? static_cast<char>(cp) : '\0';
  if (c == ':') {
    iri_has_scheme_ = iri_head_length_ > 0;
    iri_scheme_done_ = true;
  } else if (is_alpha(c) ||
             (iri_head_length_ > 0 && (is_digit(c) || c == '+' || c == '-' || c == '.'))) {
    ++iri_head_length_;
  } else {
    iri_scheme_done_ = true;
  }
  return true;
}

bool SyntaxGuard::end_iri() {
  state_ = State::Normal;
  bool relative = !iri_has_scheme_;
  // Both directive cases return before count_term, so their IRIs do not count as terms of a
  // statement.
  if (last_ == Last::PrefixName) {
    last_ = Last::DirectiveEnd;
    if (relative && !has_base_) return error_at_token("relative namespace IRI with no base IRI");
    return true;
  }
  if (last_ == Last::BaseKeyword) {
    last_ = Last::DirectiveEnd;
    if (relative && !has_base_) return error_at_token("relative base IRI with no base IRI");
    // Set after the check, so the first base must have a scheme unless the caller supplied a base.
    // Relative IRIs pass from here on.
    has_base_ = true;
    return true;
  }
  if (turtle_like_ && relative && !has_base_) {
    return error_at_token("relative IRI with no base IRI");
  }
  if (!count_term()) return false;
  last_ = Last::Term;
  return true;
}

// The effects of a whole plain token read byte by byte, for feed's fast path.
bool SyntaxGuard::end_plain_iri() {
  // plain_token_end accepts only IRIs with a scheme, so the result iri_char would have reached is
  // filled in.
  iri_scheme_done_ = true;
  iri_has_scheme_ = true;
  return end_iri();
}

bool SyntaxGuard::end_plain_string() {
  if (!count_term()) return false;
  last_ = Last::Term;
  return true;
}

bool SyntaxGuard::byte_iri(char c) {
  auto u = static_cast<unsigned char>(c);
  if (c == '>') return end_iri();
  if (c == '\\') {
    state_ = State::Escape;
    escape_line_ = line_;
    escape_column_ = column_;
    escape_return_ = State::Iri;
    escape_digits_ = -1;
    return true;
  }
  if (u < 0x80 && forbidden_in_iri(u)) {
    return error("character " + base::code_point_text(u) + " not allowed in an IRI");
  }
  // Bytes of non-ASCII characters all go in as 0x80, enough to tell iri_char that no scheme
  // continues.
  return iri_char(u < 0x80 ? u : 0x80);
}

bool SyntaxGuard::byte_string(char c) {
  if (state_ == State::QuoteOpen) {
    if (c == quote_) {
      if (++quote_run_ == 3) {
        state_ = State::LongString;
        quote_run_ = 0;
      }
      return true;
    }
    // The string ended at its second quote, so c already belongs to the next token and is
    // replayed.
    if (quote_run_ == 2) {  // an empty short string
      state_ = State::Normal;
      last_ = Last::Term;
      return byte_normal(c);
    }
    state_ = State::ShortString;
  }
  if (c == '\\') {
    escape_return_ = state_;
    state_ = State::Escape;
    escape_line_ = line_;
    escape_column_ = column_;
    escape_digits_ = -1;
    // Without this, quotes on either side of an escape would add up to a closing run of three.
    quote_run_ = 0;
    return true;
  }
  if (state_ == State::ShortString) {
    if (c == quote_) {
      state_ = State::Normal;
      last_ = Last::Term;
    } else if (c == '\n' || c == '\r') {
      return error("line end in short string");
    }
    return true;
  }
  if (c == quote_) {
    if (++quote_run_ == 3) {
      state_ = State::Normal;
      last_ = Last::Term;
    }
  } else {
    quote_run_ = 0;
  }
  return true;
}

bool SyntaxGuard::byte_escape(char c) {
  bool in_iri = escape_return_ == State::Iri;
  if (escape_digits_ < 0) {
    if (c == 'u' || c == 'U') {
      escape_digits_ = c == 'u' ? 4 : 8;
      escape_value_ = 0;
      return true;
    }
    if (!in_iri) {
      switch (c) {
        case 't': case 'b': case 'n': case 'r': case 'f': case '"': case '\'': case '\\':
          state_ = escape_return_;
          return true;
        default: break;
      }
    }
    return error(std::string("bad escape \\") + (static_cast<unsigned char>(c) < 0x80 ? c : '?') +
                 (in_iri ? " in IRI" : " in string"));
  }
  int v = base::hex_digit_value(c);
  if (v < 0) return error("bad hex digit in \\u escape");
  // Eight digits fill the 32 bits exactly, so no shift loses a digit.
  escape_value_ = (escape_value_ << 4) | static_cast<std::uint32_t>(v);
  if (--escape_digits_ > 0) return true;
  state_ = escape_return_;
  std::uint32_t cp = escape_value_;
  if (cp >= 0xD800 && cp <= 0xDFFF) {
    return error_at_escape("escape of surrogate " + base::code_point_text(cp));
  }
  if (cp > 0x10FFFF) return error_at_escape("escape beyond U+10FFFF");
  if (in_iri) {
    if (forbidden_in_iri(cp)) {
      return error_at_escape("escaped character " + base::code_point_text(cp) + " not allowed in an IRI");
    }
    // An escaped character counts towards the scheme like a plain one.
    return iri_char(cp);
  }
  return true;
}

}  // namespace vezuzo::rdf
