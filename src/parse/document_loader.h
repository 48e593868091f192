#pragma once
// Loading one document a caller names by its bytes or by a file path, with a
// format of auto, Turtle or N-Triples: file reading (bounded, see
// bounded_file.h), the choice of syntax and the read itself, into a
// ParsedRdf or into a caller's RdfTarget. A path read with format auto and
// no base resolves relative IRIs against the file's own file: IRI; one whose
// extension names Turtle or N-Triples is read as a stream, else whole.
// Errors: "failed to open {path}: {}" (path with format auto), "parse
// error: failed to open {path}: {}" (path with a named format), else
// "parse error: {}" around the reader's text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "parse/bounded_file.h"
#include "parse/parsed_rdf.h"
#include "parse/rdf_target.h"
#include "rdf/term.h"

namespace vezuzo::parse {

enum class DocumentFormat : std::uint8_t { Auto = 0, Turtle = 1, NTriples = 2 };

struct DocumentSource {
  // The bytes (the caller keeps them alive), or a path (raw bytes of the file name).
  std::variant<std::string_view, std::string> content;
  DocumentFormat format = DocumentFormat::Auto;
  std::uint64_t max_file_bytes = kDefaultMaxFileBytes;
  // Where the labels the document wrote for its blank nodes go (the caller
  // keeps it alive; see rdf::ReadOptions); none are kept when null.
  rdf::WrittenLabels* kept_labels = nullptr;
};

base::Result<RdfHead> load_document(const DocumentSource& source, const std::optional<std::string>& base,
                                    RdfTarget& target);
base::Result<ParsedRdf> load_document(const DocumentSource& source, const std::optional<std::string>& base);

// The file: IRI of a path made absolute; bytes outside the unreserved set
// and "/" are percent-encoded.
std::string file_iri(const std::string& path);

}  // namespace vezuzo::parse
