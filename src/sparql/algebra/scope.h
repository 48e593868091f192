#pragma once
// Walks over the algebra that every user needs: the in-scope variables of a
// pattern (in order of first appearance, no duplicates; blank nodes are not
// variables here) and the nesting depth of a query's trees, measured with an
// explicit stack so it is safe on any tree.

#include <cstddef>
#include <functional>
#include <vector>

#include "sparql/algebra/query.h"

namespace vezuzo::sparql {

std::vector<Variable> in_scope_variables(const GraphPattern& pattern);
// The same walk with no list made: fn sees each in-scope variable where the
// walk meets it, so a variable met again is seen again.
void for_each_in_scope(const GraphPattern& pattern,
                       const std::function<void(const Variable&)>& fn);

// Deepest chain of nested nodes (patterns, expressions and paths together).
std::size_t algebra_depth(const Query& query);
std::size_t algebra_depth(const GraphPattern& pattern);
std::size_t algebra_depth(const PropertyPath& path);

}  // namespace vezuzo::sparql
