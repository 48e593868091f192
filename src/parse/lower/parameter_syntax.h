#pragma once
// The syntax of a shape's parameters: each value of the kind its parameter
// takes (a non-negative integer for counts and lengths, an IRI, a shape node,
// a literal, a string, a boolean, a node kind, a well-formed list with
// members of the right kind) and at most one value where one is all the
// lowering reads. Every breach is an error diagnostic naming the parameter
// and the value, with the shape's node: a constraint that cannot be read is
// never dropped in silence. Values that read as what their parameter takes
// pass, read by their XSD value (parameter_values.h): " 2 "^^xsd:int,
// "1"^^xsd:boolean, 99999999999999999999, and the simple literals "1" and
// "true" that the lowering has always read. A shape without sh:path has no
// value nodes: sh:lessThan, sh:lessThanOrEquals and sh:qualifiedValueShape
// are errors there.

#include "parse/lower/lowering_context.h"
#include "parse/lower/reading.h"

namespace vezuzo::parse::lower {

// A deactivated shape has only its sh:deactivated values checked: nothing
// else of it is read.
void check_parameter_syntax(LoweringContext& ctx, const rdf::Term& node, const NodeView& view,
                            bool deactivated);

// Why head is not a well-formed RDF list (rdf:nil, or a node with exactly one
// rdf:first and one rdf:rest leading on to rdf:nil, no node met twice); none
// when it is one.
std::optional<std::string> rdf_list_problem(const ParsedRdf& doc, const rdf::Term& head);

// A parameter value as the error texts show it: its N-Triples form.
std::string parameter_value_text(const rdf::Term& value);

}  // namespace vezuzo::parse::lower
