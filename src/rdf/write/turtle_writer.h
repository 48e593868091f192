#pragma once
// Turtle output: the given prefix declarations, then the triples grouped by
// subject (subjects in order of first appearance) with ';' and ','. An IRI is
// written as a prefixed name only when its local part is a plain PN_LOCAL
// (ASCII letters, digits, '_', '-', inner '.'); otherwise as <iri>. Cannot fail.

#include <string>
#include <utility>
#include <vector>

#include "rdf/graph.h"
#include "rdf/term.h"

namespace vezuzo::rdf {

// Whether a literal may be written bare, as Turtle's and SPARQL's INTEGER,
// DECIMAL, DOUBLE or boolean (1, -2.5, .5, 1e3, true): its datatype is that
// XSD type and its text that form.
bool has_bare_form(const Term& literal);

// A prefix Turtle declares as written (ASCII PN_PREFIX, or empty), and a
// local part it writes after one (ASCII letters, digits, '_', '-' and '.',
// not first, and no '.' last; or empty).
bool is_plain_prefix(std::string_view prefix);
bool is_plain_local(std::string_view local);

std::string write_turtle(const Graph& graph,
                         const std::vector<std::pair<std::string, std::string>>& prefixes);

}  // namespace vezuzo::rdf
