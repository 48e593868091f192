/*
 * Loads an RDF document, given as bytes in memory or as a path, into a target. The source's format
 * picks the route: bytes go straight to a reader, while a path is read either as a stream or, when
 * its syntax has to be detected, as a whole. The helpers keep error texts uniform, separating
 * failures to open a file from parse errors. For automatic loading from a path, the file's own IRI
 * serves as the base when the caller gives none.
 */
#include "parse/document_loader.h"

#include <filesystem>

#include "base/utf8.h"
#include "parse/rdf_auto_loader.h"
#include "parse/rdf_loader.h"

namespace vezuzo::parse {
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

// The syntax a file's extension names when it is one read as a stream.
std::optional<RdfSyntax> streamed_syntax(std::optional<std::string_view> file_name) {
  if (!file_name) return std::nullopt;
  std::optional<std::string_view> extension = file_name_extension(*file_name);
  std::optional<RdfSyntax> syntax = extension ? input_format_from_extension(*extension) : std::nullopt;
  if (syntax != RdfSyntax::Turtle && syntax != RdfSyntax::NTriples) return std::nullopt;
  return syntax;
}

// Marks a failure as a parse error and passes success through. Failures to open must not go
// through here, since they carry their own wording.
template <class T>
base::Result<T> wrapped(base::Result<T> result) {
  if (result.ok()) return result;
  return base::fail("parse error: " + result.error().message);
}

// Drops the detected syntax, so automatic and explicit loading return the same type.
base::Result<RdfHead> without_syntax(base::Result<DetectedHead> detected) {
  if (!detected.ok()) return detected.take_error();
  return std::move(detected.value().head);
}

base::Result<RdfHead> load_bytes(std::string_view bytes, const DocumentSource& source,
                                 const std::optional<std::string>& base, RdfTarget& target) {
  rdf::WrittenLabels* kept = source.kept_labels;
  switch (source.format) {
    case DocumentFormat::Auto:
      return wrapped(without_syntax(read_rdf_auto_into(bytes, std::nullopt, std::nullopt, base, target, kept)));
    case DocumentFormat::Turtle:
      return wrapped(read_rdf_into(bytes, RdfSyntax::Turtle, base, target, kept));
    case DocumentFormat::NTriples:
      // N-Triples has only absolute IRIs, so the base is not passed on.
      return wrapped(read_rdf_into(bytes, RdfSyntax::NTriples, std::nullopt, target, kept));
  }
  // Reached only if the format holds a value outside the enumerators.
  return base::fail("unknown input format");
}

// A file read as a stream, its bytes counted as they arrive: one that grows
// past the bound while read fails as opening it at that size would have.
// `prefix` goes before a failure to open.
base::Result<RdfHead> stream_path(const std::string& path, const DocumentSource& source, RdfSyntax syntax,
                                  const std::optional<std::string>& base, RdfTarget& target,
                                  std::string_view prefix) {
  const std::uint64_t max_bytes = source.max_file_bytes;
  const auto open_failure = [&](const std::string& reason) {
    return base::fail(std::string(prefix) + "failed to open " + shown_path(path) + ": " + reason);
  };
  base::Result<FileHandle> file = open_regular_file(path, max_bytes);
  if (!file.ok()) return open_failure(file.error().message);
  // Borrows the FILE from the handle above, which must stay alive until the stream has been read.
  BoundedReader bytes(file.value().get(), max_bytes);
  base::Result<RdfHead> head = read_rdf_stream_into(
      [&](char* out, std::size_t size) { return bytes.read(out, size); }, syntax, base, target,
      source.kept_labels);
  // Asked before looking at head: a refusal during reading reaches the parser as a failed read,
  // and would otherwise be reported as a parse error instead of a failure to open.
  if (bytes.refusal()) return open_failure(*bytes.refusal());
  return wrapped(std::move(head));
}

base::Result<RdfHead> load_path(const std::string& path, const DocumentSource& source,
                                const std::optional<std::string>& base, RdfTarget& target) {
  if (source.format == DocumentFormat::Auto) {
    std::optional<std::string_view> file_name;
    // A path that is not valid UTF-8 is not offered as a file name, so its extension is ignored
    // and the syntax has to be found without it.
    if (base::is_valid_utf8(path)) file_name = path;
    // Only the automatic format falls back on the file's IRI; with an explicit format the base is
    // the caller's or none.
    std::optional<std::string> document_base = base ? base : std::optional<std::string>(file_iri(path));
    // An extension naming Turtle or N-Triples decides alone, and those read
    // as a stream: the file is then never held whole beside what it becomes.
    if (std::optional<RdfSyntax> syntax = streamed_syntax(file_name)) {
      return stream_path(path, source, *syntax, document_base, target, "");
    }
    base::Result<std::string> content = read_regular_file(path, source.max_file_bytes);
    if (!content.ok()) return base::fail("failed to open " + shown_path(path) + ": " + content.error().message);
    return wrapped(without_syntax(
        read_rdf_auto_into(*content, std::nullopt, file_name, document_base, target, source.kept_labels)));
  }
  RdfSyntax syntax = source.format == DocumentFormat::Turtle ? RdfSyntax::Turtle : RdfSyntax::NTriples;
  // With an explicit format a failure to open also starts with "parse error: "; the automatic
  // route above leaves that prefix out.
  return stream_path(path, source, syntax, base, target, "parse error: ");
}

}  // namespace

// The type held by content decides its meaning: a string_view is the document itself, a string is
// a path.
base::Result<RdfHead> load_document(const DocumentSource& source, const std::optional<std::string>& base,
                                    RdfTarget& target) {
  if (const auto* bytes = std::get_if<std::string_view>(&source.content)) {
    return load_bytes(*bytes, source, base, target);
  }
  return load_path(std::get<std::string>(source.content), source, base, target);
}

// Runs the overload above against the target that read_into_graph supplies.
base::Result<ParsedRdf> load_document(const DocumentSource& source, const std::optional<std::string>& base) {
  return read_into_graph([&](RdfTarget& target) { return load_document(source, base, target); });
}

std::string file_iri(const std::string& path) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ignored);
  std::string raw = absolute.lexically_normal().string();
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string iri = "file://";
  for (char c : raw) {
    // char may be signed; without the conversion a byte above 0x7F could give a negative index
    // into kHex.
    auto byte = static_cast<unsigned char>(c);
    bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
    if (keep) {
      iri += c;
    } else {
      iri += '%';
      // High half first, then low: 0x20 gives "2" and "0".
      iri += kHex[byte >> 4];
      iri += kHex[byte & 0xF];
    }
  }
  return iri;
}

}  // namespace vezuzo::parse
