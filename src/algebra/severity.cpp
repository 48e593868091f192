/*
 * Turns severity IRIs into a kind and back into short text, and hashes the result. Only the three
 * built-in kinds drop their IRI.
 */
#include "algebra/severity.h"

#include "algebra/hash_mix.h"

namespace vezuzo::algebra {

std::string Severity::text() const {
  switch (kind) {
    case SeverityKind::Info: return "Info";
    case SeverityKind::Warning: return "Warning";
    case SeverityKind::Violation: return "Violation";
    case SeverityKind::Custom: return custom_iri;
  }
  return custom_iri;
}

std::size_t Severity::hash() const {
  return detail::hash_mix(static_cast<std::size_t>(kind), detail::hash_text(custom_iri));
}

Severity severity_from_iri(std::string iri) {
  std::string_view v = iri;
  // A bare namespace IRI fails the strict length test and becomes Custom, as does a local name in
  // other letter case, such as "info".
  if (v.size() > kShNs.size() && v.substr(0, kShNs.size()) == kShNs) {
    std::string_view local = v.substr(kShNs.size());
    if (local == "Info") return Severity::info();
    if (local == "Warning") return Severity::warning();
    if (local == "Violation") return Severity::violation();
  }
  return Severity::custom(std::move(iri));
}

}  // namespace vezuzo::algebra
