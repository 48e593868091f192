#pragma once
// Tests and rewrites that decide whether a query may run once for many focus
// nodes, and the label a query gets in the evaluation profile. None of them
// looks into expressions. A sub-select binds a variable only when it
// projects it and its pattern always binds it.

#include <optional>
#include <string>
#include <string_view>

#include "sparql/algebra/graph_pattern.h"

namespace vezuzo::shacl_sparql {

// Whether every solution of the pattern binds the variable.
bool pattern_always_binds(const sparql::GraphPattern& pattern, std::string_view name);
// The same for the solutions of a query before its own projection: the
// top Project (under OrderBy, Distinct, Reduced and Slice) is looked
// through, since a batch run extends it.
bool query_pattern_always_binds(const sparql::GraphPattern& pattern, std::string_view name);
// LIMIT, OFFSET, GROUP BY or an aggregate anywhere outside expressions.
bool has_slice_or_group(const sparql::GraphPattern& pattern);
// Through OrderBy, Distinct and Reduced to the first Project, which also
// projects the variable; none when another node comes first.
std::optional<sparql::GraphPattern> extend_projection(sparql::GraphPattern pattern,
                                                      std::string_view name);
// The same walk, through Slice nodes as well; changes nothing when it meets
// another node.
void extend_projection_in_place(sparql::GraphPattern& pattern, std::string_view name);
// The first 160 characters after leading white space, runs of white space
// joined into one space.
std::string query_profile_label(std::string_view text);

}  // namespace vezuzo::shacl_sparql
