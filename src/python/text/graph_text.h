#pragma once
// The texts in which RDF crosses into Python: a term, a triple, a graph or a
// triple list as N-Triples, and the validation report as Turtle (prefixes
// rdf, rdfs, sh, xsd). Literals escape \b \t \n \f \r \" \\ and write other
// control characters, U+007F, U+FFFE and U+FFFF as \uXXXX (upper-case hex);
// everything else stays UTF-8. IRIs keep the characters N-Triples forbids
// escaped, so every document reads back. Nothing fails.

#include <string>
#include <vector>

#include "rdf/graph.h"
#include "rdf/term.h"
#include "rdf/triple.h"

namespace vezuzo::python::text {

void append_term_text(std::string& out, const rdf::Term& term);
std::string term_to_ntriples_text(const rdf::Term& term);
// A literal's lexical form alone; other terms in N-Triples form.
std::string term_to_text(const rdf::Term& term);
// The three term texts joined by single spaces, no final dot.
std::string triple_text(const rdf::Triple& triple);
void write_ntriples_line(std::string& out, const rdf::Triple& triple);
std::string graph_to_ntriples(const rdf::Graph& graph);
std::string triples_to_ntriples(const std::vector<rdf::Triple>& triples);
std::string report_to_turtle(const rdf::Graph& report);

}  // namespace vezuzo::python::text
