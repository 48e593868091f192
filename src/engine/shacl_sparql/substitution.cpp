/*
 * Rewrites a parsed query tree in place, either replacing one named variable by a term or giving
 * it another name. Both jobs pair a pattern walk with an expression walk that call one another:
 * patterns hand over their filters, BIND, ORDER BY and aggregate expressions, and EXISTS hands its
 * pattern back. The two jobs differ where a name is introduced, as in projections and BIND
 * targets: substitution leaves those alone, renaming changes them. No state is kept between calls,
 * so substituting several variables takes one walk for each.
 */
#include "engine/shacl_sparql/substitution.h"

#include <string>

namespace vezuzo::shacl_sparql {

using sparql::Expression;
using sparql::ExprKind;
using sparql::GraphPattern;
using sparql::TermPattern;

namespace {

bool names(const TermPattern& position, std::string_view name) {
  return position.is_variable() && position.variable().name == name;
}

// Predicates, GRAPH and SERVICE names only ever hold an IRI.
void substitute_iri_position(TermPattern& position, std::string_view name,
                             const rdf::Term& value) {
  // Unlike subject and object, this position keeps its variable when the value is a literal or a
  // blank node: in ?s ?p ?o, giving ?p the literal 5 changes nothing.
  if (value.is_iri() && names(position, name)) position = TermPattern(value);
}

void substitute_triple(sparql::TriplePattern& triple, std::string_view name,
                       const rdf::Term& value) {
  substitute_term_pattern(triple.subject, name, value);
  substitute_iri_position(triple.predicate, name, value);
  substitute_term_pattern(triple.object, name, value);
}

void rename_position(TermPattern& position, std::string_view old_name, std::string_view new_name) {
  if (names(position, old_name)) position.variable().name = std::string(new_name);
}

void rename_var(sparql::Variable& variable, std::string_view old_name, std::string_view new_name) {
  if (variable.name == old_name) variable.name = std::string(new_name);
}

}  // namespace

void substitute_term_pattern(TermPattern& position, std::string_view name,
                             const rdf::Term& value) {
  // Takes a term of any kind, blank nodes included. The assignment destroys the old name string,
  // so the name argument must not be a view into the tree being rewritten.
  if (names(position, name)) position = TermPattern(value);
}

void substitute_in_expression(Expression& expression, std::string_view name,
                              const rdf::Term& value) {
  switch (expression.kind) {
    case ExprKind::Constant:
      return;
    case ExprKind::Variable:
      // A blank node is not made a constant here: the variable stays and has a value only if
      // something else binds it.
      if (expression.variable.name == name && !value.is_blank())
        expression = Expression::constant(value);
      return;
    // Handled apart from Variable because BOUND takes a variable, not a term: with ?this given
    // ex:a, BOUND(?this) becomes the literal true, and a blank node value gives the same.
    case ExprKind::Bound:
      // A pre-bound variable is bound whatever its value.
      if (expression.variable.name == name)
        expression = Expression::constant(
            rdf::Term::typed_literal("true", "http://www.w3.org/2001/XMLSchema#boolean"));
      return;
    case ExprKind::Exists:
      // Going into the EXISTS pattern gives the variable the same value inside the test as outside
      // it.
      if (expression.pattern) substitute_variable(*expression.pattern, name, value);
      return;
    default:
      for (auto& operand : expression.operands) substitute_in_expression(*operand, name, value);
      return;
  }
}

// Scope is not looked at: a variable of the same name in a subquery is replaced too, even when
// that subquery does not project it. The last branch compiles for any node type with an inner
// pattern, so a new type that also carries an expression needs its own branch, or the expression
// is passed over.
void substitute_variable(GraphPattern& pattern, std::string_view name, const rdf::Term& value) {
  std::visit(
      [&](auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, sparql::Bgp>) {
          for (auto& triple : n.triples) substitute_triple(triple, name, value);
        } else if constexpr (std::is_same_v<T, sparql::PathPattern>) {
          // The path between the two ends is left alone, as a SPARQL property path holds no
          // variables.
          substitute_term_pattern(n.subject, name, value);
          substitute_term_pattern(n.object, name, value);
        } else if constexpr (std::is_same_v<T, sparql::Join> || std::is_same_v<T, sparql::Lateral> ||
                             std::is_same_v<T, sparql::Union> || std::is_same_v<T, sparql::Minus>) {
          substitute_variable(*n.left, name, value);
          substitute_variable(*n.right, name, value);
        } else if constexpr (std::is_same_v<T, sparql::LeftJoin>) {
          substitute_variable(*n.left, name, value);
          substitute_variable(*n.right, name, value);
          if (n.expression) substitute_in_expression(*n.expression, name, value);
        } else if constexpr (std::is_same_v<T, sparql::Filter>) {
          substitute_in_expression(n.expression, name, value);
          substitute_variable(*n.inner, name, value);
        } else if constexpr (std::is_same_v<T, sparql::Graph> || std::is_same_v<T, sparql::Service>) {
          substitute_iri_position(n.name, name, value);
          substitute_variable(*n.inner, name, value);
        } else if constexpr (std::is_same_v<T, sparql::Extend>) {
          // Only the source expression is rewritten; n.variable, the BIND target, is a bare name
          // with no room for a term.
          substitute_variable(*n.inner, name, value);
          substitute_in_expression(n.expression, name, value);
        } else if constexpr (std::is_same_v<T, sparql::Values>) {
          // Rows stay: they are data, joined with the pre-bound value.
        } else if constexpr (std::is_same_v<T, sparql::OrderBy>) {
          substitute_variable(*n.inner, name, value);
          for (auto& condition : n.conditions)
            substitute_in_expression(condition.expression, name, value);
        } else if constexpr (std::is_same_v<T, sparql::Group>) {
          // The grouping list and the aggregates' output names hold names, not terms, so they
          // stay: GROUP BY ?this still lists ?this, though the inner pattern may no longer bind
          // it.
          substitute_variable(*n.inner, name, value);
          for (auto& aggregate : n.aggregates)
            if (aggregate.aggregate.expression)
              substitute_in_expression(*aggregate.aggregate.expression, name, value);
        } else {
          // Project, Distinct, Reduced, Slice: the inner pattern only.
          substitute_variable(*n.inner, name, value);
        }
      },
      pattern.node);
}

