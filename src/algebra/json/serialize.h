#pragma once
// Writers of the algebra's JSON form. serialize_json appends compact text
// (no whitespace, keys in declaration order) to the caller's buffer in one
// pass, building no tree; serialize_value builds a JSON value tree, whose
// objects hold their keys in byte order. Both write the same keys, tags and
// values, and neither can fail: the sink is an in-memory buffer and every key
// is text. Paths and node expressions of any depth are written iteratively.

#include <string>

#include "algebra/constraint_kind.h"
#include "algebra/node_expr.h"
#include "algebra/path.h"
#include "algebra/prefixes.h"
#include "algebra/schema.h"
#include "algebra/selector.h"
#include "algebra/severity.h"
#include "algebra/shape.h"
#include "algebra/shape_arena.h"
#include "algebra/sparql_constraint.h"
#include "algebra/value_type.h"
#include "algebra/json/json_value.h"
#include "rdf/term.h"

namespace vezuzo::algebra::json {

void serialize_json(const Schema& value, std::string& out);
void serialize_json(const ShapeArena& value, std::string& out);
void serialize_json(const Statement& value, std::string& out);
void serialize_json(const Shape& value, std::string& out);
void serialize_json(const Selector& value, std::string& out);
void serialize_json(const Rule& value, std::string& out);
void serialize_json(const RuleHead& value, std::string& out);
void serialize_json(const Path& value, std::string& out);
void serialize_json(const ValueType& value, std::string& out);
void serialize_json(const Bound& value, std::string& out);
void serialize_json(const NodeKindSet& value, std::string& out);
void serialize_json(const NodeExpr& value, std::string& out);
void serialize_json(const Severity& value, std::string& out);
void serialize_json(const Prefixes& value, std::string& out);
void serialize_json(const SparqlConstraint& value, std::string& out);
void serialize_json(SparqlQueryKind value, std::string& out);
void serialize_json(const SparqlTarget& value, std::string& out);
void serialize_json(const SparqlConstruct& value, std::string& out);
void serialize_json(ConstraintKind value, std::string& out);
// The three object forms of RDF values: term {"type","value",...},
// IRI {"value"} and literal {"value",...}.
void serialize_term_json(const rdf::Term& term, std::string& out);
void serialize_iri_json(const rdf::Term& iri, std::string& out);
void serialize_literal_json(const rdf::Term& literal, std::string& out);

JsonValue serialize_value(const Schema& value);
JsonValue serialize_value(const ShapeArena& value);
JsonValue serialize_value(const Statement& value);
JsonValue serialize_value(const Shape& value);
JsonValue serialize_value(const Selector& value);
JsonValue serialize_value(const Rule& value);
JsonValue serialize_value(const RuleHead& value);
JsonValue serialize_value(const Path& value);
JsonValue serialize_value(const ValueType& value);
JsonValue serialize_value(const Bound& value);
JsonValue serialize_value(const NodeKindSet& value);
JsonValue serialize_value(const NodeExpr& value);
JsonValue serialize_value(const Severity& value);
JsonValue serialize_value(const Prefixes& value);
JsonValue serialize_value(const SparqlConstraint& value);
JsonValue serialize_value(SparqlQueryKind value);
JsonValue serialize_value(const SparqlTarget& value);
JsonValue serialize_value(const SparqlConstruct& value);
JsonValue serialize_value(ConstraintKind value);
JsonValue serialize_term_value(const rdf::Term& term);
JsonValue serialize_iri_value(const rdf::Term& iri);
JsonValue serialize_literal_value(const rdf::Term& literal);

}  // namespace vezuzo::algebra::json
