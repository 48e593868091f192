#pragma once
// SyntaxGuard checks, chunk by chunk and ahead of serd, the lexical rules serd
// leaves out or gets wrong: UTF-8 validity, escapes in strings and IRIs (no
// surrogates, no characters an IRI may not hold), undefined prefixes, relative
// IRIs with no base, named graphs when they are refused, nesting depth (serd
// recurses per level and would overflow the stack), and what serd takes
// silently (graph blocks in Turtle, brackets and prefixed names in N-Triples,
// stray closing brackets, bare words). It keeps the line and column so its
// errors carry a position: "line L, column C: ...".

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.h"
#include "rdf/read/read_syntax.h"

namespace vezuzo::rdf {

class SyntaxGuard {
 public:
  SyntaxGuard(ReadSyntax syntax, bool has_base, bool allow_named_graphs, std::size_t max_depth);

  // Checks the next bytes of the document; the first error sticks. When
  // label_splits is given, it receives the offsets (in these bytes) after
  // which the reader must insert '_': after the first letter of every blank
  // label starting with 'b' or 'B'. The mapping is injective and keeps serd
  // from renaming labels like b1, which makes it refuse documents that use
  // both b1 and B1.
  base::Status feed(std::string_view bytes, std::vector<std::size_t>* label_splits = nullptr);
  // Checks the state at the end of the document.
  base::Status finish();

 private:
  enum class State : std::uint8_t {
    Normal, Comment, Iri, QuoteOpen, ShortString, LongString, Escape, Name, NameEscape,
  };
  // What the last significant token was, for directives and graph names.
  enum class Last : std::uint8_t { Start, Dot, Term, Caret, Punct, PrefixKeyword, BaseKeyword,
                                   PrefixName, DirectiveEnd, GraphKeyword };

  // The handlers return false after recording the first error in status_;
  // a bool keeps the per-byte path free of Status objects.
  bool error(std::string_view message);
  bool error_at_token(std::string_view message);
  bool error_at_escape(std::string_view message);
  bool byte_name(char c);
  bool byte_normal(char c);
  bool byte_iri(char c);
  bool byte_string(char c);
  bool byte_escape(char c);
  bool end_name();
  bool end_iri();
  bool end_plain_iri();
  bool end_plain_string();
  bool iri_char(std::uint32_t cp);
  bool open_nesting();
  bool count_term();
  bool turtle_like() const { return turtle_like_; }

  bool turtle_like_;   // Turtle or TriG: prefixes, bases, nesting
  bool trig_;
  bool quads_;         // N-Quads: a fourth term names a graph
  bool has_base_;
  bool allow_named_graphs_;
  std::size_t max_depth_;

  State state_ = State::Normal;
  State escape_return_ = State::Normal;
  Last last_ = Last::Start;
  std::size_t depth_ = 0;
  std::uint64_t line_ = 1, column_ = 0;
  std::uint64_t token_line_ = 1, token_column_ = 0;  // start of the current IRI or name

  // UTF-8 decoding of the raw bytes.
  int utf8_pending_ = 0;
  std::uint32_t utf8_value_ = 0, utf8_min_ = 0;

  char quote_ = '"';
  int quote_run_ = 0;  // quotes seen in a row (opening or closing)
  int escape_digits_ = 0;  // hex digits still expected; -1 before the escape letter
  std::uint32_t escape_value_ = 0;
  std::uint64_t escape_line_ = 1, escape_column_ = 0;  // where the backslash was

  // IRI being read: how many leading scheme characters it has, to tell
  // relative IRIs.
  std::size_t iri_head_length_ = 0;
  bool iri_scheme_done_ = false, iri_has_scheme_ = false;

  std::string name_;  // name token text up to its first ':' (or whole)
  bool name_has_colon_ = false;
  bool label_start_ = false;  // the next byte is the first of a blank label
  std::vector<std::size_t>* label_splits_ = nullptr;
  std::size_t chunk_offset_ = 0;  // offset just past the current byte
  int pending_dots_ = 0;  // dots inside a name are only known once the next byte comes
  bool after_caret_ = false;
  int terms_in_statement_ = 0;
  std::unordered_set<std::string> prefixes_;
  bool at_start_ = true;
  bool failed_ = false;
  base::Status status_;
};

}  // namespace vezuzo::rdf
