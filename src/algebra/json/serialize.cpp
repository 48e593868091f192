/*
 * Connects the algebra's types to the shared JSON walkers, with a text and a tree entry point for
 * each kind of value. Each function makes a fresh emitter and hands it with the value to a write_
 * template, which drives the begin, key, comma and end calls. The text path writes straight into
 * the caller's string; the tree path collects the result inside the emitter and moves it out with
 * take(). Since both paths run the same walker, a change to the JSON form belongs in the walker,
 * and the two outputs then stay in step.
 */
#include "algebra/json/serialize.h"

#include "algebra/json/write/writers.h"

namespace vezuzo::algebra::json {

// Text already in out is kept and the JSON goes after it, so a caller reusing a buffer must clear
// it first. out must not be a string that lives inside value: append_json_string may reallocate
// out while it is still reading from value.
void serialize_json(const Schema& value, std::string& out) {
  TextEmitter e(out);
  write_schema(e, value);
}

void serialize_json(const ShapeArena& value, std::string& out) {
  TextEmitter e(out);
  write_arena(e, value);
}

void serialize_json(const Statement& value, std::string& out) {
  TextEmitter e(out);
  write_statement(e, value);
}

void serialize_json(const Shape& value, std::string& out) {
  TextEmitter e(out);
  write_shape(e, value);
}

void serialize_json(const Selector& value, std::string& out) {
  TextEmitter e(out);
  write_selector(e, value);
}

void serialize_json(const Rule& value, std::string& out) {
  TextEmitter e(out);
  write_rule(e, value);
}

void serialize_json(const RuleHead& value, std::string& out) {
  TextEmitter e(out);
  write_rule_head(e, value);
}

// The result is not always an object: a path of kind Id gives the bare string "Id", while an
// Inverse around it gives {"Inverse":"Id"}.
void serialize_json(const Path& value, std::string& out) {
  TextEmitter e(out);
  write_path(e, value);
}

void serialize_json(const ValueType& value, std::string& out) {
  TextEmitter e(out);
  write_value_type(e, value);
}

void serialize_json(const Bound& value, std::string& out) {
  TextEmitter e(out);
  write_bound(e, value);
}

void serialize_json(const NodeKindSet& value, std::string& out) {
  TextEmitter e(out);
  write_node_kinds(e, value);
}

void serialize_json(const NodeExpr& value, std::string& out) {
  TextEmitter e(out);
  write_node_expr(e, value);
}

void serialize_json(const Severity& value, std::string& out) {
  TextEmitter e(out);
  write_severity(e, value);
}

void serialize_json(const Prefixes& value, std::string& out) {
  TextEmitter e(out);
  write_prefixes(e, value);
}

void serialize_json(const SparqlConstraint& value, std::string& out) {
  TextEmitter e(out);
  write_sparql_constraint(e, value);
}

// The result is a bare JSON string, "Ask" or "Select", with its quotes included in the appended
// text.
void serialize_json(SparqlQueryKind value, std::string& out) {
  TextEmitter e(out);
  write_query_kind(e, value);
}

void serialize_json(const SparqlTarget& value, std::string& out) {
  TextEmitter e(out);
  write_sparql_target(e, value);
}

void serialize_json(const SparqlConstruct& value, std::string& out) {
  TextEmitter e(out);
  write_sparql_construct(e, value);
}

void serialize_json(ConstraintKind value, std::string& out) {
  TextEmitter e(out);
  write_constraint_kind(e, value);
}

// take() moves the root out, so it must come last and only once; by then the walker has closed the
// containers it opened and the emitter's stack is empty again.
JsonValue serialize_value(const Schema& value) {
  TreeEmitter e;
  write_schema(e, value);
  return e.take();
}

JsonValue serialize_value(const ShapeArena& value) {
  TreeEmitter e;
  write_arena(e, value);
  return e.take();
}

JsonValue serialize_value(const Statement& value) {
  TreeEmitter e;
  write_statement(e, value);
  return e.take();
}

JsonValue serialize_value(const Shape& value) {
  TreeEmitter e;
  write_shape(e, value);
  return e.take();
}

JsonValue serialize_value(const Selector& value) {
  TreeEmitter e;
  write_selector(e, value);
  return e.take();
}

JsonValue serialize_value(const Rule& value) {
  TreeEmitter e;
  write_rule(e, value);
  return e.take();
}

JsonValue serialize_value(const RuleHead& value) {
  TreeEmitter e;
  write_rule_head(e, value);
  return e.take();
}

JsonValue serialize_value(const Path& value) {
  TreeEmitter e;
  write_path(e, value);
  return e.take();
}

JsonValue serialize_value(const ValueType& value) {
  TreeEmitter e;
  write_value_type(e, value);
  return e.take();
}

JsonValue serialize_value(const Bound& value) {
  TreeEmitter e;
  write_bound(e, value);
  return e.take();
}

JsonValue serialize_value(const NodeKindSet& value) {
  TreeEmitter e;
  write_node_kinds(e, value);
  return e.take();
}

JsonValue serialize_value(const NodeExpr& value) {
  TreeEmitter e;
  write_node_expr(e, value);
  return e.take();
}

JsonValue serialize_value(const Severity& value) {
  TreeEmitter e;
  write_severity(e, value);
  return e.take();
}

JsonValue serialize_value(const Prefixes& value) {
  TreeEmitter e;
  write_prefixes(e, value);
  return e.take();
}

JsonValue serialize_value(const SparqlConstraint& value) {
  TreeEmitter e;
  write_sparql_constraint(e, value);
  return e.take();
}

// Gives a string node rather than an object: the walker makes a single name() call with no
// container open, and that sets the root itself.
JsonValue serialize_value(SparqlQueryKind value) {
  TreeEmitter e;
  write_query_kind(e, value);
  return e.take();
}

JsonValue serialize_value(const SparqlTarget& value) {
  TreeEmitter e;
  write_sparql_target(e, value);
  return e.take();
}

JsonValue serialize_value(const SparqlConstruct& value) {
  TreeEmitter e;
  write_sparql_construct(e, value);
  return e.take();
}

JsonValue serialize_value(ConstraintKind value) {
  TreeEmitter e;
  write_constraint_kind(e, value);
  return e.take();
}

// Has its own name instead of being a serialize_json overload because an rdf::Term can be written
// in three forms, and the argument type alone could not choose between them.
void serialize_term_json(const rdf::Term& value, std::string& out) {
  TextEmitter e(out);
  write_term(e, value);
}

JsonValue serialize_term_value(const rdf::Term& value) {
  TreeEmitter e;
  write_term(e, value);
  return e.take();
}

// The caller's choice of function decides the form; the term's kind is not tested at this level.
void serialize_iri_json(const rdf::Term& value, std::string& out) {
  TextEmitter e(out);
  write_iri(e, value);
}

JsonValue serialize_iri_value(const rdf::Term& value) {
  TreeEmitter e;
  write_iri(e, value);
  return e.take();
}

void serialize_literal_json(const rdf::Term& value, std::string& out) {
  TextEmitter e(out);
  write_literal(e, value);
}

JsonValue serialize_literal_value(const rdf::Term& value) {
  TreeEmitter e;
  write_literal(e, value);
  return e.take();
}

}  // namespace vezuzo::algebra::json
