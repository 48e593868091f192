/*
 * Checks RDF text one byte at a time and stops at the first error, giving its line and column.
 * feed() takes the document in chunks, validates UTF-8 and passes the bytes that can change the
 * state to the handler for that state; end_name() and end_iri() then judge a finished token by
 * last_, the kind of token before it. Position, nesting depth, known prefixes and any half-read
 * character or token carry over between chunks, so these must come in document order. After the
 * last chunk, finish() reports a token cut short. The first error sticks and is returned by later
 * calls.
 */
#include "rdf/syntax_guard.h"

#include "rdf/reader.h"

namespace vezuzo::rdf {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Bytes that end a name token.
bool ends_name(char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\r': case '<': case '"': case '\'': case '{':
    case '}': case '[': case ']': case '(': case ')': case ',': case ';': case '#': case '^':
      return true;
    default:
      return false;
  }
}
// Takes a code point rather than a byte, so that byte_iri() can test raw characters and
// byte_escape() the value of a finished numeric escape by one rule.
bool forbidden_in_iri(std::uint32_t c) {
  return c <= 0x20 || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' ||
         c == '^' || c == '`' || c == '\\';
}
bool equals_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
// Four hex digits up to U+FFFF, six above: 0x20 gives "U+0020" and 0x1F600 gives "U+01F600".
std::string code_point_text(std::uint32_t c) {
  static const char* digits = "0123456789ABCDEF";
  std::string out = "U+";
  for (int shift = c > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) out += digits[(c >> shift) & 0xF];
  return out;
}

// Words Turtle allows without a colon: 'a', the booleans and numbers.
bool is_bare_word(std::string_view word) {
  if (word == "a" || word == "true" || word == "false") return true;
  char c = word.empty() ? '\0' : word[0];
  return is_digit(c) || c == '+' || c == '-' || c == '.';
}

// A true entry lets feed() skip the byte without calling a handler, so it may be set only where
// feed() itself accounts for all the handler would do. A false entry is merely slower.
struct Tables {
  bool iri_plain[256] = {};
  bool string_plain[256] = {};
  bool comment_plain[256] = {};
  bool name_plain[256] = {};
  bool scheme_plain[256] = {};  // letters only: digits, '+', '-', '.' need the slow path
  bool label_plain[256] = {};   // blank labels hold no ':' or '%'
};

const Tables& tables() {
  static const Tables t = [] {
    Tables t;
    // Space, control bytes, DEL and bytes from 0x80 up stay false here, so that they reach the
    // UTF-8 check and the handlers.
    for (int c = 0x21; c < 0x7F; ++c) {
      t.iri_plain[c] = !forbidden_in_iri(static_cast<std::uint32_t>(c)) && c != '>';
      t.name_plain[c] = is_alpha(static_cast<char>(c)) || is_digit(static_cast<char>(c)) ||
                        c == '_' || c == '-' || c == ':' || c == '%';
      t.scheme_plain[c] = is_alpha(static_cast<char>(c));
      t.label_plain[c] = t.name_plain[c] && c != ':' && c != '%';
    }
    for (int c = 0x01; c < 0x80; ++c) {
      t.string_plain[c] = c != '\\' && c != '\n' && c != '\r';
      t.comment_plain[c] = c != '\n' && c != '\r';
    }
    return t;
  }();
  return t;
}

}  // namespace

SyntaxGuard::SyntaxGuard(ReadSyntax syntax, bool has_base, bool allow_named_graphs,
                         std::size_t max_depth)
    : turtle_like_(syntax == ReadSyntax::Turtle || syntax == ReadSyntax::TriG),
      trig_(syntax == ReadSyntax::TriG),
      quads_(syntax == ReadSyntax::NQuads),
      has_base_(has_base),
      allow_named_graphs_(allow_named_graphs),
      max_depth_(max_depth) {}

