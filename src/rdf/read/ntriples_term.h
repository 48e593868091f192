#pragma once
// Parsing one term written in N-Triples form: <iri> (absolute, escapes
// decoded), _:label (kept as written) or a literal with an optional @lang or
// ^^<datatype>. Surrounding white space is allowed; anything else after the
// term is an error, as are bad escapes, relative IRIs and malformed tags.

#include <string_view>

#include "base/result.h"
#include "rdf/term.h"

namespace vezuzo::rdf {

base::Result<Term> parse_ntriples_term(std::string_view text);

}  // namespace vezuzo::rdf
