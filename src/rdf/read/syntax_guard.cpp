/*
 * Checks a document's bytes in a single pass with a state machine, so that the parser is handed
 * only what passed. State, nesting depth, term count and position live in the object, which lets a
 * chunk end anywhere, even inside a character or a token. Call feed for each chunk in document
 * order, then finish, which judges what the last byte left open. The first error sets failed_ and
 * stays in status_, which later calls to either return unchanged.
 */
#include "rdf/read/syntax_guard.h"

#include "rdf/read/syntax_guard_chars.h"

namespace vezuzo::rdf {

using namespace guard;

SyntaxGuard::SyntaxGuard(ReadSyntax syntax, bool has_base, bool allow_named_graphs,
                         std::size_t max_depth)
    : turtle_like_(syntax == ReadSyntax::Turtle || syntax == ReadSyntax::TriG),
      trig_(syntax == ReadSyntax::TriG),
      quads_(syntax == ReadSyntax::NQuads),
      has_base_(has_base),
      allow_named_graphs_(allow_named_graphs),
      max_depth_(max_depth) {}

// Returns false so that a handler can refuse a byte with a single return statement. The position
// is that of the byte last counted.
bool SyntaxGuard::error(std::string_view message) {
  failed_ = true;
  status_ = base::fail("line " + std::to_string(line_) + ", column " + std::to_string(column_) +
                       ": " + std::string(message));
  return false;
}

bool SyntaxGuard::error_at_escape(std::string_view message) {
  failed_ = true;
  status_ = base::fail("line " + std::to_string(escape_line_) + ", column " +
                       std::to_string(escape_column_) + ": " + std::string(message));
  return false;
}

// By the time a token can be judged, column_ has moved past its start, so the saved start is
// reported instead.
bool SyntaxGuard::error_at_token(std::string_view message) {
  failed_ = true;
  status_ = base::fail("line " + std::to_string(token_line_) + ", column " +
                       std::to_string(token_column_) + ": " + std::string(message));
  return false;
}

// Each split is an offset into this chunk, not into the document.
base::Status SyntaxGuard::feed(std::string_view bytes, std::vector<std::size_t>* label_splits) {
  if (failed_) return status_;
  label_splits_ = label_splits;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  if (at_start_ && !bytes.empty()) {
    at_start_ = false;
    if (bytes.starts_with("\xEF\xBB\xBF")) p += 3;  // a byte order mark, as serd skips it
  }
  while (p < end) {
    // Inside a multi-byte character the next byte must go through the continuation check below, so
    // no run may be skipped there.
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
            iri_head_length_ += static_cast<std::size_t>(p - run);
          } else {
            p = skip_iri_plain(p, end);
          }
          break;
        case State::Normal:
          while (p < end && (*p == ' ' || *p == '\t')) ++p;
          // A statement's dot and a line end, as byte_normal and the line
          // count below take them, without the per-byte path: every line
          // of N-Triples has both.
          if (p < end && *p == '.') {
            column_ += static_cast<std::uint64_t>(p - run) + 1;
            ++p;
            byte_normal('.');  // a dot is never refused
            continue;
          }
          if (p < end && *p == '\n') {
            ++line_;
            column_ = 0;
            ++p;
            continue;
          }
          if (const char* after = plain_token_end(p, end)) {
            // A whole IRI with a scheme or short string of plain bytes:
            // only its end matters.
            token_line_ = line_;
            // With column_ at 4, one space and then "abc" in quotes, the token starts at column 6
            // and column_ ends at 10, on the closing quote.
            token_column_ = column_ + static_cast<std::uint64_t>(p - run) + 1;
            column_ += static_cast<std::uint64_t>(after - run);
            const char first = *p;
            p = after;
            if (!(first == '<' ? end_plain_iri() : end_plain_string())) return status_;
            continue;
          }
          break;
        case State::ShortString:
        case State::LongString:
          p = skip_string_plain(p, end, quote_);
          // Only adjacent quotes can close a long string, so a plain byte between them restarts
          // the count.
          if (p != run) quote_run_ = 0;
          break;
        case State::Comment:
          while (p < end && t.comment_plain[static_cast<unsigned char>(*p)]) ++p;
          break;
        case State::Name:
          // Until the colon is seen, and while dots are pending or a label is starting, each byte
          // can change how the name is read and must reach byte_name.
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
    // Continuation bytes are not counted, so a column is a code point: a two-byte letter advances
    // it by one.
    if ((u & 0xC0) != 0x80) ++column_;
    bool ok = true;
    if (utf8_pending_ > 0) {
      if ((u & 0xC0) != 0x80) {
        ok = error("invalid UTF-8 byte sequence");
      } else {
        utf8_value_ = (utf8_value_ << 6) | (u & 0x3F);
        // The value is judged once complete: E2 82 AC gives 0x20AC, above its minimum 0x800, and
        // passes, while C0 80 gives 0, below 0x80, and is refused as overlong. Surrogates are
        // refused too.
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
        case State::NameEscape:
          state_ = State::Name;
          break;
      }
    }
    if (!ok) return status_;
    // Counted after the handlers, so an error raised at a line end still names the line it ends.
    if (c == '\n') {
      ++line_;
      column_ = 0;
    }
  }
  return {};
}

// A name has no closing mark, so the end of input closes it here. In QuoteOpen, one quote is an
// unfinished string but two are a complete empty one. Results of the error calls can be dropped
// because status_ holds them.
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

// With a limit of 1000, the 1000th open level passes and the 1001st fails.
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
  // In N-Quads the fourth term is the graph name. For <s> <p> "a"^^<d> <g> the count reaches 3 at
  // the literal, the datatype is skipped above, and <g> makes 4.
  if (quads_ && ++terms_in_statement_ == 4 && !allow_named_graphs_) {
    return error_at_token("Named graphs are not allowed");
  }
  return true;
}

}  // namespace vezuzo::rdf
