#pragma once
// Severity of a shape's failures: Info, Warning, Violation or a custom IRI.
// severity_from_iri compares the whole IRI text byte for byte with the three
// SHACL severities; anything else is Custom, kept unchanged. Never fails.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vezuzo::algebra {

enum class SeverityKind : std::uint8_t { Info = 0, Warning = 1, Violation = 2, Custom = 3 };

struct Severity {
  SeverityKind kind = SeverityKind::Violation;
  std::string custom_iri;  // the IRI text of a Custom severity, else empty

  static Severity info() { return {SeverityKind::Info, {}}; }
  static Severity warning() { return {SeverityKind::Warning, {}}; }
  static Severity violation() { return {SeverityKind::Violation, {}}; }
  static Severity custom(std::string iri) { return {SeverityKind::Custom, std::move(iri)}; }

  // "Info", "Warning", "Violation", or the custom IRI exactly as held.
  std::string text() const;
  std::size_t hash() const;

  friend bool operator==(const Severity&, const Severity&) = default;
};

Severity severity_from_iri(std::string iri);

inline constexpr std::string_view kShNs = "http://www.w3.org/ns/shacl#";

}  // namespace vezuzo::algebra
