#pragma once
// One RDF term from its N-Triples text, as the session's methods take
// focus and node arguments. Errors (ValueError): "cannot parse term {}: {}"
// with the text quoted and the parser's message.

#include <string_view>

#include "python/frame/call_error.h"
#include "rdf/term.h"

namespace vezuzo::python::evidence_session {

frame::Result<rdf::Term> term_argument(std::string_view text);

}  // namespace vezuzo::python::evidence_session
