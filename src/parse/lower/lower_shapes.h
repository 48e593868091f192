#pragma once
// lower_shapes: a loaded shapes graph to a Schema of the shape algebra, with
// the diagnostics of everything it could not use (warnings, unsupported
// features, errors). It never fails and does not change the document. The
// order of discovery (shape nodes sorted by "<iri>" / "_:label" text) fixes
// every ShapeId and the order of statements, rules and diagnostics.

#include "parse/lower/diagnostics.h"
#include "parse/lower/lowering_context.h"
#include "parse/parsed_rdf.h"

namespace vezuzo::parse::lower {

LoweringOutput lower_shapes(const ParsedRdf& document, const LoweringLimits& limits = {});

// The main pass on a fresh context: discovery, shapes, custom components,
// statements and rules, SPARQL function checks; then the names, sources and
// prefixes, written into schema.
void lower_shapes_graph(LoweringContext& ctx, algebra::Schema& schema);

// The shape nodes of the graph in discovery order: those typed as shapes or
// with a target, path, rule or sh:sparql; then the IRIs that are classes and
// shapes only by their constraint parameters; each group sorted by
// "<iri>" / "_:label" text.
std::vector<rdf::Term> discover_shapes(const ParsedRdf& document);

}  // namespace vezuzo::parse::lower
