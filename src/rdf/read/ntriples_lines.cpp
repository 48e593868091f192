/*
 * Turns N-Triples text into a list of distinct triples in one forward pass, stopping at the first
 * error. The read loop skips empty lines and comments and has a statement routine collect three
 * terms and the closing dot. A term is handled twice: here only its extent is found, then the
 * one-term parser checks and decodes that slice. The steps share a byte cursor, and only
 * next_line() crosses a line end, which keeps the line number and line start right for error
 * messages.
 */
#include "rdf/read/ntriples_lines.h"

#include <charconv>
#include <cstddef>
#include <string>
#include <unordered_set>

#include "rdf/read/ntriples_term.h"

namespace vezuzo::rdf {
namespace {

bool is_blank_space(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\n' || c == '\r'; }
bool is_tag_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  base::Result<std::vector<Triple>> read() {
    std::vector<Triple> triples;
    std::unordered_set<Triple, TripleHash> seen;
    while (true) {
      skip_blanks();
      if (at_end()) break;
      if (is_line_end(peek())) {
        next_line();
        continue;
      }
      if (peek() == '#') {
        skip_comment();
        continue;
      }
      // On success the cursor rests on a line end or the end of the text, so the next round of
      // this loop moves to the following line.
      base::Result<Triple> triple = statement();
      if (!triple.ok()) return triple.take_error();
      // The insert has to come first: it needs the triple intact, and the move may empty it.
      if (seen.insert(triple.value()).second) triples.push_back(std::move(triple).value());
    }
    return triples;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  void skip_blanks() {
    while (!at_end() && is_blank_space(peek())) ++pos_;
  }
  void skip_comment() {
    while (!at_end() && !is_line_end(peek())) ++pos_;
  }
  // Must be called on a line end. "\r\n" counts as one: in "a\r\nb" the cursor goes from 1 to 3
  // and the line number rises by one.
  void next_line() {
    if (peek() == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
    line_start_ = pos_;
  }
  // `at` is a byte index into the whole text and must lie on the current line, or the unsigned
  // subtraction wraps. With the line starting at 40, index 52 is column 13.
  base::Error fail_at(std::size_t at, std::string_view message) const {
    return base::fail("line " + std::to_string(line_) + ", column " + std::to_string(at - line_start_ + 1) +
                      ": " + std::string(message));
  }

  base::Result<Triple> statement() {
    Triple triple;
    Term* slots[] = {&triple.subject, &triple.predicate, &triple.object};
    for (Term* slot : slots) {
      skip_blanks();
      std::size_t start = pos_;
      base::Result<Term> term = next_term();
      if (!term.ok()) return term.take_error();
      *slot = std::move(term).value();
      if (slot == &triple.subject && triple.subject.is_literal()) {
        return fail_at(start, "subject must be an IRI or a blank node");
      }
      if (slot == &triple.predicate && !triple.predicate.is_iri()) {
        return fail_at(start, "predicate must be an IRI");
      }
    }
    skip_blanks();
    if (at_end() || peek() != '.') return fail_at(pos_, "expected '.' after the object");
    ++pos_;
    skip_blanks();
    if (!at_end() && peek() == '#') skip_comment();
    // A second statement on the same line ends up here, while a last line without a line end
    // passes.
    if (!at_end() && !is_line_end(peek())) return fail_at(pos_, "unexpected text after the triple");
    return triple;
  }

  // Finds where the term at pos_ ends, then has the term reader check and
  // decode it; its column is moved to the document's.
  base::Result<Term> next_term() {
    std::size_t start = pos_;
    if (at_end() || is_line_end(peek())) return fail_at(pos_, "unexpected end of line");
    char c = peek();
    if (c == '<') {
      if (!skip_past('>')) return fail_at(start, "unterminated IRI");
    } else if (c == '_') {
      // Stopping at '<', '"' and '#' lets terms stand without blanks between them. Other
      // characters are left for the term parser to judge.
      while (!at_end() && !is_blank_space(peek()) && !is_line_end(peek()) && peek() != '<' && peek() != '"' &&
             peek() != '#') {
        ++pos_;
      }
      // A label never ends in a dot: the dot closes the statement.
      while (pos_ > start + 2 && text_[pos_ - 1] == '.') --pos_;
    } else if (c == '"') {
      ++pos_;
      while (true) {
        if (at_end() || is_line_end(peek())) return fail_at(start, "unterminated literal");
        if (peek() == '"') break;
        // An escape never swallows the line end.
        bool escape = peek() == '\\' && pos_ + 1 < text_.size() && !is_line_end(text_[pos_ + 1]);
        // Taking both bytes keeps an escaped quote from closing the literal. A backslash right
        // before a line end advances by one, so the next round reports the literal as
        // unterminated.
        pos_ += escape ? 2 : 1;
      }
      ++pos_;
      if (!at_end() && peek() == '@') {
        ++pos_;
        while (!at_end() && is_tag_char(peek())) ++pos_;
      } else if (text_.substr(pos_, 2) == "^^") {
        pos_ += 2;
        if (at_end() || peek() != '<') return fail_at(pos_, "expected '<' after '^^'");
        if (!skip_past('>')) return fail_at(start, "unterminated datatype IRI");
      }
    } else {
      return fail_at(start, "expected '<', '_:' or '\"'");
    }
    std::string_view term_text = text_.substr(start, pos_ - start);
    base::Result<Term> term = parse_ntriples_term(term_text);
    if (term.ok()) return term;
    const std::string& message = term.error().message;
    // A term starting in column 11 whose message says "column 4: " gives offset 3, so column 14 is
    // reported. A message without that prefix points at the term's start.
    return fail_at(start + column_offset(message), strip_column(message));
  }

  // Moves past the next `close` on this line; false when the line ends first.
  bool skip_past(char close) {
    while (!at_end() && !is_line_end(peek())) {
      if (peek() == close) {
        ++pos_;
        return true;
      }
      ++pos_;
    }
    return false;
  }

  // The term reader starts its messages with "column N: ".
  static std::size_t column_offset(std::string_view message) {
    std::size_t column = 0;
    if (message.starts_with("column ")) {
      // Seven is the length of "column ". If no number can be read, `column` stays 0 and the
      // offset is 0.
      std::from_chars(message.data() + 7, message.data() + message.size(), column);
    }
    return column > 0 ? column - 1 : 0;
  }
  static std::string_view strip_column(std::string_view message) {
    std::size_t colon = message.starts_with("column ") ? message.find(": ") : std::string_view::npos;
    return colon == std::string_view::npos ? message : message.substr(colon + 2);
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  // Index of the current line's first byte, the base for columns.
  std::size_t line_start_ = 0;
};

}  // namespace

base::Result<std::vector<Triple>> read_ntriples_lines(std::string_view text) {
  return LineReader(text).read();
}

}  // namespace vezuzo::rdf
