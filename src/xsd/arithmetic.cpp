/*
 * Arithmetic and rounding on XSD numeric values, with type promotion as in SPARQL and XPath.
 * Binary operations go through apply, which ranks both operands, computes in the higher rank and
 * wraps the result; one-operand functions go through unary with a rule for each kind of number.
 * Integers and decimals are computed exactly, and results that exceed the digit bound are errors,
 * not wrapped or cut off. Float and double follow floating-point rules instead, so overflow and
 * division by zero give infinities or NaN. Non-numeric operands return an error naming their
 * datatype.
 */
#include "xsd/arithmetic.h"

#include <cmath>

#include "xsd/compare.h"
#include "xsd/small_number.h"

namespace vezuzo::xsd {
namespace {

// The order of the enumerators matters: apply takes the larger of two ranks as the type to compute
// in.
enum class Rank { Integer, Decimal, Float, Double };
enum class Op { Add, Subtract, Multiply, Divide };

std::optional<Rank> rank_of(Datatype d) {
  if (is_integer_family(d)) return Rank::Integer;
  if (d == Datatype::Decimal) return Rank::Decimal;
  if (d == Datatype::Float) return Rank::Float;
  if (d == Datatype::Double) return Rank::Double;
  return std::nullopt;
}

base::Error not_numeric(const Value& v) {
  return base::fail("non-numeric operand of type " + std::string(datatype_name(v.datatype())));
}

// Every integer result passes through here, which keeps computed integers within the same digit
// bound as decimals.
base::Result<Value> integer_result(Integer value) {
  if (static_cast<std::int64_t>(value.digit_count()) > Decimal::kMaxDigits) {
    return base::fail("integer overflow");
  }
  return Value::integer(std::move(value));
}

// Digits before the point (zero or negative for values below one).
std::int64_t leading_position(const Decimal& d) {
  // 123.45 is coefficient 12345 with scale 2 and gives 3; 0.001 is coefficient 1 with scale 3 and
  // gives -2. The result means nothing for zero, so callers test for that first.
  return static_cast<std::int64_t>(d.coefficient().digit_count()) - d.scale();
}

// Operands may be read from literals longer than the size bound; only the
// rounded result has to fit it. So decimal operations are exact, then
// rounded, then checked.
base::Result<Value> rounded_decimal_result(const Decimal& exact) {
  Decimal rounded = exact.rounded_to_scale(kDecimalFractionDigits);
  if (!rounded.is_zero() && leading_position(rounded) > Decimal::kMaxDigits) {
    return base::fail("decimal overflow");
  }
  return Value::decimal(std::move(rounded));
}

base::Result<Value> decimal_product(const Decimal& x, const Decimal& y) {
  // Zero has no leading position to estimate from, so it is settled before the size test.
  if (x.is_zero() || y.is_zero()) return Value::decimal(Decimal());
  // The product has at least this many digits before the point.
  if (leading_position(x) + leading_position(y) - 1 > Decimal::kMaxDigits) {
    // Refusing here avoids multiplying huge coefficients. 10 * 10 has 2 + 2 - 1 = 3 digits and 99
    // * 99 has 4, so the estimate never refuses a product that would fit; the final check catches
    // the rest.
    return base::fail("decimal overflow");
  }
  // Scales read from text stay within half the 32-bit range, so the sum fits.
  std::int64_t scale = static_cast<std::int64_t>(x.scale()) + y.scale();
  return rounded_decimal_result(
      Decimal::from_parts(x.coefficient() * y.coefficient(), static_cast<std::int32_t>(scale)));
}

// The common case, both coefficients within 64 bits, in 128-bit integers:
// the same steps as below without allocating.
std::optional<Decimal> small_quotient(const Decimal& x, const Decimal& y) {
  // An empty result is not an error. It tells decimal_quotient to take the general route.
  if (!x.coefficient().is_small() || !y.coefficient().is_small()) return std::nullopt;
  auto q = wide_quotient(x.coefficient().small_value(), x.scale(), y.coefficient().small_value(),
                         y.scale());
  if (!q) return std::nullopt;
  if (q->first == 0) return Decimal();
  return Decimal::from_parts(Integer::from_int128(q->first), q->second);
}

base::Result<Value> decimal_quotient(const Decimal& x, const Decimal& y) {
  if (y.is_zero()) return base::fail("division by zero");
  if (x.is_zero()) return Value::decimal(Decimal());
  if (auto quick = small_quotient(x, y)) return Value::decimal(std::move(*quick));
  // The quotient has either this difference or one more digits before the point, so only hopeless
  // cases stop here, before the operands are scaled up. Borderline ones are decided after
  // rounding.
  if (leading_position(x) - leading_position(y) > Decimal::kMaxDigits + 1) {
    return base::fail("decimal overflow");
  }
  // Truncated to one digit past the kept ones, plus a sticky digit when the
  // division left a remainder, so the half-even rounding sees true ties only.
  std::int64_t shift = kDecimalFractionDigits + 1 + static_cast<std::int64_t>(y.scale()) - x.scale();
  Integer numerator = x.coefficient();
  Integer denominator = y.coefficient();
  // The shift gives the integer quotient a scale of kDecimalFractionDigits + 1. For 1.5 / 0.25,
  // with F kept digits, it is F + 1 + 2 - 1, and 15 * 10^(F+2) / 25 = 6 * 10^(F+1), which is 6. A
  // negative shift enlarges the denominator instead, since powers of ten must not be negative.
  if (shift >= 0) {
    numerator = numerator.times_power_of_ten(static_cast<std::uint32_t>(shift));
  } else {
    denominator = denominator.times_power_of_ten(static_cast<std::uint32_t>(-shift));
  }
  Integer quotient, remainder;
  Integer::divide(numerator, denominator, quotient, remainder);
  std::int32_t scale = kDecimalFractionDigits + 1;
  if (!remainder.is_zero()) {
    // The sign comes from the operands because a truncated quotient may be 0 and have none. The
    // extra digit points away from zero: a final 5 with a remainder becomes 51, or -51 when
    // negative, so it rounds as more than half.
    bool negative = (numerator.sign() < 0) != (denominator.sign() < 0);
    quotient = quotient.times_power_of_ten(1) + Integer(negative ? -1 : 1);
    ++scale;
  }
  return rounded_decimal_result(Decimal::from_parts(std::move(quotient), scale));
}

template <class T>
T apply_floating(Op op, T x, T y) {
  switch (op) {
    case Op::Add:
      return x + y;
    case Op::Subtract:
      return x - y;
    case Op::Multiply:
      return x * y;
    case Op::Divide:
      return x / y;
  }
  return x;
}

base::Result<Value> apply(Op op, const Value& a, const Value& b) {
  auto ra = rank_of(a.datatype());
  // The left operand is checked first, so it is the one reported when neither is numeric.
  if (!ra) return not_numeric(a);
  auto rb = rank_of(b.datatype());
  if (!rb) return not_numeric(b);
  Rank rank = std::max(*ra, *rb);
  // Dividing two integers gives a decimal: 7 / 2 is 3.5, and 6 / 3 is the decimal 2. The Integer
  // case below therefore never sees Divide, and its default branch is multiplication.
  if (rank == Rank::Integer && op == Op::Divide) rank = Rank::Decimal;
  switch (rank) {
    case Rank::Integer: {
      const Integer& x = a.as_integer();
      const Integer& y = b.as_integer();
      switch (op) {
        case Op::Add:
          return integer_result(x + y);
        case Op::Subtract:
          return integer_result(x - y);
        default:
          // For nonzero operands of n and m digits the product has at least n + m - 1 digits, so a
          // product certain to be too long is refused before it is computed.
          if (x.digit_count() + y.digit_count() > static_cast<std::size_t>(Decimal::kMaxDigits) + 1) {
            return base::fail("integer overflow");
          }
          return integer_result(x * y);
      }
    }
    case Rank::Decimal: {
      Decimal x = exact_number(a);
      Decimal y = exact_number(b);
      switch (op) {
        case Op::Add:
          return rounded_decimal_result(Decimal::add_exact(x, y));
        case Op::Subtract:
          return rounded_decimal_result(Decimal::add_exact(x, y.negated()));
        case Op::Multiply:
          return decimal_product(x, y);
        case Op::Divide:
          return decimal_quotient(x, y);
      }
      break;
    }
    case Rank::Float:
      return Value::float_value(apply_floating(op, numeric_as_float(a), numeric_as_float(b)));
    case Rank::Double:
      return Value::double_value(apply_floating(op, numeric_as_double(a), numeric_as_double(b)));
  }
  return base::fail("unsupported arithmetic");
}

// Applies one rounding rule per numeric type.
template <class IntegerRule, class DecimalRule, class FloatRule>
base::Result<Value> unary(const Value& a, IntegerRule on_integer, DecimalRule on_decimal,
                          FloatRule on_floating) {
  // The operand's type decides the result's type. Integers go through the size check even when the
  // rule returns them unchanged, so an operand longer than the bound fails here too.
  auto rank = rank_of(a.datatype());
  if (!rank) return not_numeric(a);
  switch (*rank) {
    case Rank::Integer:
      return integer_result(on_integer(a.as_integer()));
    case Rank::Decimal:
      // A literal read from data may carry more fractional digits than a
      // computed decimal keeps.
      return Value::decimal(on_decimal(a.as_decimal()).rounded_to_scale(kDecimalFractionDigits));
    case Rank::Float:
      // Widening to double is exact, so one rule serves both types. Negating a float or rounding
      // it to a whole number yields a value that float can hold, so narrowing loses nothing.
      return Value::float_value(static_cast<float>(on_floating(static_cast<double>(a.as_float()))));
    case Rank::Double:
      return Value::double_value(on_floating(a.as_double()));
  }
  return not_numeric(a);
}

Integer same(const Integer& x) { return x; }

}  // namespace

base::Result<Value> add(const Value& a, const Value& b) { return apply(Op::Add, a, b); }
base::Result<Value> subtract(const Value& a, const Value& b) { return apply(Op::Subtract, a, b); }
base::Result<Value> multiply(const Value& a, const Value& b) { return apply(Op::Multiply, a, b); }
base::Result<Value> divide(const Value& a, const Value& b) { return apply(Op::Divide, a, b); }

base::Result<Value> negate(const Value& a) {
  return unary(
      a, [](const Integer& x) { return x.negated(); }, [](const Decimal& x) { return x.negated(); },
      [](double x) { return -x; });
}

// Not a plain pass-through: non-numeric operands fail, and decimals are rounded to the kept
// fraction digits.
base::Result<Value> unary_plus(const Value& a) {
  return unary(a, same, [](const Decimal& x) { return x; }, [](double x) { return x; });
}

base::Result<Value> absolute(const Value& a) {
  return unary(
      a, [](const Integer& x) { return x.abs(); }, [](const Decimal& x) { return x.abs(); },
      [](double x) { return std::fabs(x); });
}

// Integers are already whole and pass unchanged. For floating values std::ceil keeps the sign of
// zero, so -0.5 gives -0.0.
base::Result<Value> ceiling(const Value& a) {
  return unary(
      a, same, [](const Decimal& x) { return Decimal(x.ceiling()); },
      [](double x) { return std::ceil(x); });
}

base::Result<Value> floor(const Value& a) {
  return unary(
      a, same, [](const Decimal& x) { return Decimal(x.floor()); },
      [](double x) { return std::floor(x); });
}

base::Result<Value> round(const Value& a) {
  return unary(
      a, same, [](const Decimal& x) { return Decimal(x.rounded_half_up()); },
      [](double x) {
        // Halves go towards positive infinity; NaN, infinities and zeros stay.
        // x - floor(x) is exact, unlike x + 0.5.
        if (!std::isfinite(x) || x == 0) return x;
        // For -2.5 the floor is -3 and the difference 0.5, which gives -2; 2.5 gives 3. For
        // 0.49999999999999994 the result is 0, while adding 0.5 first would round up to 1.
        double r = std::floor(x);
        if (x - r >= 0.5) r += 1;
        // A negative input that rounds to zero keeps its sign: -0.3 has floor -1, moves up to 0
        // and is returned as -0.0.
        return r == 0 && std::signbit(x) ? -0.0 : r;
      });
}

}  // namespace vezuzo::xsd
