/*
 * Binds each algebra type to the reader function that builds it from JSON. Two macros stamp out
 * the public specialisations, one set for value trees and one for buffered content, and all of
 * them pass through read_owned. Types in both sets share the same reader; only the ReadSource
 * placed in the context tells it which form it is reading. Errors come back unchanged in the
 * reader's Result.
 */
#include "algebra/json/deserialize.h"

#include "algebra/json/buffered_content.h"
#include "algebra/json/read/readers.h"

namespace vezuzo::algebra::json {

namespace {

// The node is moved into the reading, so it is consumed on success and on
// failure alike.
template <class T, class F>
base::Result<T> read_owned(ReadSource source, JsonValue&& node, F&& read) {
  // The move happens before any reading, so a caller can't retry with the same node after an
  // error.
  JsonValue owned = std::move(node);
  // Each call gets a fresh context, so no reading state carries over from one call to the next.
  ReadContext ctx(source);
  return read(ctx, owned);
}

}  // namespace

// Defines the specialisation deserialize<T>, which the header must also declare. A type whose name
// holds a comma would be split into two macro arguments.
#define VZ_JSON_DESERIALIZE(T, reader)                                       \
  template <>                                                                \
  base::Result<T> deserialize<T>(JsonValue && node) {                        \
    return read_owned<T>(ReadSource::Tree, std::move(node), reader);         \
  }

VZ_JSON_DESERIALIZE(Schema, read_schema)
VZ_JSON_DESERIALIZE(ShapeArena, read_arena)
VZ_JSON_DESERIALIZE(Statement, read_statement)
VZ_JSON_DESERIALIZE(Shape, read_shape)
VZ_JSON_DESERIALIZE(Selector, read_selector)
VZ_JSON_DESERIALIZE(Rule, read_rule)
VZ_JSON_DESERIALIZE(RuleHead, read_rule_head)
VZ_JSON_DESERIALIZE(Path, read_path)
VZ_JSON_DESERIALIZE(ValueType, read_value_type)
VZ_JSON_DESERIALIZE(Bound, read_bound)
VZ_JSON_DESERIALIZE(NodeKindSet, read_node_kinds)
VZ_JSON_DESERIALIZE(NodeExpr, read_node_expr)
VZ_JSON_DESERIALIZE(Severity, read_severity)
VZ_JSON_DESERIALIZE(Prefixes, read_prefixes)
VZ_JSON_DESERIALIZE(SparqlConstraint, read_sparql_constraint)
VZ_JSON_DESERIALIZE(SparqlQueryKind, read_query_kind)
VZ_JSON_DESERIALIZE(SparqlTarget, read_sparql_target)
VZ_JSON_DESERIALIZE(SparqlConstruct, read_sparql_construct)
VZ_JSON_DESERIALIZE(ConstraintKind, read_constraint_kind)
VZ_JSON_DESERIALIZE(ShapeId, read_shape_id)

#undef VZ_JSON_DESERIALIZE

base::Result<rdf::Term> deserialize_term(JsonValue&& node) {
  // The three RDF forms all return rdf::Term, so a template argument couldn't tell them apart;
  // they are separate functions instead.
  return read_owned<rdf::Term>(ReadSource::Tree, std::move(node), read_term);
}

base::Result<rdf::Term> deserialize_iri(JsonValue&& node) {
  return read_owned<rdf::Term>(ReadSource::Tree, std::move(node), read_iri);
}

base::Result<rdf::Term> deserialize_literal(JsonValue&& node) {
  return read_owned<rdf::Term>(ReadSource::Tree, std::move(node), read_literal);
}

// The named parameter content is an lvalue, so node() picks the non-const overload and std::move
// then lets read_owned take the captured node without copying it.
#define VZ_JSON_DESERIALIZE_CONTENT(T, reader)                                         \
  template <>                                                                          \
  base::Result<T> deserialize_content<T>(BufferedContent && content) {                 \
    return read_owned<T>(ReadSource::Content, std::move(content.node()), reader);      \
  }

// Only types that can occur as buffered content are listed. The vector of shape ids has no
// counterpart among the tree readers above.
VZ_JSON_DESERIALIZE_CONTENT(Shape, read_shape)
VZ_JSON_DESERIALIZE_CONTENT(Path, read_path)
VZ_JSON_DESERIALIZE_CONTENT(NodeExpr, read_node_expr)
VZ_JSON_DESERIALIZE_CONTENT(ValueType, read_value_type)
VZ_JSON_DESERIALIZE_CONTENT(Bound, read_bound)
VZ_JSON_DESERIALIZE_CONTENT(NodeKindSet, read_node_kinds)
VZ_JSON_DESERIALIZE_CONTENT(SparqlConstraint, read_sparql_constraint)
VZ_JSON_DESERIALIZE_CONTENT(SparqlQueryKind, read_query_kind)
VZ_JSON_DESERIALIZE_CONTENT(Severity, read_severity)
VZ_JSON_DESERIALIZE_CONTENT(ShapeId, read_shape_id)
VZ_JSON_DESERIALIZE_CONTENT(std::vector<ShapeId>, read_shape_ids)

#undef VZ_JSON_DESERIALIZE_CONTENT

}  // namespace vezuzo::algebra::json
