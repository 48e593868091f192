#pragma once
// Guessing a document's syntax from its first significant line. Only the
// first 4096 bytes are looked at; a window that is not valid UTF-8 (one cut
// inside a character included) sniffs nothing, unless the document opens with
// an XML declaration or in UTF-16: that is RDF/XML. Blank and "#" lines are
// skipped.

#include <optional>
#include <string_view>

#include "parse/rdf_syntax.h"

namespace vezuzo::parse {

inline constexpr std::size_t kSniffWindowBytes = 4096;

// True when the line contains "> <" (three IRIs of an N-Triples statement).
bool sniff_ntriples_line(std::string_view line);

// RdfXml, Turtle or NTriples when the first significant line says so.
std::optional<RdfSyntax> sniff_syntax(std::string_view bytes);

}  // namespace vezuzo::parse
