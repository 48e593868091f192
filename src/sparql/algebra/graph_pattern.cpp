/*
 * Builds one operator node per call: a factory moves its arguments into the matching plain struct,
 * and the implicit GraphPattern constructor for that struct wraps it in the variant. Child
 * patterns come by value and end up in Boxes owned by the new node, so trees grow from the leaves
 * up. Nothing is checked, merged or simplified: joining with an empty BGP still gives a Join node.
 */
#include "sparql/algebra/graph_pattern.h"

#include <utility>

namespace vezuzo::sparql {

GraphPattern GraphPattern::path(TermPattern s, PropertyPath p, TermPattern o) {
  return PathPattern{std::move(s), std::move(p), std::move(o)};
}
GraphPattern GraphPattern::join(GraphPattern left, GraphPattern right) {
  return Join{std::move(left), std::move(right)};
}
GraphPattern GraphPattern::lateral(GraphPattern left, GraphPattern right) {
  return Lateral{std::move(left), std::move(right)};
}
// An absent expression stays nullopt, so under == it differs from a left join whose condition is
// the constant true.
GraphPattern GraphPattern::left_join(GraphPattern left, GraphPattern right,
                                     std::optional<Expression> expression) {
  return LeftJoin{std::move(left), std::move(right), std::move(expression)};
}
GraphPattern GraphPattern::filter(Expression expression, GraphPattern inner) {
  // The braces fill fields by position: Filter takes its expression first, Extend its inner
  // pattern first, so reordering a struct's fields means changing its factory too.
  return Filter{std::move(expression), std::move(inner)};
}
GraphPattern GraphPattern::union_of(GraphPattern left, GraphPattern right) {
  return Union{std::move(left), std::move(right)};
}
GraphPattern GraphPattern::graph(TermPattern name, GraphPattern inner) {
  return Graph{std::move(name), std::move(inner)};
}
GraphPattern GraphPattern::extend(GraphPattern inner, Variable variable, Expression expression) {
  return Extend{std::move(inner), std::move(variable), std::move(expression)};
}
GraphPattern GraphPattern::minus(GraphPattern left, GraphPattern right) {
  return Minus{std::move(left), std::move(right)};
}
GraphPattern GraphPattern::order_by(GraphPattern inner, std::vector<OrderCondition> conditions) {
  return OrderBy{std::move(inner), std::move(conditions)};
}
GraphPattern GraphPattern::project(GraphPattern inner, std::vector<Variable> variables) {
  return Project{std::move(inner), std::move(variables)};
}
GraphPattern GraphPattern::distinct(GraphPattern inner) { return Distinct{std::move(inner)}; }
GraphPattern GraphPattern::reduced(GraphPattern inner) { return Reduced{std::move(inner)}; }
GraphPattern GraphPattern::slice(GraphPattern inner, std::uint64_t start,
                                 std::optional<std::uint64_t> length) {
  // A length of nullopt is kept apart from a length of 0.
  return Slice{std::move(inner), start, length};
}
GraphPattern GraphPattern::group(GraphPattern inner, std::vector<Variable> variables,
                                 std::vector<AggregateBinding> aggregates) {
  return Group{std::move(inner), std::move(variables), std::move(aggregates)};
}
GraphPattern GraphPattern::service(TermPattern name, GraphPattern inner, bool silent) {
  return Service{std::move(name), std::move(inner), silent};
}

}  // namespace vezuzo::sparql
