/*
 * Picks a syntax for a document from the caller's hints or from the bytes, then leaves the reading
 * to read_rdf_into. The choice and the retries live in read_rdf_auto_into; parse_rdf_auto runs it
 * over a graph of its own, and parse_rdf_input drops the detected syntax from that result. Triples
 * reach the target while a read is still going on, so a read that fails can leave some behind, and
 * the target is restarted before another syntax is tried.
 */
#include "parse/rdf_auto_loader.h"

#include <array>
#include <string>

#include "parse/rdf_loader.h"
#include "parse/syntax_sniffer.h"

namespace vezuzo::parse {
namespace {

// The first reader to accept the bytes wins, so order matters where syntaxes overlap: an N-Triples
// document that gets this far is reported as Turtle.
constexpr std::array<RdfSyntax, 6> kFallbackOrder = {RdfSyntax::Turtle, RdfSyntax::RdfXml, RdfSyntax::NTriples,
                                                     RdfSyntax::NQuads, RdfSyntax::TriG,   RdfSyntax::N3};

}  // namespace

std::optional<std::string_view> file_name_extension(std::string_view file_name) {
  // The cut comes before the search for the dot, so "data.ttl?v=1.2" gives "ttl" and not "2". A
  // name that ends in a dot gives an empty extension, not nullopt.
  std::string_view name = file_name.substr(0, file_name.find_first_of("?#"));
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return name.substr(dot + 1);
}

base::Result<DetectedRdf> parse_rdf_auto(std::string_view bytes, std::optional<std::string_view> media_type,
                                         std::optional<std::string_view> file_name,
                                         std::optional<std::string_view> base) {
  DetectedRdf detected;
  GraphTarget target(detected.rdf.graph);
  VZ_ASSIGN_OR_RETURN(DetectedHead head, read_rdf_auto_into(bytes, media_type, file_name, base, target));
  detected.rdf.prefixes = std::move(head.head.prefixes);
  detected.rdf.base = std::move(head.head.base);
  detected.syntax = head.syntax;
  return detected;
}

base::Result<DetectedHead> read_rdf_auto_into(std::string_view bytes, std::optional<std::string_view> media_type,
                                              std::optional<std::string_view> file_name,
                                              std::optional<std::string_view> base, RdfTarget& target,
                                              rdf::WrittenLabels* kept_labels) {
  std::optional<RdfSyntax> sniffed = sniff_syntax(bytes);
  std::optional<RdfSyntax> chosen;
  // An unrecognised media type leaves `chosen` empty, so the file name still gets its turn.
  if (media_type) chosen = input_format_from_media_type(*media_type);
  if (!chosen && file_name) {
    if (std::optional<std::string_view> extension = file_name_extension(*file_name)) {
      chosen = input_format_from_extension(*extension);
    }
  }
  // Remembers that no hint chose the syntax: a syntax named by a hint gets no second try as
  // Turtle.
  bool by_sniffing = false;
  if (!chosen && sniffed) {
    chosen = sniffed;
    by_sniffing = true;
  }

  if (chosen) {
    base::Result<RdfHead> parsed = read_rdf_into(bytes, *chosen, base, target, kept_labels);
    // A Turtle document may open with a line of three IRIs and use prefixed
    // names later; sniffing alone must not make it unreadable.
    if (!parsed.ok() && by_sniffing && *chosen == RdfSyntax::NTriples) {
      target.restart();
      base::Result<RdfHead> as_turtle = read_rdf_into(bytes, RdfSyntax::Turtle, base, target, kept_labels);
      if (as_turtle.ok()) return DetectedHead{std::move(as_turtle).value(), RdfSyntax::Turtle};
    }
    // If the Turtle try failed too, its error is dropped and the N-Triples one is reported.
    if (!parsed.ok()) return parsed.take_error();
    return DetectedHead{std::move(parsed).value(), *chosen};
  }

  std::string failures;
  for (RdfSyntax syntax : kFallbackOrder) {
    // The first try needs no restart, as this call has written nothing yet.
    if (syntax != kFallbackOrder.front()) target.restart();
    base::Result<RdfHead> parsed = read_rdf_into(bytes, syntax, base, target, kept_labels);
    if (parsed.ok()) return DetectedHead{std::move(parsed).value(), syntax};
    if (!failures.empty()) failures += "; ";
    failures += std::string(display_name(syntax)) + ": " + parsed.error().message;
  }
  return base::fail("failed to parse RDF using common formats: " + failures);
}

base::Result<ParsedRdf> parse_rdf_input(std::string_view bytes, std::optional<std::string_view> media_type,
                                        std::optional<std::string_view> file_name,
                                        std::optional<std::string_view> base) {
  VZ_ASSIGN_OR_RETURN(DetectedRdf detected, parse_rdf_auto(bytes, media_type, file_name, base));
  return std::move(detected.rdf);
}

}  // namespace vezuzo::parse