// Marks the guard as failed for good and returns false, so that a handler can pass the failure up
// with a plain return.
bool SyntaxGuard::error(std::string_view message) {
  failed_ = true;
  status_ = base::fail("line " + std::to_string(line_) + ", column " + std::to_string(column_) +
                       ": " + std::string(message));
  return false;
}

// For faults that show only once the token has ended: an undefined "ex:a" starting at column 5 is
// noticed at the byte after it, column 9, but reported at column 5.
bool SyntaxGuard::error_at_token(std::string_view message) {
  failed_ = true;
  status_ = base::fail("line " + std::to_string(token_line_) + ", column " +
                       std::to_string(token_column_) + ": " + std::string(message));
  return false;
}

// `label_splits` may be null. Otherwise it receives, for blank labels that start with 'b' or 'B',
// the offset just past that letter, counted from the start of this chunk: "_:b1" alone gives 3.
base::Status SyntaxGuard::feed(std::string_view bytes, std::vector<std::size_t>* label_splits) {
  if (failed_) return status_;
  label_splits_ = label_splits;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    if (utf8_pending_ == 0) {
      // Runs of plain ASCII inside IRIs, strings, comments and names need
      // no state change; skip them in a tight loop.
      const char* run = p;
      const Tables& t = tables();
      switch (state_) {
        case State::Iri:
          if (!iri_scheme_done_) {
            // Letters of a scheme: only the head is collected.
            while (p < end && t.scheme_plain[static_cast<unsigned char>(*p)]) ++p;
            // The skipped letters must still be counted: iri_char() takes ':' as the end of a
            // scheme only when the head is not empty.
            iri_head_length_ += static_cast<std::size_t>(p - run);
          } else {
            while (p < end && t.iri_plain[static_cast<unsigned char>(*p)]) ++p;
          }
          break;
        case State::Normal:
          while (p < end && (*p == ' ' || *p == '\t')) ++p;
          break;
        case State::ShortString:
        case State::LongString:
          while (p < end && t.string_plain[static_cast<unsigned char>(*p)] && *p != quote_) ++p;
          // A skipped byte breaks a run of quotes, so that only three in a row close a long
          // string.
          if (p != run) quote_run_ = 0;
          break;
        case State::Comment:
          while (p < end && t.comment_plain[static_cast<unsigned char>(*p)]) ++p;
          break;
        case State::Name:
          // Before the colon the bytes are collected in name_, a pending dot has to be settled,
          // and the first label byte may be a split; those cases need byte_name().
          if (name_has_colon_ && pending_dots_ == 0 && !label_start_) {
            const bool* plain = name_ == "_" ? t.label_plain : t.name_plain;
            while (p < end && plain[static_cast<unsigned char>(*p)]) ++p;
          }
          break;
          default:
          break;
      }
      column_ += static_cast<std::uint64_t>(p - run);
      if (p == end) break;
    }
    char c = *p++;
    chunk_offset_ = static_cast<std::size_t>(p - bytes.data());
    auto u = static_cast<unsigned char>(c);
    // Continuation bytes (10xxxxxx) add nothing, so columns count characters. The column is raised
    // before the byte is handled, which makes the first one 1.
    if ((u & 0xC0) != 0x80) ++column_;
    bool ok = true;
    if (utf8_pending_ > 0) {
      if ((u & 0xC0) != 0x80) {
        ok = error("invalid UTF-8 byte sequence");
      } else {
        utf8_value_ = (utf8_value_ << 6) | (u & 0x3F);
        // The minimum refuses overlong forms: C0 80 decodes to 0, below 0x80. ED A0 80 decodes to
        // 0xD800, a surrogate, and is refused too.
        if (--utf8_pending_ == 0 &&
            (utf8_value_ < utf8_min_ || utf8_value_ > 0x10FFFF ||
             (utf8_value_ >= 0xD800 && utf8_value_ <= 0xDFFF))) {
          ok = error("invalid UTF-8 byte sequence");
        }
      }
    } else if (u >= 0x80) {
      if ((u & 0xE0) == 0xC0) {
        utf8_pending_ = 1, utf8_value_ = u & 0x1F, utf8_min_ = 0x80;
      } else if ((u & 0xF0) == 0xE0) {
        utf8_pending_ = 2, utf8_value_ = u & 0x0F, utf8_min_ = 0x800;
      } else if ((u & 0xF8) == 0xF0) {
        utf8_pending_ = 3, utf8_value_ = u & 0x07, utf8_min_ = 0x10000;
      } else {
        ok = error("invalid UTF-8 byte sequence");
      }
    } else if (u == 0 && state_ != State::ShortString && state_ != State::LongString &&
               state_ != State::QuoteOpen) {
      // serd reads NUL inside strings correctly but may take it for the end
      // of the input anywhere else.
      ok = error("NUL character outside a string");
    }
    if (ok) {
      switch (state_) {
        case State::Normal: ok = byte_normal(c); break;
        case State::Comment:
          if (c == '\n' || c == '\r') state_ = State::Normal;
          break;
        case State::Iri: ok = byte_iri(c); break;
        case State::QuoteOpen:
        case State::ShortString:
        case State::LongString: ok = byte_string(c); break;
        case State::Escape: ok = byte_escape(c); break;
        case State::Name: ok = byte_name(c); break;
        // The escaped byte stays in the name even if it would otherwise end it, like the comma in
        // "ex:a\,b".
        case State::NameEscape:
          state_ = State::Name;
          break;
      }
    }
    if (!ok) return status_;
    if (c == '\n') {
      ++line_;
      column_ = 0;
    }
  }
  return {};
}

