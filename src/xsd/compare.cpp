/*
 * Orders two values by finding a family both belong to and passing them to that family's
 * comparison. Mixed numeric types are first brought to a common form, exact for integers and
 * decimals and binary once a float or double takes part. A pair that no test accepts falls through
 * to Incomparable.
 */
#include "xsd/compare.h"

namespace vezuzo::xsd {
namespace {

// Float pairs come through here as well; widening them to double is exact and cannot change their
// order.
ValueOrdering compare_doubles(double a, double b) {
  if (a < b) return ValueOrdering::Less;
  if (a > b) return ValueOrdering::Greater;
  if (a == b) return ValueOrdering::Equal;
  return ValueOrdering::Incomparable;  // NaN on either side
}

}  // namespace

// The value must be an integer or a decimal, as anything else would be read as a decimal.
Decimal exact_number(const Value& v) {
  if (is_integer_family(v.datatype())) return Decimal(v.as_integer());
  return v.as_decimal();
}

// A double must not be passed, since the default branch would read it as an integer;
// compare_values rules that out first.
float numeric_as_float(const Value& v) {
  switch (v.datatype()) {
    case Datatype::Float:
      return v.as_float();
    case Datatype::Decimal:
      return v.as_decimal().to_float();
    default:
      return v.as_integer().to_float();
  }
}

// Large integers can lose digits: 9007199254740993 becomes 9007199254740992.
double numeric_as_double(const Value& v) {
  Datatype d = v.datatype();
  if (d == Datatype::Double) return v.as_double();
  if (d == Datatype::Float) return static_cast<double>(v.as_float());
  if (d == Datatype::Decimal) return v.as_decimal().to_double();
  return v.as_integer().to_double();
}

// Equality is not transitive across numeric types: the integers 16777216 and 16777217 both equal
// the float 16777216 but not each other.
ValueOrdering compare_values(const Value& a, const Value& b) {
  Datatype da = a.datatype();
  Datatype db = b.datatype();
  if (is_numeric(da) && is_numeric(db)) {
    bool a_exact = da != Datatype::Float && da != Datatype::Double;
    bool b_exact = db != Datatype::Float && db != Datatype::Double;
    if (a_exact && b_exact) {
      if (is_integer_family(da) && is_integer_family(db)) {
        return ordering_from_sign(compare(a.as_integer(), b.as_integer()));
      }
      return ordering_from_sign(compare(exact_number(a), exact_number(b)));
    }
    if (da != Datatype::Double && db != Datatype::Double) {
      // Promotion goes to float, not double: 16777217 equals the float 16777216.
      return compare_doubles(numeric_as_float(a), numeric_as_float(b));
    }
    return compare_doubles(numeric_as_double(a), numeric_as_double(b));
  }
  if (da == Datatype::String && db == Datatype::String) {
    // UTF-8 byte order is code point order.
    int c = a.as_string().text.compare(b.as_string().text);
    return ordering_from_sign(c);
  }
  if (da == Datatype::Boolean && db == Datatype::Boolean) {
    return ordering_from_sign(static_cast<int>(a.as_boolean()) - static_cast<int>(b.as_boolean()));
  }
  // Values of different date/time types also enter here, and compare_date_times finds them
  // Incomparable.
  if (is_date_time_kind(da) && is_date_time_kind(db)) {
    return compare_date_times(a.as_date_time(), b.as_date_time());
  }
  if (is_duration_kind(da) && is_duration_kind(db)) {
    return compare_durations(a.as_duration(), b.as_duration());
  }
  return ValueOrdering::Incomparable;
}

}  // namespace vezuzo::xsd
