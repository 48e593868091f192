/*
 * Reads one term with the N-Triples parser and, when that fails, turns the parser's error into a
 * ValueError that also shows the quoted input, so callers can return it unchanged.
 */
#include "python/evidence_session/term_text.h"

#include <string>

#include "parse/sparql_path/quoted_text.h"
#include "rdf/read/ntriples_term.h"

namespace vezuzo::python::evidence_session {

// Stands in until the shared term-argument parser lands.
frame::Result<rdf::Term> term_argument(std::string_view text) {
  base::Result<rdf::Term> term = rdf::parse_ntriples_term(text);
  if (term.ok()) return std::move(term).value();
  return frame::CallError::value_error("cannot parse term " + parse::sparql_path::quote_text(text) + ": " +
                                       term.error().message);
}

}  // namespace vezuzo::python::evidence_session
