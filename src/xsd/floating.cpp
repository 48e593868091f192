/*
 * Converts between text and binary floating point, with one template for each direction behind
 * thin wrappers. A read goes through check first, which settles the grammar, the named values and
 * the sign; only non-zero numbers reach std::from_chars, whose own grammar is wider. check also
 * records where the leading digit lies, because a range error from std::from_chars does not tell
 * too large from too small. Writing takes digits and exponent from std::to_chars and places the
 * point itself.
 */
#include "xsd/floating.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vezuzo::xsd {
namespace {

enum class Special { None, PositiveInfinity, NegativeInfinity, NotANumber };

// For a named value only special is filled in: negative stays false even for -INF, so special must
// be tested before the other fields are used.
struct Checked {
  Special special = Special::None;
  bool negative = false;
  bool mantissa_zero = true;
  std::int64_t adjusted = 0;  // decimal position of the leading non-zero digit
  std::string_view number;    // the text without a leading '+'
};

// Validates the XSD grammar and gathers what is needed to tell overflow from
// underflow when the conversion reports a range error.
std::optional<Checked> check(std::string_view text) {
  Checked out;
  if (text.empty()) return std::nullopt;
  if (text == "INF" || text == "+INF") {
    out.special = Special::PositiveInfinity;
    return out;
  }
  if (text == "-INF") {
    out.special = Special::NegativeInfinity;
    return out;
  }
  if (text == "NaN") {
    out.special = Special::NotANumber;
    return out;
  }
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    out.negative = text[i] == '-';
    ++i;
  }
  // std::from_chars takes a leading '-' but refuses '+', so only the plus is cut off.
  out.number = text.substr(text[0] == '+' ? 1 : 0);
  std::size_t digits = 0;
  std::int64_t integer_digits_after_lead = 0;
  bool seen_nonzero = false;
  std::int64_t leading_fraction_zeros = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (text[i] != '0') seen_nonzero = true;
    // Counts from the first non-zero digit on, itself included: 0012 gives 2.
    if (seen_nonzero) ++integer_digits_after_lead;
    ++digits;
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Only zeros ahead of the first non-zero digit move its position: 0.001 counts 2, 1.001
      // counts none.
      if (text[i] != '0') {
        seen_nonzero = true;
      } else if (!seen_nonzero) {
        ++leading_fraction_zeros;
      }
      ++digits;
      ++i;
    }
  }
  // Digits on one side of the point are enough, so "5." and ".5" pass while a lone sign or point
  // does not.
  if (digits == 0) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negative_exponent = text[i] == '-';
      ++i;
    }
    std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Growth stops once the value has ten digits, which int64 holds easily, while the loop goes
      // on checking the rest of the exponent.
      if (exponent < 1000000000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (i == start) return std::nullopt;
    if (negative_exponent) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  out.mantissa_zero = !seen_nonzero;
  // 12.5e3 gives 2 + 3 = 5; 0.001e-400 gives -2 - 400 = -402.
  out.adjusted = (integer_digits_after_lead > 0 ? integer_digits_after_lead : -leading_fraction_zeros) +
                 exponent;
  return out;
}

template <class T>
std::optional<T> parse_floating(std::string_view text) {
  auto checked = check(text);
  if (!checked) return std::nullopt;
  switch (checked->special) {
    case Special::PositiveInfinity:
      return std::numeric_limits<T>::infinity();
    case Special::NegativeInfinity:
      return -std::numeric_limits<T>::infinity();
    case Special::NotANumber:
      return std::numeric_limits<T>::quiet_NaN();
    case Special::None:
      break;
  }
  T sign = checked->negative ? T(-1) : T(1);
  // A zero stays zero whatever its exponent, and the multiplication keeps its sign, so "-0" reads
  // as negative zero.
  if (checked->mantissa_zero) return sign * T(0);
  T value = 0;
  auto [ptr, ec] = std::from_chars(checked->number.data(),
                                   checked->number.data() + checked->number.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // value is not set on a range error. 1e400 has adjusted 401 and becomes infinity; 1e-400 has 1
    // - 400 = -399 and becomes zero.
    return checked->adjusted > 0 ? sign * std::numeric_limits<T>::infinity() : sign * T(0);
  }
  if (ec != std::errc() || ptr != checked->number.data() + checked->number.size()) {
    return std::nullopt;
  }
  return value;
}

// Shortest round-trip digits from the scientific form, laid out in plain
// notation (to_chars' fixed form would print every digit of large values).
template <class T>
std::string floating_to_string(T value) {
  // NaN, infinities and zero leave first, so the scientific text below has an 'e' to split at and
  // a non-zero leading digit.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  char buffer[64];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::string out;
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  std::size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exponent_text = text.substr(e + 1);
  // The integer std::from_chars refuses a '+' as well, but reads the '-' of a negative exponent.
  if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  // 1.5e-03 gives digits 15 and exponent -3: "0.", two zeros, then 15, so 0.0015.
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  auto integer_digits = static_cast<std::size_t>(exponent) + 1;
  // 1.5e+03 needs four integer digits and has two, so two zeros follow: 1500. For 1.2345e+03 the
  // point goes after the fourth digit: 1234.5.
  if (digits.size() <= integer_digits) {
    out += digits;
    out.append(integer_digits - digits.size(), '0');
  } else {
    out.append(digits, 0, integer_digits);
    out.push_back('.');
    out.append(digits, integer_digits, std::string::npos);
  }
  return out;
}

}  // namespace

std::optional<double> parse_double(std::string_view text) { return parse_floating<double>(text); }
std::optional<float> parse_float(std::string_view text) { return parse_floating<float>(text); }

std::string double_to_string(double value) { return floating_to_string(value); }
std::string float_to_string(float value) { return floating_to_string(value); }

}  // namespace vezuzo::xsd