// The CONSTRUCT template is held beside the pattern, so the pattern walk alone would not reach it.
void substitute_in_query(sparql::Query& query, std::string_view name, const rdf::Term& value) {
  if (query.form == sparql::QueryForm::Construct)
    for (auto& triple : query.construct_template) substitute_triple(triple, name, value);
  substitute_variable(query.pattern, name, value);
}

// BOUND keeps its variable here, whereas substitution folds it to true: renaming this to x turns
// BOUND(?this) into BOUND(?x).
void rename_in_expression(Expression& expression, std::string_view old_name,
                          std::string_view new_name) {
  if (expression.kind == ExprKind::Variable || expression.kind == ExprKind::Bound) {
    rename_var(expression.variable, old_name, new_name);
    return;
  }
  if (expression.kind == ExprKind::Exists && expression.pattern)
    rename_variable(*expression.pattern, old_name, new_name);
  for (auto& operand : expression.operands) rename_in_expression(*operand, old_name, new_name);
}

// The new name should not already occur in the pattern: renaming a to b in ?a ex:p ?b gives ?b
// ex:p ?b, which matches only nodes linked to themselves. The old name must not be a view into the
// tree, because matching strings there are overwritten during the walk.
void rename_variable(GraphPattern& pattern, std::string_view old_name, std::string_view new_name) {
  std::visit(
      [&](auto& n) {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, sparql::Bgp>) {
          for (auto& triple : n.triples) {
            rename_position(triple.subject, old_name, new_name);
            rename_position(triple.predicate, old_name, new_name);
            rename_position(triple.object, old_name, new_name);
          }
        } else if constexpr (std::is_same_v<T, sparql::PathPattern>) {
          rename_position(n.subject, old_name, new_name);
          rename_position(n.object, old_name, new_name);
        } else if constexpr (std::is_same_v<T, sparql::Join> || std::is_same_v<T, sparql::Lateral> ||
                             std::is_same_v<T, sparql::Union> || std::is_same_v<T, sparql::Minus>) {
          rename_variable(*n.left, old_name, new_name);
          rename_variable(*n.right, old_name, new_name);
        } else if constexpr (std::is_same_v<T, sparql::LeftJoin>) {
          rename_variable(*n.left, old_name, new_name);
          rename_variable(*n.right, old_name, new_name);
          if (n.expression) rename_in_expression(*n.expression, old_name, new_name);
        } else if constexpr (std::is_same_v<T, sparql::Filter>) {
          rename_in_expression(n.expression, old_name, new_name);
          rename_variable(*n.inner, old_name, new_name);
        } else if constexpr (std::is_same_v<T, sparql::Graph> || std::is_same_v<T, sparql::Service>) {
          rename_position(n.name, old_name, new_name);
          rename_variable(*n.inner, old_name, new_name);
        } else if constexpr (std::is_same_v<T, sparql::Extend>) {
          rename_variable(*n.inner, old_name, new_name);
          rename_in_expression(n.expression, old_name, new_name);
          rename_var(n.variable, old_name, new_name);
        } else if constexpr (std::is_same_v<T, sparql::Values>) {
          for (auto& v : n.variables) rename_var(v, old_name, new_name);
        } else if constexpr (std::is_same_v<T, sparql::OrderBy>) {
          rename_variable(*n.inner, old_name, new_name);
          for (auto& condition : n.conditions)
            rename_in_expression(condition.expression, old_name, new_name);
        } else if constexpr (std::is_same_v<T, sparql::Project>) {
          // The list has to change together with the inner pattern: a projected name left behind
          // would no longer be bound by it, and its column would come out empty.
          rename_variable(*n.inner, old_name, new_name);
          for (auto& v : n.variables) rename_var(v, old_name, new_name);
        } else if constexpr (std::is_same_v<T, sparql::Group>) {
          rename_variable(*n.inner, old_name, new_name);
          for (auto& v : n.variables) rename_var(v, old_name, new_name);
          for (auto& aggregate : n.aggregates) {
            rename_var(aggregate.variable, old_name, new_name);
            if (aggregate.aggregate.expression)
              rename_in_expression(*aggregate.aggregate.expression, old_name, new_name);
          }
        } else {
          rename_variable(*n.inner, old_name, new_name);
        }
      },
      pattern.node);
}

}  // namespace vezuzo::shacl_sparql
