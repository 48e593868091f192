// XPath casts as SPARQL allows them between strings, numbers, booleans and
// dateTimes. A cast of an invalid value, or between types with no cast, is an
// error (none).

#include <cmath>

#include "sparql/eval/builtins.h"
#include "sparql/eval/datetime.h"
#include "sparql/eval/numeric.h"
#include "sparql/eval/term_compare.h"

namespace vezuzo::sparql {

namespace {

// An IRI outside the XSD namespace gives an empty view, which matches none of the type names
// compared later.
std::string_view local_name(std::string_view iri) {
  return iri.starts_with(kXsdNamespace) ? iri.substr(kXsdNamespace.size()) : std::string_view();
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

bool is_cast_datatype(std::string_view iri) {
  std::string_view l = local_name(iri);
  return l == "string" || l == "boolean" || l == "integer" || l == "decimal" || l == "float" ||
         l == "double" || l == "dateTime";
}

// Expects an IRI that is_cast_datatype accepts: the target is matched by name step by step, and
// whatever is left at the end is handled as double.
std::optional<rdf::Term> cast_to(std::string_view iri, const rdf::Term& v) {
  std::string_view target = local_name(iri);
  if (v.is_blank() || v.has_language()) return std::nullopt;
  if (target == "string") {
    // Typed values cast through their canonical form ("0.0"^^xsd:decimal gives "0").
    if (auto n = parse_numeric(v)) return rdf::Term::literal(numeric_term(*n).value());
    if (auto b = parse_boolean(v)) return rdf::Term::literal(*b ? "true" : "false");
    // IRIs reach this line too and keep their text, which is why the IRI check comes only after
    // the string branch.
    return rdf::Term::literal(v.value());
  }
  if (v.is_iri()) return std::nullopt;
  const bool from_string = is_simple_string(v);
  auto number = parse_numeric(v);
  auto boolean = parse_boolean(v);
  if (!from_string && !number && !boolean && !parse_datetime(v)) return std::nullopt;

  if (target == "boolean") {
    if (boolean) return boolean_term(*boolean);
    if (from_string) {
      auto b = parse_boolean(xsd_literal(trim(v.value()), "boolean"));
      if (!b) return std::nullopt;
      return boolean_term(*b);
    }
    if (number) {
      if (number->is_exact()) return boolean_term(number->exact != 0);
      // Zero and NaN become false, every other approximate value true.
      return boolean_term(!(number->approx == 0 || std::isnan(number->approx)));
    }
    return std::nullopt;
  }
  if (target == "dateTime") {
    if (!from_string && !parse_datetime(v)) return std::nullopt;
    // Parsing again under the new datatype sorts out the sources let through above: a
    // dateTimeStamp passes, while a date such as 2024-05-01 fails for want of its T part.
    rdf::Term candidate = xsd_literal(trim(v.value()), "dateTime");
    if (!parse_datetime(candidate)) return std::nullopt;
    return candidate;
  }
  // Numeric targets.
  std::optional<Numeric> source;
  if (from_string) {
    std::string text = trim(v.value());
    NumericKind kind = target == "integer"   ? NumericKind::Integer
                       : target == "decimal" ? NumericKind::Decimal
                       : target == "float"   ? NumericKind::Float
                                             : NumericKind::Double;
    // A string has to be valid text for the target type itself, so the conversions below mostly
    // serve sources that were already numbers.
    source = parse_numeric(xsd_literal(text, target));
    if (!source) return std::nullopt;
    source->kind = kind;
  } else if (number) {
    source = number;
  } else if (boolean) {
    source = Numeric::integer(*boolean ? 1 : 0);
  } else {
    return std::nullopt;
  }
  Numeric out = *source;
  if (target == "integer" || target == "decimal") {
    if (!source->is_exact()) {
      // Infinities and NaN have no rational value, so they must be turned away before the
      // mpq_class is built.
      if (!std::isfinite(source->approx)) return std::nullopt;
      // Takes over the exact binary value of the double: 0.1 becomes
      // 3602879701896397/36028797018963968, not 1/10.
      out.exact = mpq_class(source->approx);
    }
    if (target == "integer") {
      mpz_class truncated;
      // Division rounds toward zero, so -7/2 gives -3 where a floor would give -4.
      mpz_tdiv_q(truncated.get_mpz_t(), out.exact.get_num_mpz_t(), out.exact.get_den_mpz_t());
      out.exact = mpq_class(truncated);
      out.kind = NumericKind::Integer;
    } else {
      out.kind = NumericKind::Decimal;
    }
  } else {
    out.approx = source->as_double();
    out.kind = target == "float" ? NumericKind::Float : NumericKind::Double;
    // Going through float rounds to single precision: 16777217 becomes 16777216.
    if (out.kind == NumericKind::Float) out.approx = float(out.approx);
  }
  return numeric_term(out);
}

}  // namespace vezuzo::sparql
