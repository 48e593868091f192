#pragma once
// The text syntaxes the reader accepts.

namespace vezuzo::rdf {

enum class ReadSyntax { Turtle, NTriples, NQuads, TriG };

}  // namespace vezuzo::rdf
