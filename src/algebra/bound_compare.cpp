#include "algebra/bound_compare.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vezuzo::algebra {

namespace {

constexpr std::array<std::string_view, 13> kIntegerTypes = {
    "integer",         "nonPositiveInteger", "negativeInteger", "long",
    "int",             "short",              "byte",            "nonNegativeInteger",
    "unsignedLong",    "unsignedInt",        "unsignedShort",   "unsignedByte",
    "positiveInteger"};

std::optional<std::string_view> xsd_local(std::string_view iri) {
  if (iri.size() <= rdf::kXsdNs.size() || iri.substr(0, rdf::kXsdNs.size()) != rdf::kXsdNs) {
    return std::nullopt;
  }
  return iri.substr(rdf::kXsdNs.size());
}

bool is_exact_datatype(std::string_view iri) {
  auto local = xsd_local(iri);
  if (!local) return false;
  if (*local == "decimal") return true;
  for (auto name : kIntegerTypes) {
    if (*local == name) return true;
  }
  return false;
}

struct DecimalParts {
  bool negative = false;
  std::string_view integer;   // without leading zeros
  std::string_view fraction;  // without trailing zeros
};

std::optional<DecimalParts> split_decimal(std::string_view text) {
  DecimalParts parts;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) parts.negative = text[i++] == '-';
  std::size_t int_start = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  std::string_view integer = text.substr(int_start, i - int_start);
  std::string_view fraction;
  if (i < text.size() && text[i] == '.') {
    std::size_t frac_start = ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    fraction = text.substr(frac_start, i - frac_start);
  }
  if (i != text.size() || (integer.empty() && fraction.empty())) return std::nullopt;
  while (!integer.empty() && integer.front() == '0') integer.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  parts.integer = integer;
  parts.fraction = fraction;
  if (integer.empty() && fraction.empty()) parts.negative = false;  // -0 is 0
  return parts;
}

std::strong_ordering compare_magnitude(const DecimalParts& a, const DecimalParts& b) {
  if (a.integer.size() != b.integer.size()) return a.integer.size() <=> b.integer.size();
  if (auto c = a.integer.compare(b.integer); c != 0) return c <=> 0;
  return a.fraction.compare(b.fraction) <=> 0;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

}  // namespace

bool is_numeric_datatype(std::string_view datatype_iri) {
  if (is_exact_datatype(datatype_iri)) return true;
  auto local = xsd_local(datatype_iri);
  return local && (*local == "float" || *local == "double");
}

std::optional<std::strong_ordering> compare_decimal_lexical(std::string_view a, std::string_view b) {
  auto x = split_decimal(a);
  auto y = split_decimal(b);
  if (!x || !y) return std::nullopt;
  if (x->negative != y->negative) {
    return x->negative ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  auto magnitude = compare_magnitude(*x, *y);
  if (!x->negative) return magnitude;
  return 0 <=> magnitude;
}

std::optional<double> parse_double_lexical(std::string_view text) {
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();
  if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.')) {
    return std::nullopt;
  }
  double value = 0;
  auto [end, ec] =
      std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  if (end != body.data() + body.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity, underflow as zero, as the usual conversion does.
    bool tiny = body.find_first_of("eE") != std::string_view::npos &&
                body.find('-', body.find_first_of("eE")) != std::string_view::npos;
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<std::partial_ordering> compare_bound_values(const rdf::Term& a, const rdf::Term& b) {
  if (!a.is_literal() || !b.is_literal()) return std::nullopt;
  if (!is_numeric_datatype(a.datatype_iri()) || !is_numeric_datatype(b.datatype_iri())) {
    return std::nullopt;
  }
  if (is_exact_datatype(a.datatype_iri()) && is_exact_datatype(b.datatype_iri())) {
    if (auto exact = compare_decimal_lexical(a.value(), b.value())) return *exact;
  }
  auto x = parse_double_lexical(a.value());
  auto y = parse_double_lexical(b.value());
  if (!x || !y) return std::nullopt;
  auto order = *x <=> *y;
  if (order == std::partial_ordering::unordered) return std::nullopt;
  return order;
}

}  // namespace vezuzo::algebra
