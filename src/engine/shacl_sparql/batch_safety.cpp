/*
 * Decides whether a query pattern gives the same rows when a variable takes a whole batch of
 * values in one run as when it is pre-bound to one value at a time. runs_same_in_batch makes the
 * whole-query checks, steps down to the query's own projection and passes what lies beneath to
 * safe, which recurses through the pattern. At the critical nodes safe asks whether a part
 * mentions the variable, through the two mutually recursive mentions_variable overloads, and
 * whether another part is certain to bind it. A false answer means that sameness was not
 * established, not that the rows must differ.
 */
#include "engine/shacl_sparql/batch_safety.h"

#include <algorithm>

#include "engine/shacl_sparql/pattern_tests.h"

namespace vezuzo::shacl_sparql {

using sparql::GraphPattern;

namespace {

// The kind is tested first because a constant term has no variable to read.
bool is_var(const sparql::TermPattern& position, std::string_view name) {
  return position.is_variable() && position.variable().name == name;
}

bool lists(const std::vector<sparql::Variable>& variables, std::string_view name) {
  return std::any_of(variables.begin(), variables.end(),
                     [&](const sparql::Variable& v) { return v.name == name; });
}

bool can_be_empty(const sparql::PropertyPath& path) {
  switch (path.kind) {
    case sparql::PathKind::ZeroOrMore:
    case sparql::PathKind::ZeroOrOne:
      return true;
    case sparql::PathKind::Sequence:
      return can_be_empty(path.operand(0)) && can_be_empty(path.operand(1));
    case sparql::PathKind::Alternative:
      return can_be_empty(path.operand(0)) || can_be_empty(path.operand(1));
    case sparql::PathKind::Inverse:
    case sparql::PathKind::OneOrMore:
      return can_be_empty(path.operand(0));
    default:
      return false;
  }
}

// An expression over the variable needs its inner pattern to bind it.
bool expression_safe(const sparql::Expression& expression, const GraphPattern& inner,
                     std::string_view name) {
  // Take a filter ?x > 3 over a pattern that binds ?x only in an optional part: pre-bound, ?x has
  // a value in every row, but in a batch some rows would reach the filter with it unbound.
  return !mentions_variable(expression, name) || pattern_always_binds(inner, name);
}

bool safe(const GraphPattern& pattern, std::string_view name) {
  return std::visit(
      [&](const auto& n) -> bool {
        using T = std::decay_t<decltype(n)>;
        // These only match or list values, so fixing the variable beforehand and joining on it
        // afterwards select the same rows.
        if constexpr (std::is_same_v<T, sparql::Bgp> || std::is_same_v<T, sparql::Values>) {
          return true;
        } else if constexpr (std::is_same_v<T, sparql::PathPattern>) {
          // A zero-step match relates a node to itself. Pre-bound, the variable matches itself
          // even when its value is not in the graph; left free, with a variable at the other end
          // too, it ranges over the graph's nodes.
          return !((is_var(n.subject, name) || is_var(n.object, name)) && can_be_empty(n.path));
        } else if constexpr (std::is_same_v<T, sparql::LeftJoin>) {
          // Suppose the left side binds only ?a and the optional right side finds ?x = 5.
          // Pre-bound to 7, the right side fails and the left row survives; in a batch the row is
          // already tied to 5 and is lost for 7. The left side must therefore bind the variable
          // first.
          bool right_uses = mentions_variable(*n.right, name) ||
                            (n.expression && mentions_variable(*n.expression, name));
          if (right_uses && !pattern_always_binds(*n.left, name)) return false;
          return safe(*n.left, name) && safe(*n.right, name);
        } else if constexpr (std::is_same_v<T, sparql::Minus>) {
          // The same hazard with removal: if the right side finds ?x = 5 for some ?a, pre-binding
          // 7 removes nothing, while a free ?x removes the row for that ?a whatever value the
          // batch pairs it with.
          if (mentions_variable(*n.right, name) && !pattern_always_binds(*n.left, name)) return false;
          return safe(*n.left, name) && safe(*n.right, name);
        } else if constexpr (std::is_same_v<T, sparql::Join> || std::is_same_v<T, sparql::Lateral> ||
                             std::is_same_v<T, sparql::Union>) {
          return safe(*n.left, name) && safe(*n.right, name);
        } else if constexpr (std::is_same_v<T, sparql::Filter> || std::is_same_v<T, sparql::Extend>) {
          return expression_safe(n.expression, *n.inner, name) && safe(*n.inner, name);
        } else if constexpr (std::is_same_v<T, sparql::OrderBy>) {
          for (const auto& condition : n.conditions)
            if (!expression_safe(condition.expression, *n.inner, name)) return false;
          return safe(*n.inner, name);
        } else if constexpr (std::is_same_v<T, sparql::Project>) {
          // A sub-select that hides the variable would see it only pre-bound.
          if (mentions_variable(*n.inner, name) && !lists(n.variables, name)) return false;
          return safe(*n.inner, name);
        } else if constexpr (std::is_same_v<T, sparql::Group>) {
          // An aggregate would pool rows of different values: 2 rows for one value and 3 for
          // another would count as 5. Groups are refused outright, even when the variable is a
          // grouping key.
          return false;
        } else {
          // Other kinds are judged by their inner pattern alone. Slices are not tested here:
          // runs_same_in_batch asks about them before it calls safe.
          return safe(*n.inner, name);
        }
      },
      pattern.node);
}

bool mentions_in_triple(const sparql::TriplePattern& t, std::string_view name) {
  return is_var(t.subject, name) || is_var(t.predicate, name) || is_var(t.object, name);
}

}  // namespace

// BOUND holds its variable in the node itself rather than as an operand, so it is compared here;
// its answer depends on the binding as much as a plain use does. EXISTS leads back into the
// pattern overload.
bool mentions_variable(const sparql::Expression& expression, std::string_view name) {
  if ((expression.kind == sparql::ExprKind::Variable || expression.kind == sparql::ExprKind::Bound) &&
      expression.variable.name == name)
    return true;
  if (expression.kind == sparql::ExprKind::Exists && expression.pattern &&
      mentions_variable(*expression.pattern, name))
    return true;
  return std::any_of(expression.operands.begin(), expression.operands.end(),
                     [&](const auto& operand) { return mentions_variable(*operand, name); });
}

// This looks for any occurrence, whatever its scope: a variable hidden inside a sub-select still
// counts, which the projection test in safe relies on.
bool mentions_variable(const GraphPattern& pattern, std::string_view name) {
  return std::visit(
      [&](const auto& n) -> bool {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, sparql::Bgp>) {
          return std::any_of(n.triples.begin(), n.triples.end(),
                             [&](const auto& t) { return mentions_in_triple(t, name); });
        } else if constexpr (std::is_same_v<T, sparql::PathPattern>) {
          return is_var(n.subject, name) || is_var(n.object, name);
        } else if constexpr (std::is_same_v<T, sparql::Values>) {
          return lists(n.variables, name);
        } else if constexpr (std::is_same_v<T, sparql::LeftJoin>) {
          return mentions_variable(*n.left, name) || mentions_variable(*n.right, name) ||
                 (n.expression && mentions_variable(*n.expression, name));
        } else if constexpr (std::is_same_v<T, sparql::Join> || std::is_same_v<T, sparql::Lateral> ||
                             std::is_same_v<T, sparql::Union> || std::is_same_v<T, sparql::Minus>) {
          return mentions_variable(*n.left, name) || mentions_variable(*n.right, name);
        } else if constexpr (std::is_same_v<T, sparql::Filter>) {
          return mentions_variable(n.expression, name) || mentions_variable(*n.inner, name);
        } else if constexpr (std::is_same_v<T, sparql::Extend>) {
          // The target of the assignment counts as a mention even when the expression does not use
          // it.
          return n.variable.name == name || mentions_variable(n.expression, name) ||
                 mentions_variable(*n.inner, name);
        } else if constexpr (std::is_same_v<T, sparql::Graph> || std::is_same_v<T, sparql::Service>) {
          return is_var(n.name, name) || mentions_variable(*n.inner, name);
        } else if constexpr (std::is_same_v<T, sparql::OrderBy>) {
          for (const auto& condition : n.conditions)
            if (mentions_variable(condition.expression, name)) return true;
          return mentions_variable(*n.inner, name);
        } else if constexpr (std::is_same_v<T, sparql::Group>) {
          // Keys, output names and aggregate arguments all count. An aggregate may have no
          // argument expression, as COUNT(*) does, hence the null test.
          if (lists(n.variables, name)) return true;
          for (const auto& aggregate : n.aggregates)
            if (aggregate.variable.name == name ||
                (aggregate.aggregate.expression && mentions_variable(*aggregate.aggregate.expression, name)))
              return true;
          return mentions_variable(*n.inner, name);
        } else if constexpr (std::is_same_v<T, sparql::Project>) {
          return lists(n.variables, name) || mentions_variable(*n.inner, name);
        } else {
          return mentions_variable(*n.inner, name);
        }
      },
      pattern.node);
}

