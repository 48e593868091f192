#pragma once
// RDF/XML reader (through raptor2). It never touches the network or the file
// system: a DOCTYPE with SYSTEM/PUBLIC identifiers or parameter entities is
// refused before parsing (so is an encoding whose markup is not ASCII bytes),
// and raptor prints nothing. Blank nodes get fresh labels per document. Errors
// start with "line L" (and ", column C" when known); a relative IRI with no
// base to resolve it against is an error.

#include <string_view>

#include "base/result.h"
#include "rdf/reader.h"

namespace vezuzo::rdf {

base::Status read_rdfxml(std::string_view bytes, const ReadOptions& options, QuadSink& sink);

}  // namespace vezuzo::rdf
