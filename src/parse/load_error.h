#pragma once
// A failed load_document as a record the caller can act on: the path read
// (none for bytes), the reader's position when its text gave one (line and
// column, both 1-based; the column may be missing where the reader only
// knows the line) and the reason without the position. `message` is the
// text load_document failed with, unchanged. A document whose syntax had to
// be guessed among several and failed in each carries no position.

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"
#include "parse/document_loader.h"

namespace vezuzo::parse {

struct LoadError {
  std::optional<std::string> path;  // raw bytes of the file name, as given
  std::optional<std::uint64_t> line;
  std::optional<std::uint64_t> column;
  std::string reason;
  std::string message;
};

LoadError load_error(const DocumentSource& source, base::Error error);

}  // namespace vezuzo::parse
