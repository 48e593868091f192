/*
 * Answers questions about literals from their text and datatype: how two of them order, what
 * number one holds, and whether one is well formed. The overloads that take IRIs map them to
 * Datatype and hand over to the others. A comparison normalizes white space, then tries cheap
 * readings for short exact numbers, strings and dates, and builds full Values only for what is
 * left. well_formed_value is the common reader behind that last step and literal_is_well_formed,
 * so both accept the same forms.
 */
#include "xsd/literal_rules.h"

#include "xsd/compare.h"
#include "xsd/datatype.h"
#include "xsd/date_time.h"
#include "xsd/floating.h"
#include "xsd/integer.h"
#include "xsd/value.h"
#include "xsd/white_space.h"

namespace vezuzo::xsd {
namespace {

bool exact_numeric(Datatype d) { return d == Datatype::Decimal || is_integer_family(d); }

// Makes no range check, so a bounded integer type still gets a reading for a number outside its
// range; well_formed_value refuses such a number.
std::optional<Decimal> exact_reading(std::string_view lexical, Datatype d) {
  if (!exact_numeric(d)) return std::nullopt;
  return Decimal::parse_with_exponent(whitespace_normalized(lexical, d));
}

std::optional<double> double_reading(std::string_view lexical, Datatype d) {
  if (!is_numeric(d)) return std::nullopt;
  return parse_double(whitespace_normalized(lexical, d));
}

// Folds dateTimeStamp into dateTime so that the two compare as one family.
Datatype date_time_family(Datatype d) { return d == Datatype::DateTimeStamp ? Datatype::DateTime : d; }

// Pairs of datatypes whose values the comparison orders.
bool ordered_together(Datatype a, Datatype b) {
  // The first datatype picks the family and the second must belong to it. Whatever reaches the
  // last test and is not a date, time or dateTime gives false, even against itself; strings do
  // too, so callers must handle them first.
  if (is_numeric(a)) return is_numeric(b);
  if (a == Datatype::Boolean) return b == Datatype::Boolean;
  if (is_duration_kind(a)) return is_duration_kind(b);
  Datatype family = date_time_family(a);
  return (family == Datatype::Date || family == Datatype::Time || family == Datatype::DateTime) &&
         family == date_time_family(b);
}

// The usual exact literal: an optional sign and at most 18 digits around an
// optional point (decimals only), no blanks, no exponent, within the
// datatype's range. Read without building a Decimal; any other form is left
// to well_formed_value.
struct SmallExact {
  // The value is coefficient / 10^scale: -12.50 is held as -1250 with scale 2.
  std::int64_t coefficient;
  int scale;
};

// Nothing here means "not this simple form", not "ill-formed": the caller must then take the full
// path.
std::optional<SmallExact> plain_small_exact(std::string_view s, Datatype d) {
  const char* p = s.data();
  const char* end = p + s.size();
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  const char* digits_start = p;
  // Unsigned, so a long run wraps harmlessly before the digit count refuses it.
  std::uint64_t v = 0;
  while (p != end && static_cast<unsigned>(*p - '0') <= 9) v = v * 10 + static_cast<unsigned>(*p++ - '0');
  int scale = 0;
  std::ptrdiff_t digits = p - digits_start;
  if (p != end) {
    // A point is refused for integer types, so 1.0 as an xsd:integer does not pass here.
    if (*p != '.' || d != Datatype::Decimal) return std::nullopt;
    const char* fraction_start = ++p;
    while (p != end && static_cast<unsigned>(*p - '0') <= 9) v = v * 10 + static_cast<unsigned>(*p++ - '0');
    if (p != end) return std::nullopt;
    scale = static_cast<int>(p - fraction_start);
    digits += scale;
  }
  // More than 18 digits may have overflowed: leave those to the exact path.
  if (digits == 0 || digits > 18) return std::nullopt;
  auto value = static_cast<std::int64_t>(v);
  if (negative) value = -value;
  // Decimal and integer have no bounds; the other integer types must pass their range check, or an
  // ill-typed literal would be ordered.
  if (d != Datatype::Decimal && d != Datatype::Integer && !integer_in_range(Integer(value), d)) {
    return std::nullopt;
  }
  return SmallExact{value, scale};
}

// Brings both to the larger scale, so at most one loop runs: 1.5 against 1.25 becomes 150 against
// 125. Coefficients stay below 10^18 and scales at 18 or less, so products stay below 10^36, well
// within __int128.
int compare_small_exact(SmallExact a, SmallExact b) {
  __int128 x = a.coefficient;
  __int128 y = b.coefficient;
  for (int k = a.scale; k < b.scale; ++k) x *= 10;
  for (int k = b.scale; k < a.scale; ++k) y *= 10;
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace


std::optional<Decimal> parse_numeric_literal(std::string_view lexical, std::string_view datatype_iri) {
  return exact_reading(lexical, datatype_from_iri(datatype_iri));
}

std::optional<double> literal_as_double(std::string_view lexical, std::string_view datatype_iri) {
  return double_reading(lexical, datatype_from_iri(datatype_iri));
}

ValueOrdering compare_literal_values(std::string_view lexical_a, std::string_view datatype_a,
                                     std::string_view lexical_b, std::string_view datatype_b) {
  return compare_literal_values(lexical_a, datatype_from_iri(datatype_a), lexical_b,
                                datatype_from_iri(datatype_b));
}

ValueOrdering compare_literal_values(std::string_view lexical_a, Datatype da,
                                     std::string_view lexical_b, Datatype db) {
  lexical_a = whitespace_normalized(lexical_a, da);
  lexical_b = whitespace_normalized(lexical_b, db);
  // If either side is not in the simple form, neither short reading is used and both are read
  // again below.
  if (exact_numeric(da) && exact_numeric(db)) {
    auto small_a = plain_small_exact(lexical_a, da);
    auto small_b = small_a ? plain_small_exact(lexical_b, db) : std::nullopt;
    if (small_a && small_b) return ordering_from_sign(compare_small_exact(*small_a, *small_b));
  }
  // Must come before ordered_together, which refuses strings.
  if (da == Datatype::String && db == Datatype::String) {
    return ordering_from_sign(lexical_a.compare(lexical_b));
  }
  if (!ordered_together(da, db)) return ValueOrdering::Incomparable;
  // Testing da alone is enough, since ordered_together has put db in the same family. Each side is
  // still parsed by its own datatype, so a dateTimeStamp keeps its own rules.
  if (is_date_time_kind(da)) {
    // The common non-numeric case, read without building Values.
    auto a = parse_date_time(lexical_a, da);
    if (!a) return ValueOrdering::Incomparable;
    auto b = parse_date_time(lexical_b, db);
    if (!b) return ValueOrdering::Incomparable;
    return compare_date_times(*a, *b);
  }
  // Left for here are booleans, durations, floating-point numbers and exact numbers outside the
  // simple form.
  auto a = well_formed_value(lexical_a, da);
  if (!a) return ValueOrdering::Incomparable;
  auto b = well_formed_value(lexical_b, db);
  if (!b) return ValueOrdering::Incomparable;
  return compare_values(*a, *b);
}

// Nothing has two meanings, an ill-formed text or a datatype without values here, so a caller that
// needs to tell them apart must look at the datatype first.
std::optional<Value> well_formed_value(std::string_view lexical, Datatype d) {
  switch (d) {
    case Datatype::Other:
    case Datatype::String:
    case Datatype::LangString:
      return std::nullopt;
    default:
      break;
  }
  // Numbers are read here without parse_value's error texts.
  const std::string_view text = whitespace_normalized(lexical, d);
  if (d == Datatype::Decimal) {
    auto value = Decimal::parse(text);
    if (!value) return std::nullopt;
    return Value::decimal(std::move(*value));
  }
  if (is_integer_family(d)) {
    auto value = Integer::parse(text);
    // Digits alone do not make a bounded integer valid: the value must also lie in its type's
    // range.
    if (!value || !integer_in_range(*value, d)) return std::nullopt;
    return Value::integer(std::move(*value), d);
  }
  auto value = parse_value(text, d);
  if (!value.ok()) return std::nullopt;
  return std::move(*value);
}

bool literal_is_well_formed(std::string_view lexical, std::string_view datatype_iri) {
  return literal_is_well_formed(lexical, datatype_from_iri(datatype_iri));
}

// Settles the datatypes without values first, because well_formed_value returns nothing for them
// and they would count as ill-formed.
bool literal_is_well_formed(std::string_view lexical, Datatype d) {
  switch (d) {
    case Datatype::Other:
    case Datatype::String:
    case Datatype::LangString:
      return true;
    default:
      return well_formed_value(lexical, d).has_value();
  }
}

}  // namespace vezuzo::xsd