// A name may end with the document, so it is judged here as if a delimiter followed. A quote run
// of 2 is a complete empty string and passes; a run of 1 is a string just opened.
base::Status SyntaxGuard::finish() {
  if (failed_) return status_;
  if (utf8_pending_ > 0) {
    error("invalid UTF-8 byte sequence at end of document");
  } else if (state_ == State::Name) {
    end_name();
  } else if (state_ == State::Iri || state_ == State::ShortString ||
             state_ == State::LongString || state_ == State::Escape ||
             (state_ == State::QuoteOpen && quote_run_ == 1)) {
    error("unexpected end of document");
  }
  return status_;
}

// The limit itself is allowed: with a limit of 1000, the 1001st open bracket fails.
bool SyntaxGuard::open_nesting() {
  if (++depth_ > max_depth_) {
    return error("nesting deeper than " + std::to_string(max_depth_) + " levels");
  }
  return true;
}

bool SyntaxGuard::count_term() {
  if (after_caret_) {
    after_caret_ = false;  // a datatype, not a term of the statement
    return true;
  }
  // The fourth term of an N-Quads statement is its graph. In <s> <p> "1"^^<t> <g> the string is
  // term 3, <t> is passed over as a datatype and <g> is term 4.
  if (quads_ && ++terms_in_statement_ == 4 && !allow_named_graphs_) {
    return error_at_token("Named graphs are not allowed");
  }
  return true;
}

