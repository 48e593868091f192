#pragma once
// RDF/XML reader (through raptor2). It never touches the network or the file
// system, and raptor prints nothing: rdf/rdfxml_guard.h refuses before parsing
// what could reach outside the document or exhaust the parser (external
// DTDs and entities, deep nesting, long attribute lists, entity bombs). Blank nodes get fresh labels per document. Errors
// start with "line L" (and ", column C" when known); a relative IRI with no
// base to resolve it against is an error, and so is content raptor drops as
// not RDF/XML (an element or attribute without a namespace, rdf:aboutEach).
// Documents in the encodings of rdf/read/xml_encoding.h are read as their
// UTF-8 text; language tags stay as written. A literal written as a property
// attribute has its own element's language, and relative references are
// resolved as RFC 3986 says against the caller's base or an xml:base, query
// and all (rdf/read/rdfxml_layout.h). Running out of memory, in raptor and
// libxml2 too, throws std::bad_alloc; so does an exception from the sink, as
// thrown; raptor is freed first either way.

#include <string_view>

#include "base/result.h"
#include "rdf/read/reader.h"

namespace vezuzo::rdf {

base::Status read_rdfxml(std::string_view bytes, const ReadOptions& options, QuadSink& sink);

}  // namespace vezuzo::rdf
