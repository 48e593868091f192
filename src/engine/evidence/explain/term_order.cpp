/*
 * Compares two RDF terms key by key, and the first key that differs decides.
 */
#include "engine/evidence/explain/term_order.h"

#include <string_view>

namespace vezuzo::evidence {

namespace {

constexpr std::string_view kLangString = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString";
constexpr std::string_view kXsdString = "http://www.w3.org/2001/XMLSchema#string";

int compare_bytes(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// An empty datatype counts as xsd:string, so a literal without one ties here with a literal that
// names it.
std::string_view datatype_text(const rdf::Term& t) {
  if (t.has_language()) return kLangString;
  std::string_view dt = t.datatype_iri();
  return dt.empty() ? kXsdString : dt;
}

}  // namespace

int compare_terms(const rdf::Term& a, const rdf::Term& b) {
  // Nulls sort before all other terms and equal each other.
  if (a.is_null() || b.is_null()) return a.is_null() == b.is_null() ? 0 : (a.is_null() ? -1 : 1);
  // Kinds rank by their enum values, so reordering that enum would change the sort.
  auto ka = static_cast<int>(a.kind());
  auto kb = static_cast<int>(b.kind());
  if (ka != kb) return ka < kb ? -1 : 1;
  if (int c = compare_bytes(a.value(), b.value()); c != 0 || !a.is_literal()) return c;
  if (int c = compare_bytes(datatype_text(a), datatype_text(b)); c != 0) return c;
  return compare_bytes(a.language(), b.language());
}

}  // namespace vezuzo::evidence
