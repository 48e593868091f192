#pragma once
// What a report says of a source shape that is a blank node, whose label
// alone names nothing the reader has: its description, the shape's triples
// and, over and over, those of the blank nodes they reach (its path's lists,
// nested shapes, sh:in lists), each node once, so shared nodes and cycles
// end and the copy is never larger than the shapes graph. The report graph
// holds the description; the text shows it on one line, Turtle-like:
// [ sh:path ( <http://ex/a> <http://ex/b> ) ; sh:minCount 1 ] (rdf:type
// first, then sh:path, then the other predicates by IRI), with SHACL's
// names under sh:, rdf:type as "a", other IRIs and literals as N-Triples
// writes them (integers, decimals and booleans bare), nested blank nodes in
// brackets and lists in parentheses. The line is bounded: past a few levels
// of nesting or a budget of values it ends in "…". Never fails.

#include <string>

#include "base/flat_hash_table.h"
#include "engine/report/blank_names.h"
#include "rdf/graph.h"

namespace vezuzo::report {

// Copies the description of `shape` from `shapes` into `report`, skipping
// the nodes already in `described` (and adding the others to it).
void copy_shape_description(const rdf::Graph& shapes, const rdf::Term& shape, rdf::Graph& report,
                            base::FlatHashSet<rdf::Term, rdf::TermHash>& described);

// The one-line description of `shape` read from `graph`; a shape without
// triples there is its blank-node label.
void append_shape_description(std::string& out, const rdf::Graph& graph, const rdf::Term& shape,
                              const BlankNames& names);

// Whether a literal has Turtle's INTEGER, DECIMAL or boolean form (1, -2.5,
// true), written bare; a double is not.
bool has_bare_turtle_form(const rdf::Term& literal);

// A term as the report's texts show it: N-Triples with every control
// character escaped, a blank node under the label `names` gives it.
void append_shown_term(std::string& out, const rdf::Term& term, const BlankNames& names);

}  // namespace vezuzo::report
