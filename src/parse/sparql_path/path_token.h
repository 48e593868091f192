#pragma once
// The tokens of a property-path text. tokenize_sparql_path reads the whole
// text at once, skipping Unicode White_Space between tokens: punctuation,
// "<...>" (any characters up to the next ">"), and names, the longest runs of
// letters, digits (Unicode alphabetic or numeric), "-", ".", ":" and "_";
// a name is "a" or must hold a ":". Errors: "unterminated <IRI> in property
// path {}", "unexpected character {} in property path {}", "expected
// 'prefix:local' or 'a' in property path, got {}", "invalid UTF-8 in
// property path {}" (texts and characters quoted as base/quoted_text.h says).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vezuzo::parse::sparql_path {

enum class PathTokenKind : std::uint8_t {
  AbsoluteIri,   // text: between "<" and ">"
  PrefixedName,  // text: the name, holding ":"
  A,
  Caret,
  Slash,
  Pipe,
  Star,
  Plus,
  Question,
  Bang,
  LParen,
  RParen,
};

struct PathToken {
  PathTokenKind kind;
  std::string text;

  // The form messages show: the kind's name, then for the two kinds that
  // carry text the quoted text in parentheses, e.g. PrefixedName("ex:p").
  std::string display() const;
  friend bool operator==(const PathToken&, const PathToken&) = default;
};

base::Result<std::vector<PathToken>> tokenize_sparql_path(std::string_view text);

}  // namespace vezuzo::parse::sparql_path
