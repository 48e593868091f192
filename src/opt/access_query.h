#pragma once
// The walks of parsed SPARQL that fill a QueryAccess: patterns by graph
// context (default graph, shapes graph, another graph), expressions and
// property paths. Recursion follows the parsed tree; a tree deeper than
// kMaxQueryWalkDepth (deeper than the parser accepts, so built by code) is
// read as opaque rather than walked. Internal to the access analysis.

#include <cstddef>
#include <string_view>

#include "opt/access.h"
#include "sparql/algebra/graph_pattern.h"

namespace vezuzo::opt {

enum class GraphContext { Default, Shapes, Other };

inline constexpr std::size_t kMaxQueryWalkDepth = 4096;

// Parses the text (no base IRI, no predeclared prefixes) and fills the record.
QueryAccess analyze_query_text(std::string_view text);

void walk_query_pattern(const sparql::GraphPattern& pattern, GraphContext context, QueryAccess& into,
                        std::size_t depth = 0);
void walk_query_expression(const sparql::Expression& expression, GraphContext context,
                           QueryAccess& into, std::size_t depth = 0);
void walk_property_path(const sparql::PropertyPath& path, bool inverse, AccessSet& into,
                        std::size_t depth = 0);

}  // namespace vezuzo::opt
