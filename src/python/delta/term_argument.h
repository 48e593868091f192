#pragma once
// RDF values from Python texts. A term text is exactly one term in N-Triples
// form (<iri>, _:label, a quoted literal with an optional @lang or
// ^^<datatype>), white space around it allowed, anything after it refused.
// Blank-node labels are kept as written: they name nodes as the caller saw
// them (a hole candidate, a focus). Errors (ValueError): "cannot parse term
// {}: {}" with the text quoted and the reader's reason.

#include <string_view>

#include "python/frame/call_error.h"
#include "python/py.h"
#include "rdf/term.h"

namespace vezuzo::python::delta {

frame::Result<rdf::Term> parse_term_text(std::string_view text);

// A str argument holding one term text; a non-str is the conversion's
// TypeError naming the parameter, a text that is not one term the
// ValueError of parse_term_text.
frame::Result<rdf::Term> term_argument(std::string_view name, PyObject* slot);

}  // namespace vezuzo::python::delta
