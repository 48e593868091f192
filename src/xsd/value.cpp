/*
 * Turns lexical forms into typed values and values back into canonical text. Parsing trims white
 * space as the datatype allows, then branches: single types are handled in a switch, and the
 * integer family, the date/time kinds and the durations follow as groups. Integers also pass
 * integer_in_range, since Value::integer does not check its range. canonical_lexical branches in
 * the same order on the way out.
 */
#include "xsd/value.h"

#include <limits>

#include "xsd/floating.h"
#include "xsd/white_space.h"

namespace vezuzo::xsd {
namespace {

base::Error ill_formed(std::string_view lexical, Datatype datatype) {
  std::string message = "ill-formed ";
  message += datatype_name(datatype);
  message += " literal \"";
  message += lexical;
  message += "\"";
  return base::fail(std::move(message));
}

}  // namespace

bool integer_in_range(const Integer& v, Datatype datatype) {
  // is_small is tested first because small_value is meaningful only then; a larger integer lies
  // outside these ranges anyway.
  auto within = [&](std::int64_t lo, std::int64_t hi) {
    return v.is_small() && v.small_value() >= lo && v.small_value() <= hi;
  };
  switch (datatype) {
    case Datatype::Integer:
      return true;
    case Datatype::Long:
      return v.is_small();
    case Datatype::Int:
      return within(-2147483648LL, 2147483647LL);
    case Datatype::Short:
      return within(-32768, 32767);
    case Datatype::Byte:
      return within(-128, 127);
    // The upper bound 2^64 - 1 does not fit a signed 64-bit word, so the comparison uses an
    // Integer, built once on first use.
    case Datatype::UnsignedLong: {
      if (v.sign() < 0) return false;
      static const Integer kMax = Integer::from_mpz(mpz_class("18446744073709551615"));
      return compare(v, kMax) <= 0;
    }
    case Datatype::UnsignedInt:
      return within(0, 4294967295LL);
    case Datatype::UnsignedShort:
      return within(0, 65535);
    case Datatype::UnsignedByte:
      return within(0, 255);
    case Datatype::NonNegativeInteger:
      return v.sign() >= 0;
    case Datatype::NonPositiveInteger:
      return v.sign() <= 0;
    case Datatype::NegativeInteger:
      return v.sign() < 0;
    case Datatype::PositiveInteger:
      return v.sign() > 0;
    // A datatype outside the integer family has no range here, so the answer is false and not an
    // error.
    default:
      return false;
  }
}

base::Result<Value> parse_value(std::string_view lexical, std::string_view datatype_iri) {
  Datatype datatype = datatype_from_iri(datatype_iri);
  // Unknown datatypes are refused here, while the IRI is still at hand for the message; the other
  // overload sees just the enumerator.
  if (datatype == Datatype::Other) {
    return base::fail("unsupported datatype <" + std::string(datatype_iri) + ">");
  }
  return parse_value(lexical, datatype);
}

base::Result<Value> parse_value(std::string_view lexical, Datatype datatype) {
  // Errors name the form as written, not the text the value is read from.
  const std::string_view text = whitespace_normalized(lexical, datatype);
  switch (datatype) {
    case Datatype::String:
      return Value::string(std::string(text));
    case Datatype::LangString:
      return base::fail("rdf:langString literal without a language tag");
    case Datatype::Boolean:
      // The match is exact and case-sensitive, so "TRUE" is ill-formed. "1" is accepted, but
      // canonical_lexical writes it back as "true".
      if (text == "true" || text == "1") return Value::boolean(true);
      if (text == "false" || text == "0") return Value::boolean(false);
      return ill_formed(lexical, datatype);
    case Datatype::Decimal: {
      auto d = Decimal::parse(text);
      if (!d) return ill_formed(lexical, datatype);
      return Value::decimal(std::move(*d));
    }
    case Datatype::Float: {
      auto f = parse_float(text);
      if (!f) return ill_formed(lexical, datatype);
      return Value::float_value(*f);
    }
    case Datatype::Double: {
      auto d = parse_double(text);
      if (!d) return ill_formed(lexical, datatype);
      return Value::double_value(*d);
    }
    case Datatype::Other:
      return base::fail("unsupported datatype");
    default:
      break;
  }
  if (is_integer_family(datatype)) {
    auto i = Integer::parse(text);
    if (!i) return ill_formed(lexical, datatype);
    // Syntax and range fail with different messages: "300" as Byte parses as an integer, then
    // exceeds 127 and is reported as out of range.
    if (!integer_in_range(*i, datatype)) {
      return base::fail("value out of range for " + std::string(datatype_name(datatype)) + ": \"" +
                        std::string(lexical) + "\"");
    }
    return Value::integer(std::move(*i), datatype);
  }
  if (is_date_time_kind(datatype)) {
    auto v = parse_date_time(text, datatype);
    if (!v) return ill_formed(lexical, datatype);
    return Value::date_time(std::move(*v));
  }
  // Whatever the branches above leave over is taken for a duration, so a new datatype needs its
  // own branch before this point.
  auto v = parse_duration(text, datatype);
  if (!v) return ill_formed(lexical, datatype);
  return Value::duration(std::move(*v));
}

base::Result<std::string> canonical_lexical(const Value& value) {
  Datatype datatype = value.datatype();
  switch (datatype) {
    case Datatype::Boolean:
      return std::string(value.as_boolean() ? "true" : "false");
    case Datatype::Decimal:
      return value.as_decimal().to_string();
    case Datatype::Float:
      return float_to_string(value.as_float());
    case Datatype::Double:
      return double_to_string(value.as_double());
    case Datatype::String:
    case Datatype::LangString:
      // The language tag is not part of the returned text; a caller that needs it must read it
      // from the value.
      return value.as_string().text;
    default:
      break;
  }
  if (is_integer_family(datatype)) return value.as_integer().to_string();
  if (is_date_time_kind(datatype)) return date_time_to_string(value.as_date_time());
  // The renderer gives no text when months and seconds differ in sign, and that becomes an error
  // here.
  auto text = duration_to_string(value.as_duration());
  if (!text) return base::fail("duration with months and seconds of opposite signs has no text form");
  return std::move(*text);
}

}  // namespace vezuzo::xsd
