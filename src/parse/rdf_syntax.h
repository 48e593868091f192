#pragma once
// The six RDF input syntaxes with their stable numbers and display names, and
// the two ways a caller's hints name one: a media type and a file extension.
// An unrecognised hint (JSON-LD included) yields no syntax, never an error.

#include <optional>
#include <string_view>

namespace vezuzo::parse {

enum class RdfSyntax : int {
  Turtle = 0,
  NTriples = 1,
  RdfXml = 2,
  NQuads = 3,
  TriG = 4,
  N3 = 5,
};

// "Turtle", "NTriples", "RdfXml", "NQuads", "TriG" or "N3"; used in error texts.
std::string_view display_name(RdfSyntax syntax);

// "text/turtle", "application/n-triples; charset=utf-8", ... A parameter
// without "=" or a charset other than UTF-8/ASCII makes the type undecided.
std::optional<RdfSyntax> input_format_from_media_type(std::string_view media_type);

// The extension without its dot ("ttl", "NT"), compared without ASCII case.
std::optional<RdfSyntax> input_format_from_extension(std::string_view extension);

}  // namespace vezuzo::parse
