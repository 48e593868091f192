#pragma once
// Whether a term is one the N-Triples and Turtle writers can write so that
// it reads back: an absolute IRI valid by rdf/iri.h; a blank node whose label
// is an N-Triples BLANK_NODE_LABEL; a literal whose tag has the syntax's
// LANGTAG form, or whose datatype is such an IRI other than rdf:langString.
// The tag test is the syntax's, wider than BCP 47, so a term read from data
// is well formed; functions that make a tag hold it to BCP 47 themselves.

#include <string_view>

#include "rdf/term.h"

namespace vezuzo::rdf {

bool is_well_formed_term(const Term& term);
bool is_blank_node_label(std::string_view label);
// [a-zA-Z]+ ('-' [a-zA-Z0-9]+)*
bool is_language_tag_syntax(std::string_view tag);

}  // namespace vezuzo::rdf
