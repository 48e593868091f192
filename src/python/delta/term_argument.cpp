/*
 * Reads one RDF term from a Python str in two stages. term_argument converts the object and notes
 * the parameter name on a failed conversion; parse_term_text then parses the text, and its
 * ValueError quotes that text without naming the parameter.
 */
#include "python/delta/term_argument.h"

#include <string>

#include "base/quoted_text.h"
#include "python/frame/conversions.h"
#include "rdf/read/ntriples_term.h"

namespace vezuzo::python::delta {

frame::Result<rdf::Term> parse_term_text(std::string_view text) {
  base::Result<rdf::Term> term = rdf::parse_ntriples_term(text);
  if (term.ok()) return std::move(term).value();
  return frame::CallError::value_error("cannot parse term " + base::quote_text(text) + ": " +
                                       term.take_error().message);
}

frame::Result<rdf::Term> term_argument(std::string_view name, PyObject* slot) {
  frame::Result<std::string> text = frame::text_value(slot);
  if (!text.ok()) return frame::add_argument_note(name, text.take_error());
  return parse_term_text(text.value());
}

}  // namespace vezuzo::python::delta
