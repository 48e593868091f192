#pragma once
// The property shape each authored shape belongs to: every shape whose node
// in the shapes graph has an sh:path maps to itself, and every shape reached
// from one through Annotated, Not, And, Or and a Count's qualifier maps to
// the first property shape (in ascending id order) that reaches it. A walk
// stops at another property shape, so nothing below a second property shape
// is claimed by the first. Shapes reached from no property shape are absent.
// Built afresh on every call, with an explicit stack; never fails.

#include <unordered_map>

#include "algebra/schema.h"
#include "algebra/shape_id.h"
#include "parse/parsed_rdf.h"
#include "rdf/term.h"

namespace vezuzo::session {

using PropertyShapeOwners = std::unordered_map<algebra::ShapeId, algebra::ShapeId>;

// Whether the node is an IRI or a blank node with an sh:path in the shapes graph.
bool is_property_shape_node(const parse::ParsedRdf& shapes_document, const rdf::Term& node);

// source: the authored schema; shapes_document: the graph it was lowered from.
PropertyShapeOwners property_shape_owners(const algebra::Schema& source,
                                          const parse::ParsedRdf& shapes_document);

}  // namespace vezuzo::session
