#include "sparql/eval/functions/term_compare.h"

#include <cmath>
#include <string>

#include "base/text.h"
#include "sparql/eval/functions/value_bridge.h"
#include "xsd/white_space.h"

namespace vezuzo::sparql {

namespace {

bool has_xsd_type(const rdf::Term& t, std::string_view local) {
  std::string_view dt = t.datatype_iri();
  return dt.size() == rdf::kXsdNs.size() + local.size() && dt.starts_with(rdf::kXsdNs) &&
         dt.ends_with(local);
}

int sign(int c) { return c < 0 ? -1 : c > 0 ? 1 : 0; }

}  // namespace

rdf::Term xsd_literal(std::string_view lexical, std::string_view local) {
  return rdf::Term::typed_literal(lexical, std::string(rdf::kXsdNs) + std::string(local));
}

rdf::Term boolean_term(bool value) {
  static const rdf::Term yes = xsd_literal("true", "boolean"), no = xsd_literal("false", "boolean");
  return value ? yes : no;
}

bool is_simple_string(const rdf::Term& t) {
  return t.is_literal() && t.datatype_iri() == rdf::kXsdString;
}

std::optional<bool> parse_boolean(const rdf::Term& t) {
  if (!t.is_literal() || !has_xsd_type(t, "boolean")) return std::nullopt;
  std::string_view v = xsd::whitespace_normalized(t.value(), xsd::Datatype::Boolean);
  if (v == "true" || v == "1") return true;
  if (v == "false" || v == "0") return false;
  return std::nullopt;
}

std::optional<bool> effective_boolean_value(const rdf::Term& t) {
  if (!t.is_literal()) return std::nullopt;
  if (has_xsd_type(t, "boolean")) {
    auto b = parse_boolean(t);
    return b ? *b : false;  // an invalid boolean lexical form is false
  }
  if (is_simple_string(t)) return !t.value().empty();
  if (is_numeric_datatype(t.datatype_iri())) {
    auto n = parse_numeric(t);
    if (!n) return false;
    auto c = compare_xsd(*n, xsd::Value::integer(0));
    return c && *c != 0;  // zero and NaN are false
  }
  return std::nullopt;
}

std::optional<bool> values_equal(const rdf::Term& a, const rdf::Term& b) {
  if (!a.is_literal() || !b.is_literal()) return a == b;
  if (a.has_language() || b.has_language()) {
    // Tagged strings are known to differ from every other kind of literal.
    return a.has_language() && b.has_language() && a.value() == b.value() &&
           base::ascii_equal_ignoring_case(a.language(), b.language());
  }
  auto x = literal_value(a), y = literal_value(b);
  if (x && y) {
    if (auto c = compare_xsd(*x, *y)) return *c == 0;
    const bool numbers = xsd::is_numeric(x->datatype()) && xsd::is_numeric(y->datatype());
    if (numbers) return false;  // NaN equals nothing
    // Same type without an order between these two (a date with and one
    // without a timezone too close to tell): no answer.
    if (x->datatype() == y->datatype() && !xsd::is_duration_kind(x->datatype())) return std::nullopt;
  }
  if (a == b) return true;
  if (x && y) return false;  // values of different known types
  return std::nullopt;
}

std::optional<int> compare_values(const rdf::Term& a, const rdf::Term& b) {
  if (!a.is_literal() || !b.is_literal() || a.has_language() || b.has_language()) return std::nullopt;
  auto x = literal_value(a), y = literal_value(b);
  if (!x || !y) return std::nullopt;
  return compare_xsd(*x, *y);
}

int order_terms(const rdf::Term& a, const rdf::Term& b) {
  auto rank = [](const rdf::Term& t) {
    if (t.is_null()) return 0;
    if (t.is_blank()) return 1;
    if (t.is_iri()) return 2;
    return 3;
  };
  int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 0) return 0;
  if (ra < 3) return sign(a.value().compare(b.value()));
  if (auto c = compare_values(a, b); c && *c != 0) return *c;
  // Same value or incomparable: fall back to a fixed order on the text so the
  // sort stays total; simple literals before typed ones.
  bool sa = is_simple_string(a), sb = is_simple_string(b);
  if (sa != sb) return sa ? -1 : 1;
  if (int c = a.value().compare(b.value())) return sign(c);
  if (int c = a.datatype_iri().compare(b.datatype_iri())) return sign(c);
  // Tags differing only in letter case name the same term.
  std::string_view la = a.language(), lb = b.language();
  for (std::size_t i = 0; i < la.size() && i < lb.size(); ++i)
    if (char x = base::ascii_lower(la[i]), y = base::ascii_lower(lb[i]); x != y) return x < y ? -1 : 1;
  return la.size() == lb.size() ? 0 : la.size() < lb.size() ? -1 : 1;
}

}  // namespace vezuzo::sparql
