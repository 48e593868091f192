/*
 * Turns the optional bytes, path and format name of a call into one InputSource, then into the
 * loader's own source type. Resolution settles which input was given; document_source only reads
 * that choice back and adds the size limit.
 */
#include "python/inputs/graph_input.h"

#include "base/quoted_text.h"

namespace vezuzo::python::inputs {

base::Result<InputSourceFormat> parse_input_format(std::string_view text) {
  if (text.empty() || text == "auto") return InputSourceFormat::Auto;
  if (text == "turtle") return InputSourceFormat::Turtle;
  if (text == "nt" || text == "ntriples") return InputSourceFormat::NTriples;
  return base::fail("unknown RDF format " + base::quote_text(text) +
                    "; expected 'auto', 'turtle', or 'nt'");
}

base::Result<InputSource> resolve_input_source(std::optional<InputBytes> bytes, std::optional<std::string> path,
                                               std::string_view format, std::string_view label) {
  // Presence counts, not length: empty bytes are still a given document. Both presence checks
  // precede format parsing, so their errors win over an unknown format.
  if (bytes && path) return base::fail(std::string(label) + " must provide bytes or a path, not both");
  if (!bytes && !path) return base::fail(std::string(label) + " is required");
  VZ_ASSIGN_OR_RETURN(InputSourceFormat parsed_format, parse_input_format(format));
  InputSource source;
  source.format = parsed_format;
  if (bytes) {
    // Moving the whole InputBytes carries the keeper along with the view, so the buffer lives as
    // long as the source.
    source.content = std::move(*bytes);
  } else {
    source.content = std::move(*path);
  }
  return source;
}

parse::DocumentSource document_source(const InputSource& source, const LoadLimits& limits) {
  parse::DocumentSource out;
  if (const auto* bytes = std::get_if<InputBytes>(&source.content)) {
    out.content = bytes->view;
  } else {
    out.content = std::get<std::string>(source.content);
  }
  out.format = source.format;
  out.max_file_bytes = limits.max_file_bytes;
  return out;
}

}  // namespace vezuzo::python::inputs
