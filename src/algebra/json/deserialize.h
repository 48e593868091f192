#pragma once
// Readers of the algebra's JSON form from a JSON value tree:
// deserialize<T>(std::move(tree)) for every algebra type (Schema, Shape,
// Path, ..., ShapeId), plus the three RDF object forms. The tree is consumed
// whether reading succeeds or fails. Readers accept what the writers produce,
// records also by position, keys in any order and unknown keys (skipped).
// Errors carry one message such as "missing field `arena`" or "invalid type:
// null, expected struct Prefixes"; nesting deeper than kMaxJsonDepth fails.
// Shape ids are not checked against an arena and lists are not re-sorted.

#include <vector>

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
#include "base/result.h"
#include "rdf/term.h"

namespace vezuzo::algebra::json {

template <class T>
base::Result<T> deserialize(JsonValue&& node);

template <> base::Result<Schema> deserialize<Schema>(JsonValue&& node);
template <> base::Result<ShapeArena> deserialize<ShapeArena>(JsonValue&& node);
template <> base::Result<Statement> deserialize<Statement>(JsonValue&& node);
template <> base::Result<Shape> deserialize<Shape>(JsonValue&& node);
template <> base::Result<Selector> deserialize<Selector>(JsonValue&& node);
template <> base::Result<Rule> deserialize<Rule>(JsonValue&& node);
template <> base::Result<RuleHead> deserialize<RuleHead>(JsonValue&& node);
template <> base::Result<Path> deserialize<Path>(JsonValue&& node);
template <> base::Result<ValueType> deserialize<ValueType>(JsonValue&& node);
template <> base::Result<Bound> deserialize<Bound>(JsonValue&& node);
template <> base::Result<NodeKindSet> deserialize<NodeKindSet>(JsonValue&& node);
template <> base::Result<NodeExpr> deserialize<NodeExpr>(JsonValue&& node);
template <> base::Result<Severity> deserialize<Severity>(JsonValue&& node);
template <> base::Result<Prefixes> deserialize<Prefixes>(JsonValue&& node);
template <> base::Result<SparqlConstraint> deserialize<SparqlConstraint>(JsonValue&& node);
template <> base::Result<SparqlQueryKind> deserialize<SparqlQueryKind>(JsonValue&& node);
template <> base::Result<SparqlTarget> deserialize<SparqlTarget>(JsonValue&& node);
template <> base::Result<SparqlConstruct> deserialize<SparqlConstruct>(JsonValue&& node);
template <> base::Result<ConstraintKind> deserialize<ConstraintKind>(JsonValue&& node);
template <> base::Result<ShapeId> deserialize<ShapeId>(JsonValue&& node);

// Term object {"type":"uri"|"bnode"|"literal","value",...}, IRI object
// {"value"} and literal object {"value",["language"|"datatype"]}. IRIs need a
// scheme and none of the characters IRIs never hold, blank-node labels must be
// valid and language tags dash-separated runs of letters and digits: what the
// loaders accept reads back.
base::Result<rdf::Term> deserialize_term(JsonValue&& node);
base::Result<rdf::Term> deserialize_iri(JsonValue&& node);
base::Result<rdf::Term> deserialize_literal(JsonValue&& node);

}  // namespace vezuzo::algebra::json
