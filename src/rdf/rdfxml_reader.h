#pragma once
// RDF/XML reader (through raptor2). It never touches the network or the file
// system: DTDs and external entities are not loaded and raptor prints nothing.
// Blank nodes get fresh labels per document. Errors carry "line L, column C"
// when the XML parser knows the position; a relative IRI with no base to
// resolve it against is an error.

#include <string_view>

#include "base/result.h"
#include "rdf/reader.h"

namespace vezuzo::rdf {

base::Status read_rdfxml(std::string_view bytes, const ReadOptions& options, QuadSink& sink);

}  // namespace vezuzo::rdf
