#include "algebra/bound_compare.h"

#include "xsd/compare.h"
#include "xsd/value.h"

namespace vezuzo::algebra {

namespace {

std::optional<xsd::Value> numeric_value(const rdf::Term& term) {
  if (!term.is_literal() || !xsd::is_numeric_datatype(term.datatype_iri())) return std::nullopt;
  auto value = xsd::parse_value(term.value(), term.datatype_iri());
  if (!value.ok()) return std::nullopt;
  return std::move(*value);
}

}  // namespace

std::optional<std::partial_ordering> compare_bound_values(const rdf::Term& a, const rdf::Term& b) {
  auto x = numeric_value(a);
  auto y = numeric_value(b);
  if (!x || !y) return std::nullopt;
  switch (xsd::compare_values(*x, *y)) {
    case xsd::ValueOrdering::Less: return std::partial_ordering::less;
    case xsd::ValueOrdering::Equal: return std::partial_ordering::equivalent;
    case xsd::ValueOrdering::Greater: return std::partial_ordering::greater;
    default: return std::nullopt;
  }
}

}  // namespace vezuzo::algebra