// Picks the state for the next token by its first byte. byte_name() and byte_string() also call it
// with the byte that ended their token, which is thereby handled as the start of what follows.
bool SyntaxGuard::byte_normal(char c) {
  if (is_space(c)) return true;
  token_line_ = line_;
  token_column_ = column_;
  switch (c) {
    case '#': state_ = State::Comment; return true;
    case '<':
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
      // A term right before '{' names the graph; after '.' or '}' the block is the default graph.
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
      // A closed graph block counts as a statement end, so that a following '{' is not taken for a
      // named graph.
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

// name_ collects only the text before the first colon: a prefix, "_" or a bare word. What follows
// the colon is scanned for its end but not kept.
bool SyntaxGuard::byte_name(char c) {
  if (label_start_) {
    label_start_ = false;
    if ((c == 'b' || c == 'B') && label_splits_) label_splits_->push_back(chunk_offset_);
  }
  if (c == '.') {
    // Only the next byte tells whether a dot is part of the name: "ex:a.b" is one name, while
    // "ex:a." and a space is a name and then a statement end.
    ++pending_dots_;
    return true;
  }
  // A colon also ends an '@' word, so "@prefix:" is the keyword followed by the empty prefix.
  if (ends_name(c) || (c == ':' && name_[0] == '@')) {
    // Copied first, because end_name() clears the count.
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

// Judges a finished name by its text and by last_, then sets last_ for the token after it. "_"
// must be settled before the prefix lookup, which would report it as undefined.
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
    if (turtle_like_ && equals_ci(name_, "PREFIX")) {
      last_ = Last::PrefixKeyword;
    } else if (turtle_like_ && equals_ci(name_, "BASE")) {
      last_ = Last::BaseKeyword;
    } else if (trig_ && equals_ci(name_, "GRAPH")) {
      last_ = Last::GraphKeyword;
    } else if (turtle_like_ && is_bare_word(name_)) {
      // Bare words do not pass through count_term(), so the caret before one is cleared here.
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
  // The prefix counts as defined from here on; its namespace IRI comes next and is judged by
  // end_iri().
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

// Finds out whether the IRI starts with a scheme: a letter, then letters, digits, '+', '-' or '.',
// up to a colon. "http:" is one. In "a/b:c" the slash settles the matter before the colon, and
// ":x" has an empty head, so both are relative.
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

// last_ tells the role of the IRI. In a prefix or base directive it is no term of a statement, so
// count_term() is not called.
bool SyntaxGuard::end_iri() {
  state_ = State::Normal;
  bool relative = !iri_has_scheme_;
  if (last_ == Last::PrefixName) {
    last_ = Last::DirectiveEnd;
    if (relative && !has_base_) return error_at_token("relative namespace IRI with no base IRI");
    return true;
  }
  if (last_ == Last::BaseKeyword) {
    last_ = Last::DirectiveEnd;
    if (relative && !has_base_) return error_at_token("relative base IRI with no base IRI");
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

bool SyntaxGuard::byte_iri(char c) {
  auto u = static_cast<unsigned char>(c);
  if (c == '>') return end_iri();
  if (c == '\\') {
    state_ = State::Escape;
    escape_return_ = State::Iri;
    escape_digits_ = -1;
    return true;
  }
  if (u < 0x80 && forbidden_in_iri(u)) {
    return error("character " + code_point_text(u) + " not allowed in an IRI");
  }
  // Bytes of a multi-byte character pass as 0x80, which is enough here: none of them can belong to
  // a scheme.
  return iri_char(u < 0x80 ? u : 0x80);
}

// quote_run_ counts quotes in a row. At the opening, 1 is still undecided, 2 is an empty string
// unless a third follows, and 3 starts a long string; inside a long string it counts towards the
// close.
bool SyntaxGuard::byte_string(char c) {
  if (state_ == State::QuoteOpen) {
    if (c == quote_) {
      if (++quote_run_ == 3) {
        state_ = State::LongString;
        quote_run_ = 0;
      }
      return true;
    }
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
    escape_digits_ = -1;
    // A quote that is escaped must not count towards the closing three.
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
      // Eight digits of four bits each just fill the 32-bit value, so the shifts below lose
      // nothing.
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
  int v = hex_value(c);
  if (v < 0) return error("bad hex digit in \\u escape");
  escape_value_ = (escape_value_ << 4) | static_cast<std::uint32_t>(v);
  if (--escape_digits_ > 0) return true;
  state_ = escape_return_;
  std::uint32_t cp = escape_value_;
  // Each escape must be a whole code point: a surrogate pair written as two escapes fails at its
  // first half.
  if (cp >= 0xD800 && cp <= 0xDFFF) {
    return error("escape of surrogate " + code_point_text(cp));
  }
  if (cp > 0x10FFFF) return error("escape beyond U+10FFFF");
  if (in_iri) {
    if (forbidden_in_iri(cp)) {
      return error("escaped character " + code_point_text(cp) + " not allowed in an IRI");
    }
    return iri_char(cp);
  }
  return true;
}

}  // namespace vezuzo::rdf
