#include "rdf/write/ntriples_writer.h"

namespace vezuzo::rdf {

void append_ntriples_triple(std::string& out, const Triple& triple) {
  triple.subject.append_ntriples(out);
  out += ' ';
  triple.predicate.append_ntriples(out);
  out += ' ';
  triple.object.append_ntriples(out);
  out += " .\n";
}

std::string write_ntriples(const Graph& graph) {
  std::string out;
  for (const Triple& t : graph) append_ntriples_triple(out, t);
  return out;
}

}  // namespace vezuzo::rdf
