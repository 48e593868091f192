#pragma once
// Fixed orders of terms and results: terms by their N-Triples text, byte by
// byte, the shorter first when one is a prefix of the other (so literals <
// IRIs < blank nodes); results by severity (Violation and custom severities
// first, then Warning, then Info), then by their terms' texts. Callers sort
// stably, so equal elements keep their order.

#include <cstdint>
#include <string_view>

#include "algebra/severity.h"
#include "rdf/term.h"

namespace vezuzo::dataset {

// Negative, zero or positive as a sorts before, with or after b.
int compare_terms_by_text(const rdf::Term& a, const rdf::Term& b);
inline bool term_text_less(const rdf::Term& a, const rdf::Term& b) {
  return compare_terms_by_text(a, b) < 0;
}

// Info 0, Warning 1, Violation 2, a custom severity 2.
int severity_rank(const algebra::Severity& severity);

// The keys of a validation run's violation.
struct ViolationKeys {
  const algebra::Severity& severity;
  const rdf::Term& focus;
  std::uint64_t statement_id;
};
int compare_violations(const ViolationKeys& a, const ViolationKeys& b);

// The keys of a W3C report result.
struct ResultKeys {
  std::string_view severity_iri;
  const rdf::Term& focus;
  const rdf::Term& source_shape;
  std::string_view component_iri;
};
int compare_results(const ResultKeys& a, const ResultKeys& b);

}  // namespace vezuzo::dataset
