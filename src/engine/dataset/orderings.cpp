/*
 * Three-way comparisons that reduce to one byte comparison of texts. Both result orders put the
 * higher severity rank first and look at terms only when ranks tie, so a later key never overrides
 * an earlier one.
 */
#include "engine/dataset/orderings.h"

#include <string>

namespace vezuzo::dataset {

namespace {
int sign(int c) { return (c > 0) - (c < 0); }

// Byte order (unsigned), the shorter first on a common prefix.
int compare_bytes(std::string_view a, std::string_view b) { return sign(a.compare(b)); }
}  // namespace

int compare_terms_by_text(const rdf::Term& a, const rdf::Term& b) {
  // "_:" has no closing mark, so labels order as their texts; IRIs do not
  // ("<a>" sorts after "<a!>").
  if (a.is_blank() && b.is_blank()) return compare_bytes(a.value(), b.value());
  return compare_bytes(a.to_ntriples(), b.to_ntriples());
}

int severity_rank(const algebra::Severity& severity) {
  switch (severity.kind) {
    case algebra::SeverityKind::Info: return 0;
    case algebra::SeverityKind::Warning: return 1;
    case algebra::SeverityKind::Violation:
    case algebra::SeverityKind::Custom: return 2;
  }
  return 2;
}

int compare_violations(const ViolationKeys& a, const ViolationKeys& b) {
  // The operands are swapped to sort descending: a Violation against an Info gives 0 - 2, so a
  // comes first.
  if (int c = severity_rank(b.severity) - severity_rank(a.severity)) return sign(c);
  if (int c = compare_terms_by_text(a.focus, b.focus)) return c;
  // The ids are unsigned, so they are compared instead of subtracted; 1 - 2 would wrap to a huge
  // positive value.
  return (a.statement_id > b.statement_id) - (a.statement_id < b.statement_id);
}

int compare_results(const ResultKeys& a, const ResultKeys& b) {
  const int ra = severity_rank(algebra::severity_from_iri(std::string(a.severity_iri)));
  const int rb = severity_rank(algebra::severity_from_iri(std::string(b.severity_iri)));
  if (ra != rb) return ra > rb ? -1 : 1;
  if (int c = compare_terms_by_text(a.focus, b.focus)) return c;
  if (int c = compare_terms_by_text(a.source_shape, b.source_shape)) return c;
  return compare_bytes(a.component_iri, b.component_iri);
}

}  // namespace vezuzo::dataset