bool runs_same_in_batch(const GraphPattern& pattern, std::string_view name) {
  // A LIMIT 1 yields one row per value when pre-bound but one row for the whole batch. The
  // variable must also be bound in every solution, or rows could not be matched to their values.
  if (has_slice_or_group(pattern) || !query_pattern_always_binds(pattern, name)) return false;
  // The query's own projection is extended by the batch, so look through it.
  const GraphPattern* at = &pattern;
  while (true) {
    // The projection's inner pattern is passed on, not the projection: safe would refuse a select
    // list that omits the variable, which is right for a sub-select but not for the query's own
    // list.
    if (const auto* project = at->get_if<sparql::Project>()) return safe(*project->inner, name);
    if (const auto* order = at->get_if<sparql::OrderBy>()) {
      // Sort keys above the projection get the same test that safe applies to those below it.
      for (const auto& condition : order->conditions)
        if (!expression_safe(condition.expression, *order->inner, name)) return false;
      at = order->inner.get();
    } else if (const auto* distinct = at->get_if<sparql::Distinct>()) {
      at = distinct->inner.get();
    } else if (const auto* reduced = at->get_if<sparql::Reduced>()) {
      at = reduced->inner.get();
    } else {
      // No projection was found on the way down, so the pattern reached is judged as it stands.
      return safe(*at, name);
    }
  }
}

}  // namespace vezuzo::shacl_sparql
