#pragma once
// N-Triples output: terms, triples one per line in the given order, and the
// bare texts of a triple and of a term as users see them. Term::to_ntriples
// is the Minimal form written here. Cannot fail.

#include <cstdint>
#include <string>
#include <vector>

#include "rdf/graph.h"
#include "rdf/term.h"
#include "rdf/triple.h"

namespace vezuzo::rdf {

// How a literal's lexical form is escaped. Minimal escapes only " \ LF CR:
// the engine's keys, messages and orderings are built on it. Full also writes
// \b \t \f, the other control characters, U+007F, U+FFFE and U+FFFF as
// escapes (\uXXXX, upper-case hex): the form handed to users.
enum class LiteralEscapes : std::uint8_t { Minimal, Full };

void append_term(std::string& out, const Term& term, LiteralEscapes escapes);
std::string term_ntriples(const Term& term, LiteralEscapes escapes);

void append_ntriples_triple(std::string& out, const Triple& triple,
                            LiteralEscapes escapes = LiteralEscapes::Minimal);
std::string write_ntriples(const Graph& graph, LiteralEscapes escapes = LiteralEscapes::Minimal);
std::string write_ntriples(const std::vector<Triple>& triples,
                           LiteralEscapes escapes = LiteralEscapes::Minimal);

// The three term texts joined by single spaces, no final dot.
std::string triple_text(const Triple& triple, LiteralEscapes escapes);
// A literal's lexical form alone; other terms in N-Triples form.
std::string term_text(const Term& term, LiteralEscapes escapes);

}  // namespace vezuzo::rdf
