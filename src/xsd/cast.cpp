/*
 * Converts a value from one datatype to another, choosing the conversion by target type first and
 * source type second. The text overload turns both IRIs into datatypes, parses the literal as its
 * source type and hands the value to the other overload, except that a string goes straight to the
 * target's parser. The numeric helpers do not test for foreign types: what they do not list they
 * read as an integer, so cast_to must filter the source before calling them. Failures travel back
 * as error results, and no state is kept between calls.
 */
#include "xsd/cast.h"

#include <cmath>

#include "xsd/arithmetic.h"
#include "xsd/compare.h"

namespace vezuzo::xsd {
namespace {

base::Error not_allowed(Datatype from, Datatype to) {
  return base::fail("cannot cast " + std::string(datatype_name(from)) + " to " +
                    std::string(datatype_name(to)));
}

bool is_floating(Datatype d) { return d == Datatype::Float || d == Datatype::Double; }

// The exact value of a numeric operand, a float's or double's binary value
// in full (XPath: the decimal closest to it); nothing for NaN and infinities.
std::optional<Decimal> exact_of(const Value& v) {
  // The default branch reads the value as an integer, so booleans and non-numeric values must be
  // handled before the call.
  switch (v.datatype()) {
    case Datatype::Decimal:
      return v.as_decimal();
    case Datatype::Float:
      return Decimal::from_double_exact(v.as_float());
    case Datatype::Double:
      return Decimal::from_double_exact(v.as_double());
    default:
      return Decimal(v.as_integer());
  }
}

// Three routes lead to one Integer, and a single range check at the end serves them all.
base::Result<Value> to_integer(const Value& v, Datatype target) {
  Integer result;
  if (v.datatype() == Datatype::Boolean) {
    result = Integer(v.as_boolean() ? 1 : 0);
  } else if (is_integer_family(v.datatype())) {
    result = v.as_integer();
  } else if (is_floating(v.datatype())) {
    // The exact binary value truncated, not its shortest text: 1e30 is
    // 1000000000000000019884624838656, and range checks see the true value.
    double d = numeric_as_double(v);
    // This has to come before the mpz_class below, which cannot be built from NaN or an infinity.
    if (!std::isfinite(d)) return base::fail("cannot cast " + std::string(canonical_lexical(v).value()) +
                                             " to " + std::string(datatype_name(target)));
    result = Integer::from_mpz(mpz_class(std::trunc(d)));
  } else {
    // Only decimals get this far, since booleans, integers and floating values were taken above.
    auto exact = exact_of(v);
    if (!exact) return not_allowed(v.datatype(), target);
    // A negative scale stands for trailing zeros, so this refuses a huge value before truncated()
    // has to write it out in full.
    if (exact->scale() < -Decimal::kMaxDigits) return base::fail("integer overflow");
    result = exact->truncated();
  }
  // The range is tested after truncation: the decimal 255.9 becomes 255 and fits xsd:unsignedByte,
  // while 256 does not.
  if (!integer_in_range(result, target)) {
    return base::fail("value out of range for " + std::string(datatype_name(target)) + ": " +
                      result.to_string());
  }
  return Value::integer(std::move(result), target);
}

// A decimal made by a cast is a computed value: like the arithmetic's
// results it keeps at most 18 fractional digits, rounded half to even.
base::Result<Value> computed_decimal(base::Result<Value> value) {
  // Errors must be returned before the datatype is read, because a failed result holds no value.
  if (!value.ok() || value->datatype() != Datatype::Decimal) return value;
  return Value::decimal(value->as_decimal().rounded_to_scale(kDecimalFractionDigits));
}

// The text is matched against the target's own syntax, with no number in between: "1.5" is not an
// xsd:integer, although the decimal 1.5 casts to 1.
base::Result<Value> from_string(std::string_view text, Datatype target) {
  return computed_decimal(parse_value(text, target));
}

base::Result<Value> to_decimal(const Value& v) {
  // Booleans are taken first because exact_of would read them as integers.
  if (v.datatype() == Datatype::Boolean) return Value::decimal(Decimal(Integer(v.as_boolean() ? 1 : 0)));
  auto exact = exact_of(v);
  if (!exact) {
    return base::fail("cannot cast " + std::string(canonical_lexical(v).value()) + " to xsd:decimal");
  }
  // A float or double is a finite binary fraction: its value is kept whole.
  if (is_floating(v.datatype())) return Value::decimal(std::move(*exact));
  // This applies to a decimal source too, so casting a decimal to xsd:decimal can drop digits
  // after the 18th.
  return Value::decimal(exact->rounded_to_scale(kDecimalFractionDigits));
}

base::Result<Value> to_floating(const Value& v, Datatype target) {
  bool is_float = target == Datatype::Float;
  if (v.datatype() == Datatype::Boolean) {
    double one = v.as_boolean() ? 1 : 0;
    return is_float ? Value::float_value(static_cast<float>(one)) : Value::double_value(one);
  }
  // Decimals and integers go to float directly, since passing through double would round twice.
  // The decimal 16777217.000000001 is nearest to the float 16777218, but as a double it becomes
  // 16777217, a tie that then rounds to 16777216.
  if (is_float) {
    switch (v.datatype()) {
      case Datatype::Float:
        return v;
      case Datatype::Double:
        return Value::float_value(static_cast<float>(v.as_double()));
      case Datatype::Decimal:
        return Value::float_value(v.as_decimal().to_float());
      default:
        return Value::float_value(v.as_integer().to_float());
    }
  }
  return Value::double_value(numeric_as_double(v));
}

base::Result<Value> to_boolean(const Value& v) {
  switch (v.datatype()) {
    case Datatype::Boolean:
      return v;
    case Datatype::Float:
    case Datatype::Double: {
      double d = numeric_as_double(v);
      // Negative zero compares equal to 0 and so gives false as well; infinities give true.
      return Value::boolean(!(d == 0 || std::isnan(d)));
    }
    case Datatype::Decimal:
      return Value::boolean(!v.as_decimal().is_zero());
    default:
      return Value::boolean(!v.as_integer().is_zero());
  }
}

base::Result<Value> to_date_time(const Value& v, Datatype target) {
  if (!is_date_time_kind(v.datatype())) return not_allowed(v.datatype(), target);
  DateTime d = v.as_date_time();
  bool from_full = d.kind == Datatype::DateTime || d.kind == Datatype::DateTimeStamp;
  bool to_full = target == Datatype::DateTime || target == Datatype::DateTimeStamp;
  if (from_full && to_full) {
    // Every dateTimeStamp must carry a zone, a rule parse_date_time keeps for parsed text too.
    if (target == Datatype::DateTimeStamp && !d.timezone_minutes) {
      return base::fail("cannot cast a dateTime without time zone to xsd:dateTimeStamp");
    }
    d.kind = target;
    return Value::date_time(std::move(d));
  }
  if (from_full && (target == Datatype::Date || target == Datatype::Time)) {
    d.kind = target;
    // The fields the new kind lacks are reset and the zone stays. For a date this matters: the
    // time line adds hour, minute and second whatever the kind, so leftovers would make equal
    // dates compare as different.
    if (target == Datatype::Date) {
      d.hour = d.minute = d.second = 0;
      d.fraction = Decimal();
    } else {
      d.year = 0;
      d.month = d.day = 0;
    }
    return Value::date_time(std::move(d));
  }
  // Apart from the conversions above, a date/time value casts only to its own type.
  if (d.kind == target) return v;
  return not_allowed(v.datatype(), target);
}

base::Result<Value> to_duration(const Value& v, Datatype target) {
  if (!is_duration_kind(v.datatype())) return not_allowed(v.datatype(), target);
  Duration d = v.as_duration();
  // Relabelling keeps both parts, and the next lines clear the one the target cannot hold: P1Y2M3D
  // becomes P1Y2M or P3D, and P1Y as a dayTimeDuration becomes zero.
  d.kind = target;
  if (target == Datatype::YearMonthDuration) d.seconds = Decimal();
  if (target == Datatype::DayTimeDuration) d.months = 0;
  return Value::duration(std::move(d));
}

}  // namespace

base::Result<Value> cast_to(const Value& value, Datatype target) {
  Datatype source = value.datatype();
  if (source == Datatype::LangString || target == Datatype::LangString || target == Datatype::Other) {
    return not_allowed(source, target);
  }
  // This stands before the source tests, so a value of any family can become text.
  if (target == Datatype::String) {
    VZ_ASSIGN_OR_RETURN(std::string text, canonical_lexical(value));
    return Value::string(std::move(text));
  }
  if (source == Datatype::String) return from_string(value.as_string().text, target);
  // The numeric helpers rely on this test, as they would misread any other source.
  bool numeric_or_boolean = is_numeric(source) || source == Datatype::Boolean;
  if (is_integer_family(target)) {
    if (!numeric_or_boolean) return not_allowed(source, target);
    return to_integer(value, target);
  }
  switch (target) {
    case Datatype::Decimal:
      if (!numeric_or_boolean) return not_allowed(source, target);
      return to_decimal(value);
    case Datatype::Float:
    case Datatype::Double:
      if (!numeric_or_boolean) return not_allowed(source, target);
      return to_floating(value, target);
    case Datatype::Boolean:
      if (!numeric_or_boolean) return not_allowed(source, target);
      return to_boolean(value);
    default:
      break;
  }
  if (is_date_time_kind(target)) return to_date_time(value, target);
  if (is_duration_kind(target)) return to_duration(value, target);
  return not_allowed(source, target);
}

base::Result<Value> cast_to(std::string_view lexical, std::string_view source_datatype_iri,
                            std::string_view target_datatype_iri) {
  Datatype source = datatype_from_iri(source_datatype_iri);
  Datatype target = datatype_from_iri(target_datatype_iri);
  // Unknown types are reported by IRI, because datatype_name has only a generic text for them. The
  // target is checked first, so it is the one named when both are unknown.
  if (target == Datatype::Other) {
    return base::fail("cannot cast to <" + std::string(target_datatype_iri) + ">");
  }
  if (source == Datatype::Other) {
    return base::fail("cannot cast a literal of datatype <" + std::string(source_datatype_iri) + ">");
  }
  if (source == Datatype::String) return from_string(lexical, target);
  if (source == Datatype::LangString) return not_allowed(source, target);
  // A literal that is ill-formed for its own type fails here, whatever the target.
  VZ_ASSIGN_OR_RETURN(Value value, parse_value(lexical, source));
  return cast_to(value, target);
}

}  // namespace vezuzo::xsd
