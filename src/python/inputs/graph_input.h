#pragma once
// One graph input of a call: the document's bytes or a file path, plus a
// format (auto, turtle, nt), and the source the loader reads it from (the
// front door, engine/session/validation_request.h, loads it).
// Resolution runs with the interpreter lock held, loading without it;
// neither touches Python objects (held bytes are released through their
// keeper).
//
// Errors: "{label} must provide bytes or a path, not both", "{label} is
// required", "unknown RDF format {quoted}; expected 'auto', 'turtle', or
// 'nt'"; loading: those of parse::load_document.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "parse/document_loader.h"
#include "parse/parsed_rdf.h"

namespace vezuzo::python::inputs {

using InputSourceFormat = parse::DocumentFormat;

// Bytes read in place: `keeper` keeps the buffer behind `view` alive (a held
// Python bytes object, or a private copy of a bytearray).
struct InputBytes {
  std::string_view view;
  std::shared_ptr<const void> keeper;
};

struct InputSource {
  std::variant<InputBytes, std::string> content;  // bytes, or a path (raw bytes of the file name)
  InputSourceFormat format = InputSourceFormat::Auto;
};

struct LoadLimits {
  std::uint64_t max_file_bytes = parse::kDefaultMaxFileBytes;
};

// "" and "auto", "turtle", "nt" and "ntriples", compared byte for byte.
base::Result<InputSourceFormat> parse_input_format(std::string_view text);

base::Result<InputSource> resolve_input_source(std::optional<InputBytes> bytes, std::optional<std::string> path,
                                               std::string_view format, std::string_view label);

// The source as the loader takes it; it reads the bytes in place, so the
// InputSource must outlive the load.
parse::DocumentSource document_source(const InputSource& source, const LoadLimits& limits = {});


}  // namespace vezuzo::python::inputs
