#pragma once
// The pre-bound $PATH: a constraint's SHACL path put into its parsed query.
// A single predicate replaces the variable wherever an IRI may stand; any
// other path turns every triple pattern with $PATH as predicate into a
// property path pattern, inside EXISTS patterns as well, so no $PATH is
// left to match any predicate. Errors: "SHACL path cannot be expressed as a
// SPARQL property path: {}" with the path's structural text.

#include <optional>

#include "algebra/path.h"
#include "base/result.h"
#include "sparql/algebra/query.h"

namespace vezuzo::shacl_sparql {

inline constexpr std::string_view kPathVariable = "PATH";

base::Result<sparql::Query> substitute_path_binding(sparql::Query query, const algebra::Path& path);

// None for Id, for a sequence holding Id, for an empty sequence or
// alternative, and for an inverse or star of Id.
std::optional<sparql::PropertyPath> shacl_path_to_property_path(const algebra::Path& path);

// The rewrite of the $PATH triple patterns, EXISTS patterns included.
sparql::GraphPattern substitute_path_variable(sparql::GraphPattern pattern,
                                              const sparql::PropertyPath& path);

}  // namespace vezuzo::shacl_sparql
