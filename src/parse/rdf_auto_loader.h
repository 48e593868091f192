#pragma once
// Loading a document whose syntax the caller did not name. A recognised media
// type decides, else the file name's extension, else sniffing the first
// 4096 bytes; a decided syntax is the only one tried. When nothing decides,
// Turtle, RDF/XML, N-Triples, N-Quads, TriG and N3 are tried in that order and
// the error lists all six failures ("failed to parse RDF using common formats: {}").

#include <optional>
#include <string_view>

#include "base/result.h"
#include "parse/parsed_rdf.h"
#include "parse/rdf_syntax.h"
#include "parse/rdf_target.h"
#include "rdf/term.h"

namespace vezuzo::parse {

struct DetectedRdf {
  ParsedRdf rdf;
  RdfSyntax syntax;  // the syntax whose reader produced `rdf`
};

// A document sniffed as N-Triples that the N-Triples reader refuses is read as
// Turtle (a superset) before the N-Triples error is returned.
base::Result<DetectedRdf> parse_rdf_auto(std::string_view bytes, std::optional<std::string_view> media_type,
                                         std::optional<std::string_view> file_name,
                                         std::optional<std::string_view> base);

// The same into a target, which is restarted before each further syntax
// tried; the written labels go to `kept_labels` as rdf::ReadOptions says.
struct DetectedHead {
  RdfHead head;
  RdfSyntax syntax;
};
base::Result<DetectedHead> read_rdf_auto_into(std::string_view bytes, std::optional<std::string_view> media_type,
                                              std::optional<std::string_view> file_name,
                                              std::optional<std::string_view> base, RdfTarget& target,
                                              rdf::WrittenLabels* kept_labels = nullptr);

base::Result<ParsedRdf> parse_rdf_input(std::string_view bytes, std::optional<std::string_view> media_type,
                                        std::optional<std::string_view> file_name,
                                        std::optional<std::string_view> base);

// The extension of a file name or URL-like name: the text after the last "."
// before the first "?" or "#"; none without a ".".
std::optional<std::string_view> file_name_extension(std::string_view file_name);

}  // namespace vezuzo::parse
