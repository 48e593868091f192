#pragma once
// Predicate footprints of rules: the predicates whose triples can change a
// rule's focus nodes, conditions (the body footprint) or head values (the
// rule footprint). When the reads cannot be bounded (a SPARQL target, a
// Closed or SPARQL shape, a function node expression, a nullable selector
// path, a variable predicate, a negated property set, SERVICE, an unparsable
// CONSTRUCT, a parsed tree deeper than any the parser makes) the footprint
// has all_predicates and meets every set. Shape
// walks share one visited set and use explicit stacks; nothing fails.

#include <string>
#include <unordered_set>

#include "algebra/schema.h"
#include "sparql/algebra/graph_pattern.h"

namespace vezuzo::opt {

struct PredicateFootprint {
  std::unordered_set<std::string> predicates;
  bool all_predicates = false;
};

bool footprint_intersects(const PredicateFootprint& footprint,
                          const std::unordered_set<std::string>& predicates);

PredicateFootprint rule_body_footprint(const algebra::Rule& rule, const algebra::ShapeArena& arena);
PredicateFootprint rule_footprint(const algebra::Rule& rule, const algebra::ShapeArena& arena);

// Building blocks; each adds to the footprint or set it is given.
void selector_footprint(const algebra::Selector& selector, const algebra::ShapeArena& arena,
                        std::unordered_set<algebra::ShapeId>& visited, PredicateFootprint& into);
void shape_footprint(const algebra::ShapeArena& arena, algebra::ShapeId id,
                     std::unordered_set<algebra::ShapeId>& visited, PredicateFootprint& into);
void node_expr_footprint(const algebra::NodeExpr& expr, const algebra::ShapeArena& arena,
                         std::unordered_set<algebra::ShapeId>& visited, PredicateFootprint& into);
void collect_path_predicates(const algebra::Path& path, PredicateFootprint& into);

// True when every predicate the pattern, expression or path reads is now in
// the set; stops at the first that cannot be known.
bool pattern_footprint(const sparql::GraphPattern& pattern, std::unordered_set<std::string>& into);
bool expression_footprint(const sparql::Expression& expression,
                          std::unordered_set<std::string>& into);
bool property_path_footprint(const sparql::PropertyPath& path, std::unordered_set<std::string>& into);

}  // namespace vezuzo::opt
