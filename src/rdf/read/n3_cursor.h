#pragma once
// Position-tracking cursor over an N3 document (already checked to be UTF-8)
// and the scanners for its tokens: IRIs, strings, names, numbers, language
// tags. Scanners return the decoded text or an error carrying the position as
// "line L, column C: ..."; columns count characters from 1.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vezuzo::rdf::n3 {

class Cursor {
 public:
  struct State {
    std::size_t pos = 0;
    std::size_t line = 1;
    std::size_t column = 1;
  };

  explicit Cursor(std::string_view text) : text_(text) {}

  bool at_end() const { return state_.pos >= text_.size(); }
  // The byte `ahead` bytes on, or '\0' past the end.
  char peek(std::size_t ahead = 0) const {
    std::size_t at = state_.pos + ahead;
    return at < text_.size() ? text_[at] : '\0';
  }
  bool looking_at(std::string_view text) const { return text_.substr(state_.pos).starts_with(text); }
  // The code point at the cursor and its length in bytes (0, 0 at the end).
  std::uint32_t peek_code_point(std::size_t* length) const;

  void advance(std::size_t bytes);
  // Skips white space and "#" comments.
  void skip_space();

  State save() const { return state_; }
  void restore(const State& state) { state_ = state; }

  base::Error error(std::string_view message) const { return error_at(state_, message); }
  static base::Error error_at(const State& at, std::string_view message);

 private:
  std::string_view text_;
  State state_;
};

// "<...>" with \u escapes decoded; the reference is not resolved here.
base::Result<std::string> scan_iriref(Cursor& cursor);
// Any of the four quoted forms, escapes decoded.
base::Result<std::string> scan_string(Cursor& cursor);
// PN_PREFIX (possibly empty); the ":" that follows is left in place.
std::string scan_prefix(Cursor& cursor);
// PN_LOCAL after the ":" (possibly empty), with "\" escapes decoded.
base::Result<std::string> scan_local_name(Cursor& cursor);
// The label after "_:".
base::Result<std::string> scan_blank_label(Cursor& cursor);
// The tag after "@": [a-zA-Z]+ ("-" [a-zA-Z0-9]+)*.
base::Result<std::string> scan_language_tag(Cursor& cursor);

struct NumberToken {
  std::string lexical;
  std::string_view datatype;
};
// INTEGER, DECIMAL or DOUBLE; the cursor must be at a sign, digit or ".".
base::Result<NumberToken> scan_number(Cursor& cursor);

}  // namespace vezuzo::rdf::n3
