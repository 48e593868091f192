#pragma once
// A term as the module hands it to Python: N-Triples with every control
// character escaped (rdf::LiteralEscapes::Full).

#include <string>

#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::frame {

inline std::string shown_term(const rdf::Term& term) {
  return rdf::term_ntriples(term, rdf::LiteralEscapes::Full);
}

}  // namespace vezuzo::python::frame
