#pragma once
// The total order of RDF terms by which witness results are sorted: IRIs,
// then blank nodes, then literals; IRIs by text and blank nodes by label,
// byte by byte; literals by lexical form, then datatype IRI (rdf:langString
// for a language-tagged literal), then language tag.

#include "rdf/term.h"

namespace vezuzo::evidence {

// Negative, zero or positive as a sorts before, with or after b.
int compare_terms(const rdf::Term& a, const rdf::Term& b);
inline bool term_order_less(const rdf::Term& a, const rdf::Term& b) {
  return compare_terms(a, b) < 0;
}

}  // namespace vezuzo::evidence
