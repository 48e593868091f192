/*
 * Maps media types and file extensions to an RdfSyntax, and an RdfSyntax to its display name.
 * Hints are lower-cased before they are compared with fixed spellings. A media type is split into
 * type, subtype and parameters, and each part must be acceptable, or the result is nullopt and the
 * caller is free to try another hint.
 */
#include "parse/rdf_syntax.h"

#include <string>

#include "base/text.h"

namespace vezuzo::parse {
namespace {

// Expects a subtype already in lower case and without "x-". The type before the slash is not seen
// here, so "plain" and "xml" count the same under "text" and "application".
std::optional<RdfSyntax> syntax_from_subtype(const std::string& subtype) {
  if (subtype == "turtle") return RdfSyntax::Turtle;
  if (subtype == "n-triples" || subtype == "ntriples" || subtype == "plain") return RdfSyntax::NTriples;
  if (subtype == "rdf+xml" || subtype == "xml") return RdfSyntax::RdfXml;
  if (subtype == "n-quads" || subtype == "nquads") return RdfSyntax::NQuads;
  if (subtype == "trig") return RdfSyntax::TriG;
  if (subtype == "n3") return RdfSyntax::N3;
  return std::nullopt;
}

// A parameter without "=" or with a charset we cannot read spoils the whole type.
// `params` is the text after the first ";"; an empty piece ("text/turtle;")
// is a parameter without "=" too.
bool parameters_acceptable(std::string_view params) {
  while (true) {
    // Without a further ";" `semi` is npos and the piece is all that remains. For "charset=utf-8;"
    // the first piece passes, then the empty rest has no "=" and the result is false.
    std::size_t semi = params.find(';');
    std::string_view param = params.substr(0, semi);
    std::size_t eq = param.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view name = base::trim_white_space(param.substr(0, eq));
    std::string value = base::ascii_lower(base::trim_white_space(param.substr(eq + 1)));
    if (name == "charset" && value != "utf-8" && value != "utf8" && value != "ascii") return false;
    if (semi == std::string_view::npos) return true;
    params.remove_prefix(semi + 1);
  }
}

}  // namespace

std::string_view display_name(RdfSyntax syntax) {
  switch (syntax) {
    case RdfSyntax::Turtle: return "Turtle";
    case RdfSyntax::NTriples: return "NTriples";
    case RdfSyntax::RdfXml: return "RdfXml";
    case RdfSyntax::NQuads: return "NQuads";
    case RdfSyntax::TriG: return "TriG";
    case RdfSyntax::N3: return "N3";
  }
  // Reached only by a value outside the enumerators, which a cast from int can produce.
  return "unknown";
}

std::optional<RdfSyntax> input_format_from_media_type(std::string_view media_type) {
  // "Text/X-Turtle; charset=UTF-8" splits into "text", "x-turtle" and one parameter; the subtype
  // loses its "x-" and the result is Turtle.
  std::size_t semi = media_type.find(';');
  std::string_view essence = media_type.substr(0, semi);
  std::size_t slash = essence.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string type = base::ascii_lower(base::trim_white_space(essence.substr(0, slash)));
  std::string subtype = base::ascii_lower(base::trim_white_space(essence.substr(slash + 1)));
  if (type != "application" && type != "text") return std::nullopt;
  // Must follow the lower-casing, so that "X-" is removed too. Only one such prefix is dropped.
  if (subtype.starts_with("x-")) subtype.erase(0, 2);
  std::optional<RdfSyntax> syntax = syntax_from_subtype(subtype);
  if (!syntax) return std::nullopt;
  if (semi != std::string_view::npos && !parameters_acceptable(media_type.substr(semi + 1))) {
    return std::nullopt;
  }
  return syntax;
}

std::optional<RdfSyntax> input_format_from_extension(std::string_view extension) {
  // The whole text must match, so an empty extension or one with its dot still on gives nullopt.
  std::string ext = base::ascii_lower(extension);
  if (ext == "ttl") return RdfSyntax::Turtle;
  if (ext == "nt" || ext == "txt") return RdfSyntax::NTriples;
  if (ext == "rdf" || ext == "xml") return RdfSyntax::RdfXml;
  if (ext == "nq") return RdfSyntax::NQuads;
  if (ext == "trig") return RdfSyntax::TriG;
  if (ext == "n3") return RdfSyntax::N3;
  return std::nullopt;
}

}  // namespace vezuzo::parse
