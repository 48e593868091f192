#include "python/inputs/graph_input.h"

#include <filesystem>

#include "parse/rdf_auto_loader.h"
#include "parse/rdf_loader.h"
#include "parse/sparql_path/quoted_text.h"
#include "base/utf8.h"

namespace vezuzo::python::inputs {
namespace {

// The path for messages; bytes that are not UTF-8 show as U+FFFD.
std::string shown_path(const std::string& path) {
  std::string shown;
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t length = base::decode_utf8(std::string_view(path).substr(at)).length;
    if (length == 0) {
      shown += "\xEF\xBF\xBD";
      ++at;
    } else {
      shown.append(path, at, length);
      at += length;
    }
  }
  return shown;
}

base::Result<parse::ParsedRdf> wrapped(base::Result<parse::ParsedRdf> result) {
  if (result.ok()) return result;
  return base::fail("parse error: " + result.error().message);
}

base::Result<parse::ParsedRdf> load_bytes(const InputBytes& bytes, InputSourceFormat format,
                                          const std::optional<std::string>& base) {
  switch (format) {
    case InputSourceFormat::Auto:
      return wrapped(parse::parse_rdf_input(bytes.view, std::nullopt, std::nullopt, base));
    case InputSourceFormat::Turtle:
      return wrapped(parse::parse_turtle(bytes.view, base));
    case InputSourceFormat::NTriples:
      return wrapped(parse::parse_ntriples(bytes.view));
  }
  return base::fail("unknown input format");
}

base::Result<parse::ParsedRdf> load_path(const std::string& path, InputSourceFormat format,
                                         const std::optional<std::string>& base, const LoadLimits& limits) {
  if (format == InputSourceFormat::Auto) {
    base::Result<std::string> content = read_regular_file(path, limits.max_file_bytes);
    if (!content.ok()) return base::fail("failed to open " + shown_path(path) + ": " + content.error().message);
    std::optional<std::string_view> file_name;
    if (base::is_valid_utf8(path)) file_name = path;
    std::optional<std::string> document_base = base ? base : std::optional<std::string>(file_iri(path));
    return wrapped(parse::parse_rdf_input(*content, std::nullopt, file_name, document_base));
  }
  base::Result<FileHandle> file = open_regular_file(path, limits.max_file_bytes);
  if (!file.ok()) return base::fail("parse error: failed to open " + shown_path(path) + ": " + file.error().message);
  parse::RdfSyntax syntax = format == InputSourceFormat::Turtle ? parse::RdfSyntax::Turtle : parse::RdfSyntax::NTriples;
  return wrapped(parse::read_rdf_stream(file.value().get(), syntax, base));
}

}  // namespace

base::Result<InputSourceFormat> parse_input_format(std::string_view text) {
  if (text.empty() || text == "auto") return InputSourceFormat::Auto;
  if (text == "turtle") return InputSourceFormat::Turtle;
  if (text == "nt" || text == "ntriples") return InputSourceFormat::NTriples;
  return base::fail("unknown RDF format " + parse::sparql_path::quote_text(text) +
                    "; expected 'auto', 'turtle', or 'nt'");
}

base::Result<InputSource> resolve_input_source(std::optional<InputBytes> bytes, std::optional<std::string> path,
                                               std::string_view format, std::string_view label) {
  if (bytes && path) return base::fail(std::string(label) + " must provide bytes or a path, not both");
  if (!bytes && !path) return base::fail(std::string(label) + " is required");
  VZ_ASSIGN_OR_RETURN(InputSourceFormat parsed_format, parse_input_format(format));
  InputSource source;
  source.format = parsed_format;
  if (bytes) {
    source.content = std::move(*bytes);
  } else {
    source.content = std::move(*path);
  }
  return source;
}

base::Result<parse::ParsedRdf> load_graph(InputSource source, const std::optional<std::string>& base,
                                          const LoadLimits& limits) {
  if (const auto* bytes = std::get_if<InputBytes>(&source.content)) return load_bytes(*bytes, source.format, base);
  return load_path(std::get<std::string>(source.content), source.format, base, limits);
}

base::Status check_explicit_shapes(const parse::ParsedRdf& shapes) {
  if (shapes.graph.empty()) return base::fail(std::string(kEmptyShapesText));
  return {};
}

std::string file_iri(const std::string& path) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ignored);
  std::string raw = absolute.lexically_normal().string();
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string iri = "file://";
  for (char c : raw) {
    auto byte = static_cast<unsigned char>(c);
    bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
    if (keep) {
      iri += c;
    } else {
      iri += '%';
      iri += kHex[byte >> 4];
      iri += kHex[byte & 0xF];
    }
  }
  return iri;
}

}  // namespace vezuzo::python::inputs
