#include "algebra/bound_compare.h"

#include "xsd/compare.h"
#include "xsd/datatype.h"
#include "xsd/literal_rules.h"

namespace vezuzo::algebra {

namespace {

bool inexact(xsd::Datatype d) { return d == xsd::Datatype::Float || d == xsd::Datatype::Double; }

std::optional<xsd::Value> bound_value(const rdf::Term& term) {
  if (!term.is_literal()) return std::nullopt;
  xsd::Datatype datatype = xsd::datatype_from_iri(term.datatype_iri());
  if (!xsd::is_numeric(datatype)) return std::nullopt;
  return xsd::well_formed_value(term.value(), datatype);
}

}  // namespace

std::optional<std::partial_ordering> compare_bound_values(const rdf::Term& a, const rdf::Term& b) {
  auto x = bound_value(a);
  auto y = bound_value(b);
  if (!x || !y) return std::nullopt;
  xsd::Datatype dx = x->datatype();
  xsd::Datatype dy = y->datatype();
  // A value meets each bound by the promotion its own pair calls for: unless
  // both bounds call for the same one, their order says nothing about values
  // (the float 16777216 meets >= 16777217 but not > 16777216.5 as a double).
  if (inexact(dx) != inexact(dy) || (inexact(dx) && dx != dy)) return std::nullopt;
  xsd::ValueOrdering order = xsd::compare_values(*x, *y);
  if (order == xsd::ValueOrdering::Incomparable) return std::nullopt;
  // Distinct integers or decimals that a float or double value cannot tell
  // apart are not ordered for it either.
  if (order != xsd::ValueOrdering::Equal && !inexact(dx) &&
      (xsd::numeric_as_float(*x) == xsd::numeric_as_float(*y) ||
       xsd::numeric_as_double(*x) == xsd::numeric_as_double(*y))) {
    return std::nullopt;
  }
  switch (order) {
    case xsd::ValueOrdering::Less: return std::partial_ordering::less;
    case xsd::ValueOrdering::Equal: return std::partial_ordering::equivalent;
    default: return std::partial_ordering::greater;
  }
}

}  // namespace vezuzo::algebra
