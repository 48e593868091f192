#pragma once
// Whether a query may run once with a pre-bound variable left free, its
// solutions grouped by that variable, and give each value the solutions the
// run with the value pre-bound gives. Needed: every solution binds it
// (looking through the query's own projection, which the batch extends), no
// LIMIT, OFFSET, GROUP BY or aggregate, and every use of it sits where a
// free run binds it first: an expression, an OPTIONAL or MINUS side, only
// over a pattern that always binds it; and no path that can be zero steps
// long has it at an end (the pre-bound run matches a node the data lacks).

#include <string_view>

#include "sparql/algebra/graph_pattern.h"

namespace vezuzo::shacl_sparql {

bool runs_same_in_batch(const sparql::GraphPattern& pattern, std::string_view name);

// Whether the variable occurs anywhere in the pattern or expression,
// EXISTS patterns included.
bool mentions_variable(const sparql::GraphPattern& pattern, std::string_view name);
bool mentions_variable(const sparql::Expression& expression, std::string_view name);

}  // namespace vezuzo::shacl_sparql
