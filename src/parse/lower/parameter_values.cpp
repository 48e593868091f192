/*
 * Turns literals into integers, counts, booleans and decimals, choosing the reading by datatype:
 * string literals by their plain text, typed ones through the XSD parser. Whatever does not fit
 * comes back as none, without a diagnostic. The narrower readers build on the wider ones, so
 * count_value takes its checks from non_negative_integer_value and unique_lang_value from
 * boolean_value.
 */
#include "parse/lower/parameter_values.h"

#include <limits>
#include <string>

#include "xsd/datatype.h"
#include "xsd/value.h"
#include "xsd/white_space.h"

namespace vezuzo::parse::lower {

namespace {

// The literal's value under its datatype, read after its white-space facet.
std::optional<xsd::Value> collapsed_value(const rdf::Term& value, xsd::Datatype datatype) {
  auto parsed = xsd::parse_value(value.value(), datatype);
  if (!parsed.ok()) return std::nullopt;
  return std::move(parsed).value();
}

}  // namespace

std::optional<xsd::Integer> non_negative_integer_value(const rdf::Term& value) {
  if (!value.is_literal()) return std::nullopt;
  xsd::Datatype datatype = xsd::datatype_from_iri(value.datatype_iri());
  std::optional<xsd::Integer> n;
  if (datatype == xsd::Datatype::String) {
    std::string_view text = value.value();
    // A string literal with a minus is refused by its text, even "-0", whereas "-0"^^xsd:integer
    // is zero and passes the sign test below.
    if (!text.starts_with('-')) n = xsd::Integer::parse(text);
  } else if (xsd::is_integer_family(datatype)) {
    if (auto v = collapsed_value(value, datatype)) n = v->as_integer();
  }
  if (!n || n->sign() < 0) return std::nullopt;
  return n;
}

std::optional<std::uint64_t> count_value(const rdf::Term& value) {
  auto n = non_negative_integer_value(value);
  if (!n) return std::nullopt;
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  auto wide = n->to_int128();
  // The first test catches values too wide for 128 bits, the second those between 64 and 128 bits.
  // 18446744073709551616 becomes 18446744073709551615.
  if (!wide || *wide > static_cast<__int128>(kLargest)) return kLargest;
  return static_cast<std::uint64_t>(*wide);
}

std::optional<bool> boolean_value(const rdf::Term& value) {
  if (!value.is_literal()) return std::nullopt;
  xsd::Datatype datatype = xsd::datatype_from_iri(value.datatype_iri());
  if (datatype == xsd::Datatype::String) {
    if (value.value() == "true") return true;
    if (value.value() == "false") return false;
    return std::nullopt;
  }
  if (datatype != xsd::Datatype::Boolean) return std::nullopt;
  auto v = collapsed_value(value, datatype);
  if (!v) return std::nullopt;
  return v->as_boolean();
}

bool unique_lang_value(const rdf::Term& value) {
  // For "1"^^xsd:boolean the first test holds but the text is "1", so the result is false. " true
  // "^^xsd:boolean loses its spaces and gives true.
  return boolean_value(value).value_or(false) &&
         xsd::whitespace_normalized(value.value(), xsd::Datatype::Boolean) == "true";
}

std::optional<xsd::Decimal> order_value(const rdf::Term& value) {
  if (!value.is_literal()) return std::nullopt;
  xsd::Datatype datatype = xsd::datatype_from_iri(value.datatype_iri());
  if (datatype == xsd::Datatype::String) return xsd::Decimal::parse(value.value());
  if (!xsd::is_numeric(datatype)) return std::nullopt;
  auto v = collapsed_value(value, datatype);
  if (!v) return std::nullopt;
  // Integers are converted directly, so large ones keep every digit.
  if (xsd::is_integer_family(datatype)) return xsd::Decimal(v->as_integer());
  if (datatype == xsd::Datatype::Decimal) return v->as_decimal();
  // A float or double by the shortest text that reads back as it: 0.1e0 is 0.1.
  auto text = xsd::canonical_lexical(*v);
  if (!text.ok()) return std::nullopt;
  // The canonical text of a double has an exponent, such as 1.0E-1 for 0.1, so this parser must
  // accept one.
  return xsd::Decimal::parse_with_exponent(*text);
}

}  // namespace vezuzo::parse::lower
