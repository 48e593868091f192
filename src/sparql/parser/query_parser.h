#pragma once
// Parser for SPARQL 1.1 queries (SELECT, CONSTRUCT, ASK, DESCRIBE) plus
// LATERAL, yielding the algebra with IRIs resolved and prefixed names
// expanded. The caller may give an initial base IRI and prefix table; the
// query's own BASE and PREFIX declarations extend them. Errors are values
// whose text ends with " (line L, column C)" of the offending token; nesting
// deeper than kMaxNesting (groups, expressions, paths) and trees deeper than
// kMaxAlgebraDepth fail with "query nesting too deep ...". A relative IRI
// with no base in force is an error. Aggregates and unnamed GROUP BY keys get
// generated variables (Variable::is_internal), numbered in text order.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "sparql/algebra/query.h"

namespace vezuzo::sparql {

inline constexpr std::size_t kMaxNesting = 256;
inline constexpr std::size_t kMaxAlgebraDepth = 2000;

struct ParseOptions {
  std::optional<std::string> base_iri;  // must be absolute when given
  // (prefix without ':', namespace IRI); a later pair for the same prefix
  // wins, and the query's own PREFIX declarations win over these. A relative
  // namespace resolves against base_iri; without one, or with characters an
  // IRI cannot hold, the parse fails.
  std::vector<std::pair<std::string, std::string>> prefixes;
};

base::Result<Query> parse_query(std::string_view text, const ParseOptions& options = {});

}  // namespace vezuzo::sparql
