#pragma once
// parse_sparql_path reads a SPARQL 1.1 property path (without negated
// property sets) into an algebra Path: "|" alternatives of "/" sequences of
// elements, an element an optional "^" before a primary (an <IRI>, a
// prefixed name, "a" or a parenthesised path) with at most one of "?", "+",
// "*" after it. Prefixed names resolve against the caller's (prefix,
// namespace) list, the first equal prefix winning; "sh" falls back to the
// SHACL namespace; no other prefix is built in. The first error ends the
// parse, with a text that names the offending token or character (see
// path_token.h for the tokenizer's); parentheses nested deeper than
// options.max_depth fail with "property path nested deeper than the limit
// of {} levels".

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algebra/path.h"
#include "base/result.h"
#include "parse/sparql_path/path_token.h"

namespace vezuzo::parse::sparql_path {

using PrefixList = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::size_t kDefaultMaxPathDepth = 256;

struct PathParseOptions {
  // Deepest nesting of parentheses accepted; bounds the parser's recursion.
  std::size_t max_depth = kDefaultMaxPathDepth;
};

base::Result<algebra::Path> parse_sparql_path(std::string_view text, const PrefixList& prefixes,
                                              const PathParseOptions& options = {});

// The grammar levels, each reading from a shared cursor over the tokens.
struct PathCursor {
  const std::vector<PathToken>& tokens;
  const PrefixList& prefixes;
  std::size_t max_depth = kDefaultMaxPathDepth;
  std::size_t next = 0;   // index of the next unread token
  std::size_t depth = 0;  // parentheses open around the current position

  const PathToken* peek() const { return next < tokens.size() ? &tokens[next] : nullptr; }
  bool at(PathTokenKind kind) const { return next < tokens.size() && tokens[next].kind == kind; }
};

base::Result<algebra::Path> parse_path_alternative(PathCursor& cursor);
base::Result<algebra::Path> parse_path_sequence(PathCursor& cursor);
// A primary with its optional postfix operator.
base::Result<algebra::Path> parse_path_primary(PathCursor& cursor);

}  // namespace vezuzo::parse::sparql_path
