/*
 * Sizes a diagnostic by its bound pairs alone: two bindings and rows of three and one give 6.
 */
#include "engine/shacl_sparql/diagnostic.h"

namespace vezuzo::shacl_sparql {

std::size_t term_count(const SparqlDiagnostic& diagnostic) {
  std::size_t n = diagnostic.bindings.size();
  for (const auto& row : diagnostic.results) n += row.size();
  return n;
}

}  // namespace vezuzo::shacl_sparql
