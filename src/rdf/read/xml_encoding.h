#pragma once
// An XML document's bytes as UTF-8, before anything scans or parses them.
// The encoding is told as XML says (a byte-order mark or the first bytes,
// then the XML declaration's encoding name, compared without case): UTF-8,
// UTF-16 in either byte order (with a mark, or without one where the
// declaration names it), US-ASCII, ISO-8859-1 to -16 and windows-1250 to
// -1258, under their common names. The text keeps the document's lines and
// columns; its declaration loses the encoding name, which no longer holds.
// Errors: an encoding not listed, one the first bytes contradict, and bytes
// that are not text in the encoding, with "line L, column C: " where found.

#include <string>
#include <string_view>

#include "base/result.h"

namespace vezuzo::rdf {

// A view of `bytes` when they are UTF-8 as they stand, else of `storage`,
// which then holds the decoded text.
base::Result<std::string_view> xml_document_as_utf8(std::string_view bytes, std::string& storage);

}  // namespace vezuzo::rdf
