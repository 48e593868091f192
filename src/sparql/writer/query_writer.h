#pragma once
// Writes the algebra back as SPARQL text: every IRI in full ("<...>"), no
// prefixes, a first line "BASE <...>" when the query has a base IRI. For any
// query the parser produced, parsing the text again (with no options) gives
// an equal Query. Trees built in code that no query text translates to are
// written as an equivalent query where possible. Recursion follows the tree,
// so trees deeper than kMaxAlgebraDepth are the caller's to avoid.

#include <string>

#include "sparql/algebra/query.h"

namespace vezuzo::sparql {

std::string write_query(const Query& query);
// A group graph pattern "{ ... }" for diagnostics.
std::string write_pattern(const GraphPattern& pattern);
std::string write_expression(const Expression& expression);
std::string write_path(const PropertyPath& path);

}  // namespace vezuzo::sparql
