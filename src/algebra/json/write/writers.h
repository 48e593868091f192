#pragma once
// The walkers that write each algebra type's JSON form into an emitter
// (TextEmitter or TreeEmitter, both instantiated in the walkers' sources).
// Paths and node expressions are walked with an explicit stack, so a value
// nested to any depth is written without deep recursion. Walkers never fail:
// a null term (never held by a valid value) is written as null.

#include "algebra/constraint_kind.h"
#include "algebra/node_expr.h"
#include "algebra/path.h"
#include "algebra/schema.h"
#include "algebra/selector.h"
#include "algebra/severity.h"
#include "algebra/shape.h"
#include "algebra/shape_arena.h"
#include "algebra/sparql_constraint.h"
#include "algebra/value_type.h"
#include "algebra/json/write/emitters.h"
#include "rdf/term.h"

namespace vezuzo::algebra::json {

// Terms: {"type","value",...}; IRIs: {"value"}; literals: {"value",...}.
template <class E> void write_term(E& e, const rdf::Term& term);
template <class E> void write_iri(E& e, const rdf::Term& iri);
template <class E> void write_iri_text(E& e, std::string_view iri);
template <class E> void write_literal(E& e, const rdf::Term& literal);

template <class E> void write_path(E& e, const Path& path);
template <class E> void write_node_expr(E& e, const NodeExpr& expr);
template <class E> void write_value_type(E& e, const ValueType& value_type);
template <class E> void write_bound(E& e, const Bound& bound);
template <class E> void write_node_kinds(E& e, const NodeKindSet& kinds);
template <class E> void write_shape(E& e, const Shape& shape);
template <class E> void write_arena(E& e, const ShapeArena& arena);
template <class E> void write_severity(E& e, const Severity& severity);
template <class E> void write_query_kind(E& e, SparqlQueryKind kind);
template <class E> void write_sparql_constraint(E& e, const SparqlConstraint& constraint);
template <class E> void write_sparql_target(E& e, const SparqlTarget& target);
template <class E> void write_sparql_construct(E& e, const SparqlConstruct& construct);
template <class E> void write_constraint_kind(E& e, ConstraintKind kind);
template <class E> void write_selector(E& e, const Selector& selector);
template <class E> void write_statement(E& e, const Statement& statement);
template <class E> void write_rule_head(E& e, const RuleHead& head);
template <class E> void write_rule(E& e, const Rule& rule);
template <class E> void write_prefixes(E& e, const Prefixes& prefixes);
template <class E> void write_schema(E& e, const Schema& schema);

// A list of shape ids as an array.
template <class E>
void write_shape_ids(E& e, const std::vector<ShapeId>& ids) {
  e.begin_array();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) e.comma();
    e.unsigned_number(ids[i]);
  }
  e.end_array();
}

// {"Name": ...payload written by f...}
template <class E, class F>
void write_tagged(E& e, std::string_view name, F&& payload) {
  e.begin_object();
  e.key(name);
  payload();
  e.end_object();
}

}  // namespace vezuzo::algebra::json

// Instantiates a walker for both emitters (used at the end of each walker source).
#define VZ_JSON_INSTANTIATE(fn, arg)                                                   \
  template void fn<::vezuzo::algebra::json::TextEmitter>(                              \
      ::vezuzo::algebra::json::TextEmitter&, arg);                                     \
  template void fn<::vezuzo::algebra::json::TreeEmitter>(                              \
      ::vezuzo::algebra::json::TreeEmitter&, arg)
