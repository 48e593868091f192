#pragma once
// Loading an RDF document of a known syntax, from bytes or from a file. Named
// graphs are refused. Errors are single texts: "invalid base IRI: {}",
// "turtle syntax error: {}", "N-Triples syntax error: {}", "{syntax} syntax
// error: {}", "failed to open {path}: {}" and "failed to read RDF input: {}".
// Each loader comes twice: into a ParsedRdf, or into a caller's RdfTarget
// (the triples go there as they are read; the prefixes and base come back).

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"
#include "parse/parsed_rdf.h"
#include "parse/rdf_syntax.h"
#include "parse/rdf_target.h"
#include "rdf/read/reader.h"

namespace vezuzo::parse {

// The dedicated Turtle reader; a given base must be an absolute IRI.
base::Result<ParsedRdf> parse_turtle(std::string_view bytes, std::optional<std::string_view> base);
// The dedicated N-Triples reader; it takes no base.
base::Result<ParsedRdf> parse_ntriples(std::string_view bytes);
// RDF/XML, N-Quads, TriG or N3 through the general reader; Turtle and
// N-Triples go to their dedicated readers. N-Quads ignores the base.
base::Result<ParsedRdf> parse_rdf_with_format(std::string_view bytes, RdfSyntax syntax,
                                              std::optional<std::string_view> base);

// Turtle and N-Triples are streamed through an 8192-byte buffer; other
// syntaxes are read whole first. The file is closed on every path.
base::Result<ParsedRdf> read_rdf_file(const std::filesystem::path& path, RdfSyntax syntax,
                                      std::optional<std::string_view> base);
// The same over a file the caller opened (and checked) itself; the caller
// keeps ownership of the file.
base::Result<ParsedRdf> read_rdf_stream(std::FILE* file, RdfSyntax syntax, std::optional<std::string_view> base);

// The same readers into a target; the labels the document wrote for its
// blank nodes go to `kept_labels` when given (see rdf::ReadOptions).
base::Result<RdfHead> read_rdf_into(std::string_view bytes, RdfSyntax syntax, std::optional<std::string_view> base,
                                    RdfTarget& target, rdf::WrittenLabels* kept_labels = nullptr);
base::Result<RdfHead> read_rdf_stream_into(std::FILE* file, RdfSyntax syntax, std::optional<std::string_view> base,
                                           RdfTarget& target);
// The same over bytes from any source.
base::Result<RdfHead> read_rdf_stream_into(const rdf::ReadBytes& read, RdfSyntax syntax,
                                           std::optional<std::string_view> base, RdfTarget& target,
                                           rdf::WrittenLabels* kept_labels = nullptr);

// A ParsedRdf from a read into a GraphTarget.
template <class Read>
base::Result<ParsedRdf> read_into_graph(Read&& read) {
  ParsedRdf parsed;
  GraphTarget target(parsed.graph);
  VZ_ASSIGN_OR_RETURN(RdfHead head, read(target));
  parsed.prefixes = std::move(head.prefixes);
  parsed.base = std::move(head.base);
  return parsed;
}

}  // namespace vezuzo::parse
