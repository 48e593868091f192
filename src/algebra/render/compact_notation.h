#pragma once
// The compact notation: one-line texts of algebra values. A shape is shown
// one level deep, its children as references ("⊤" or "@id"); paths use the π
// notation ("ex:p", "^ex:p", "ex:a/ex:b"); IRIs are compacted with the given
// declarations, then rdf, rdfs, sh, xsd and owl. Literals are written bare
// (no quotes or escapes) with "@lang" or "^^datatype" unless xsd:string.
// Pure functions; a shape id outside the arena is a broken invariant.

#include <optional>
#include <string>
#include <string_view>

#include "algebra/node_expr.h"
#include "algebra/path.h"
#include "algebra/prefixes.h"
#include "algebra/selector.h"
#include "algebra/shape_arena.h"
#include "algebra/sparql_constraint.h"
#include "algebra/value_type.h"
#include "rdf/term.h"

namespace vezuzo::algebra {

std::string compact_iri(const Prefixes& prefixes, std::string_view iri);
// The local part of iri under namespace ns when it is a valid local name.
std::optional<std::string> split_prefixed_local(std::string_view iri, std::string_view ns);

std::string render_term(const rdf::Term& term, const Prefixes& prefixes);
std::string render_literal(const rdf::Term& literal, const Prefixes& prefixes);

std::string render_path(const Path& path, const Prefixes& prefixes);
std::string render_path_plain(const Path& path);
std::string render_path_thunk(const Path& path, const Prefixes& prefixes);

std::string render_value_type(const ValueType& value_type, const Prefixes& prefixes);
std::string render_node_kinds(const NodeKindSet& kinds);
std::string_view sparql_query_kind_name(SparqlQueryKind kind);

std::string render_shape(const ShapeArena& arena, ShapeId id, const Prefixes& prefixes);
std::string render_shape_thunk(const ShapeArena& arena, ShapeId id, const Prefixes& prefixes);
std::string render_shape_ref(const ShapeArena& arena, ShapeId id);

std::string render_node_expr_by_id(const NodeExpr& expr, const Prefixes& prefixes);

std::string render_selector(const Selector& selector, const Prefixes& prefixes);
std::string render_target(const Selector& selector, const ShapeArena& arena,
                          const Prefixes& prefixes);

}  // namespace vezuzo::algebra
