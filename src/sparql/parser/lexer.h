#pragma once
// Tokenizer for SPARQL query text. Strings and IRIs come out unescaped
// (\u and \U escapes included); prefixed names as prefix and local part (local
// escapes removed, %XX kept); numbers keep their written text, sign included.
// Errors name the line and column of the offending character.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace vezuzo::sparql {

enum class TokenKind : std::uint8_t {
  End,
  Iri,            // text: the IRI as written, unescaped, unresolved
  PrefixedName,   // text: prefix, local: the local part
  BlankLabel,     // text: the label
  Var,            // text: the name
  LangTag,        // text: the tag without "@"
  Integer,
  Decimal,
  Double,
  String,         // text: the unescaped value
  Word,           // keywords, function names, "a", true/false
  // text: { } ( ) [ ] . , ; = != < > <= >= && || ! + - * / ^ ^^ | ? and
  // "()" (NIL) and "[]" (ANON) when only white space stands between.
  Punct,
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
  std::string local;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

base::Result<std::vector<Token>> tokenize(std::string_view text);

// " (line L, column C)"
std::string position_suffix(std::uint32_t line, std::uint32_t column);

}  // namespace vezuzo::sparql
