/*
 * Reads numeric literals into Numeric values, computes and compares with them, and writes them
 * back as literals. Integers and decimals are held as exact GMP rationals in one field, floats and
 * doubles as a double in the other, and the kind says which field counts. parse_numeric picks a
 * text parser by datatype, arithmetic brings both operands to a common kind first, and
 * numeric_term formats the result. Decimals are rounded only when written, so a chain of
 * operations loses no digits on the way.
 */
#include "sparql/eval/numeric.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vezuzo::sparql {

namespace {

constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema#";

// Bounds are inclusive and kept as decimal text, since unsignedLong's maximum does not fit a
// signed 64-bit integer; parse_numeric turns them into big integers.
struct IntegerType {
  std::string_view name;
  const char* min;  // nullptr: unbounded
  const char* max;
};

constexpr IntegerType kIntegerTypes[] = {
    {"integer", nullptr, nullptr},
    {"long", "-9223372036854775808", "9223372036854775807"},
    {"int", "-2147483648", "2147483647"},
    {"short", "-32768", "32767"},
    {"byte", "-128", "127"},
    {"unsignedLong", "0", "18446744073709551615"},
    {"unsignedInt", "0", "4294967295"},
    {"unsignedShort", "0", "65535"},
    {"unsignedByte", "0", "255"},
    {"nonNegativeInteger", "0", nullptr},
    {"positiveInteger", "1", nullptr},
    {"nonPositiveInteger", nullptr, "0"},
    {"negativeInteger", nullptr, "-1"},
};

const IntegerType* integer_type(std::string_view local) {
  for (const auto& t : kIntegerTypes)
    if (t.name == local) return &t;
  return nullptr;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Takes an optional sign and at least one digit. An empty string fails all_digits, so s[0] below
// is read only when it exists.
std::optional<mpq_class> parse_integer_text(std::string_view s) {
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  if (!all_digits(body)) return std::nullopt;
  // GMP rejects a leading plus sign, so it is cut off; a minus stays. Base 10 is given so that
  // "010" is ten and not octal.
  std::string text(s[0] == '+' ? s.substr(1) : s);
  return mpq_class(mpz_class(text, 10));
}

// Joins the digits around the dot over a power of ten: "-12.50" gives 1250 / 100, reduced to 25/2
// and then negated. "5." and ".5" are accepted, a lone "." is not, and a second dot fails the
// digit check on the fraction.
std::optional<mpq_class> parse_decimal_text(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  std::size_t dot = s.find('.');
  std::string_view whole = dot == std::string_view::npos ? s : s.substr(0, dot);
  std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  if (whole.empty() && frac.empty()) return std::nullopt;
  if ((!whole.empty() && !all_digits(whole)) || (!frac.empty() && !all_digits(frac)))
    return std::nullopt;
  std::string digits;
  digits.reserve(whole.size() + frac.size() + 1);
  digits.append(whole).append(frac);
  if (digits.empty()) digits.push_back('0');
  mpz_class numerator(digits, 10);
  mpz_class denominator;
  mpz_ui_pow_ui(denominator.get_mpz_t(), 10, frac.size());
  mpq_class value(numerator, denominator);
  // GMP expects rationals in lowest terms for arithmetic and comparison, and the constructor does
  // not reduce them.
  value.canonicalize();
  if (negative) value = -value;
  return value;
}

// Checks the form by hand before calling strtod, which would also accept "inf", "0x10" or trailing
// text. The special names are case-sensitive.
std::optional<double> parse_double_text(std::string_view s) {
  if (s == "INF" || s == "+INF") return HUGE_VAL;
  if (s == "-INF") return -HUGE_VAL;
  if (s == "NaN") return std::nan("");
  // Mantissa with optional sign and dot, then an optional exponent.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // Digits on either side of the dot count together, so "1." and ".5" pass while "." and "e5"
  // fail. This also stops an empty string before s[0] is read.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // An exponent mark needs something after it, so "1e" and "1e+" are rejected; a non-digit there
    // fails the length check below.
    if (i >= s.size()) return std::nullopt;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  }
  if (i != s.size()) return std::nullopt;
  std::string text(s[0] == '+' ? s.substr(1) : s);
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace

bool is_numeric_datatype(std::string_view iri) {
  if (!iri.starts_with(kXsd)) return false;
  std::string_view local = iri.substr(kXsd.size());
  return local == "decimal" || local == "float" || local == "double" || integer_type(local);
}

// None for a non-literal, a datatype outside the numeric ones, malformed text or an integer
// outside its type's range. The text is taken as it stands, so surrounding spaces make it invalid.
std::optional<Numeric> parse_numeric(const rdf::Term& literal) {
  if (!literal.is_literal()) return std::nullopt;
  std::string_view iri = literal.datatype_iri();
  if (!iri.starts_with(kXsd)) return std::nullopt;
  std::string_view local = iri.substr(kXsd.size());
  std::string_view text = literal.value();
  if (local == "decimal") {
    auto v = parse_decimal_text(text);
    if (!v) return std::nullopt;
    return Numeric{NumericKind::Decimal, *v, 0};
  }
  if (local == "double" || local == "float") {
    auto v = parse_double_text(text);
    if (!v) return std::nullopt;
    if (local == "float") return Numeric{NumericKind::Float, mpq_class(0), double(float(*v))};
    return Numeric{NumericKind::Double, mpq_class(0), *v};
  }
  const IntegerType* type = integer_type(local);
  if (!type) return std::nullopt;
  auto v = parse_integer_text(text);
  if (!v) return std::nullopt;
  // Both bounds themselves are allowed: "255" is a valid unsignedByte and "256" gives none.
  if (type->min && *v < mpq_class(mpz_class(type->min, 10))) return std::nullopt;
  if (type->max && *v > mpq_class(mpz_class(type->max, 10))) return std::nullopt;
  return Numeric{NumericKind::Integer, *v, 0};
}

// Writes at most 18 fractional digits. For 5/2 the scaled units are 2500000000000000000, which
// split into whole 2 and fraction 500000000000000000, trimmed to "2.5". A value of 2/3 ends in a
// 7.
std::string decimal_text(const mpq_class& value) {
  if (value == 0) return "0";
  mpq_class magnitude = abs(value);
  mpz_class scale;
  mpz_ui_pow_ui(scale.get_mpz_t(), 10, 18);
  // Round half away from zero at the 18th fractional digit.
  mpq_class scaled = magnitude * scale + mpq_class(1, 2);
  // Integer division truncates; as the magnitude is positive and one half was added, that
  // completes the rounding.
  mpz_class units = scaled.get_num() / scaled.get_den();
  mpz_class whole = units / scale;
  mpz_class frac = units % scale;
  std::string out = value < 0 ? "-" : "";
  out += whole.get_str();
  if (frac != 0) {
    std::string digits = frac.get_str();
    // Restores leading zeros lost in the conversion: 1/20 has a 17-digit fraction, and without the
    // padding 0.05 would read as 0.5.
    digits.insert(0, 18 - digits.size(), '0');
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    out += '.' + digits;
  }
  // A tiny negative value, such as -1/10^19, rounds to zero units but already has its sign.
  if (out == "-0") return "0";
  return out;
}

std::string double_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (value == 0) return std::signbit(value) ? "-0" : "0";
  // Fixed notation can be long: the largest double has 309 digits before the point, and 5e-324
  // needs 324 after it.
  char buffer[512];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return "NaN";
  return std::string(buffer, end);
}

rdf::Term numeric_term(const Numeric& value) {
  switch (value.kind) {
    case NumericKind::Integer:
      // An integer's denominator is 1, so the numerator is the whole value. Results are plain
      // xsd:integer even when the operands were of a narrower type such as xsd:byte.
      return rdf::Term::typed_literal(value.exact.get_num().get_str(), std::string(kXsd) + "integer");
    case NumericKind::Decimal:
      return rdf::Term::typed_literal(decimal_text(value.exact), std::string(kXsd) + "decimal");
    case NumericKind::Float:
      return rdf::Term::typed_literal(double_text(float(value.approx)), std::string(kXsd) + "float");
    case NumericKind::Double:
      return rdf::Term::typed_literal(double_text(value.approx), std::string(kXsd) + "double");
  }
  return rdf::Term();
}

namespace {
// Callers pass a kind at least as wide as the value's own. Decimal is therefore reached only from
// Integer, whose exact field carries over unchanged.
Numeric promote(const Numeric& v, NumericKind to) {
  if (v.kind == to) return v;
  if (to == NumericKind::Decimal) return Numeric{to, v.exact, 0};
  double d = v.as_double();
  if (to == NumericKind::Float) d = float(d);
  return Numeric{to, mpq_class(0), d};
}
}  // namespace

// Works in the wider of the two kinds, which relies on NumericKind being declared from narrow to
// wide. Dividing two integers gives a decimal, so 1 / 2 is 0.5 and not 0.
std::optional<Numeric> arithmetic(ArithOp op, const Numeric& a, const Numeric& b) {
  NumericKind kind = std::max(a.kind, b.kind);
  if (op == ArithOp::Div && kind == NumericKind::Integer) kind = NumericKind::Decimal;
  Numeric x = promote(a, kind), y = promote(b, kind);
  Numeric r{kind, mpq_class(0), 0};
  if (r.is_exact()) {
    switch (op) {
      case ArithOp::Add: r.exact = x.exact + y.exact; break;
      case ArithOp::Sub: r.exact = x.exact - y.exact; break;
      case ArithOp::Mul: r.exact = x.exact * y.exact; break;
      case ArithOp::Div:
        // GMP raises a fatal error on division by zero, so it becomes none here. Floats and
        // doubles need no such test, as they yield INF or NaN.
        if (y.exact == 0) return std::nullopt;
        r.exact = x.exact / y.exact;
        break;
    }
    return r;
  }
  switch (op) {
    case ArithOp::Add: r.approx = x.approx + y.approx; break;
    case ArithOp::Sub: r.approx = x.approx - y.approx; break;
    case ArithOp::Mul: r.approx = x.approx * y.approx; break;
    case ArithOp::Div: r.approx = x.approx / y.approx; break;
  }
  // The sum was computed in double, so it is rounded back to keep a float result within float
  // precision.
  if (kind == NumericKind::Float) r.approx = float(r.approx);
  return r;
}

// Two exact values compare as rationals, so 9007199254740993 and 9007199254740992 differ although
// they would be equal as doubles. With a float or double on either side both become doubles, and
// NaN has no order.
std::optional<int> compare_numeric(const Numeric& a, const Numeric& b) {
  if (a.is_exact() && b.is_exact()) return cmp(a.exact, b.exact) < 0 ? -1 : cmp(a.exact, b.exact) > 0 ? 1 : 0;
  double x = a.as_double(), y = b.as_double();
  if (std::isnan(x) || std::isnan(y)) return std::nullopt;
  return x < y ? -1 : x > y ? 1 : 0;
}

// Negates both fields, so the kind need not be looked at. A double zero becomes negative zero,
// which double_text writes as "-0".
Numeric negate(const Numeric& a) {
  Numeric r = a;
  r.exact = -a.exact;
  r.approx = -a.approx;
  return r;
}

}  // namespace vezuzo::sparql
