#pragma once
// The reader of each algebra type's JSON form, from a value tree or from
// buffered content (the context says which). Each consumes its node and
// returns the value or the first error; see reader_support.h for the forms
// every reader shares.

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
#include "algebra/json/read/reader_support.h"
#include "rdf/term.h"

namespace vezuzo::algebra::json {

// RDF values: term {"type","value",...}, IRI {"value"}, literal {"value",...}.
base::Result<rdf::Term> read_term(ReadContext& ctx, JsonValue& node);
base::Result<rdf::Term> read_iri(ReadContext& ctx, JsonValue& node);
base::Result<rdf::Term> read_literal(ReadContext& ctx, JsonValue& node);

base::Result<ShapeId> read_shape_id(ReadContext& ctx, JsonValue& node);
base::Result<std::vector<ShapeId>> read_shape_ids(ReadContext& ctx, JsonValue& node);
base::Result<std::vector<rdf::Term>> read_terms(ReadContext& ctx, JsonValue& node);
base::Result<std::string> read_string_value(ReadContext& ctx, JsonValue& node);

base::Result<Path> read_path(ReadContext& ctx, JsonValue& node);
base::Result<NodeExpr> read_node_expr(ReadContext& ctx, JsonValue& node);
base::Result<ValueType> read_value_type(ReadContext& ctx, JsonValue& node);
base::Result<Bound> read_bound(ReadContext& ctx, JsonValue& node);
base::Result<NodeKindSet> read_node_kinds(ReadContext& ctx, JsonValue& node);
base::Result<Severity> read_severity(ReadContext& ctx, JsonValue& node);
base::Result<SparqlQueryKind> read_query_kind(ReadContext& ctx, JsonValue& node);
base::Result<SparqlConstraint> read_sparql_constraint(ReadContext& ctx, JsonValue& node);
base::Result<Shape> read_shape(ReadContext& ctx, JsonValue& node);
base::Result<ShapeArena> read_arena(ReadContext& ctx, JsonValue& node);
base::Result<ConstraintKind> read_constraint_kind(ReadContext& ctx, JsonValue& node);
base::Result<SparqlTarget> read_sparql_target(ReadContext& ctx, JsonValue& node);
base::Result<SparqlConstruct> read_sparql_construct(ReadContext& ctx, JsonValue& node);
base::Result<Selector> read_selector(ReadContext& ctx, JsonValue& node);
base::Result<Statement> read_statement(ReadContext& ctx, JsonValue& node);
base::Result<RuleHead> read_rule_head(ReadContext& ctx, JsonValue& node);
base::Result<Rule> read_rule(ReadContext& ctx, JsonValue& node);
base::Result<Prefixes> read_prefixes(ReadContext& ctx, JsonValue& node);
base::Result<Schema> read_schema(ReadContext& ctx, JsonValue& node);

}  // namespace vezuzo::algebra::json
