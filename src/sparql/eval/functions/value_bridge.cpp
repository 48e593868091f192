/*
 * Converts RDF literals to typed XSD values and back, and turns the order of two values into a
 * sign. Reading goes through literal_value, which parse_numeric calls after a datatype check;
 * writing goes through the two value_term overloads, which take their datatype IRIs from the table
 * in datatype_term.
 */
#include "sparql/eval/functions/value_bridge.h"

#include <array>

#include "xsd/compare.h"

namespace vezuzo::sparql {

std::optional<xsd::Value> literal_value(const rdf::Term& term) {
  if (!term.is_literal()) return std::nullopt;
  if (term.has_language())
    return xsd::Value::lang_string(std::string(term.value()), std::string(term.language()));
  xsd::Datatype datatype = xsd::datatype_from_iri(term.datatype_iri());
  // A literal that claims the language-string datatype but carries no tag has no value here;
  // tagged ones returned above.
  if (datatype == xsd::Datatype::Other || datatype == xsd::Datatype::LangString) return std::nullopt;
  auto value = xsd::parse_value(term.value(), datatype);
  if (!value.ok()) return std::nullopt;
  return std::move(*value);
}

std::optional<xsd::Value> parse_numeric(const rdf::Term& term) {
  if (!term.is_literal() || !xsd::is_numeric(xsd::datatype_from_iri(term.datatype_iri())))
    return std::nullopt;
  return literal_value(term);
}

bool is_numeric_datatype(std::string_view iri) { return xsd::is_numeric(xsd::datatype_from_iri(iri)); }

const rdf::Term& datatype_term(xsd::Datatype datatype) {
  // Made once: a computed literal then shares its datatype's term.
  static const auto terms = [] {
    // Indexed by enumerator value, so the size must follow the highest one: an enumerator after
    // DayTimeDuration would be read past the end.
    std::array<rdf::Term, static_cast<std::size_t>(xsd::Datatype::DayTimeDuration) + 1> out;
    for (std::size_t i = 0; i < out.size(); ++i) {
      std::string_view iri = xsd::datatype_iri(static_cast<xsd::Datatype>(i));
      // A datatype without an IRI keeps the null term at its index.
      if (!iri.empty()) out[i] = rdf::Term::iri(iri);
    }
    return out;
  }();
  return terms[static_cast<std::size_t>(datatype)];
}

rdf::Term value_term(const xsd::Value& value) {
  auto text = xsd::canonical_lexical(value);
  if (!text.ok()) return rdf::Term();
  switch (value.datatype()) {
    case xsd::Datatype::String: return rdf::Term::literal(*text);
    case xsd::Datatype::LangString: return rdf::Term::lang_literal(*text, value.as_string().language);
    default: return rdf::Term::typed_literal(*text, datatype_term(value.datatype()));
  }
}

rdf::Term value_term(const xsd::SmallNumber& value) {
  return rdf::Term::typed_literal(value.text(), datatype_term(value.datatype()));
}

std::optional<int> compare_xsd(const xsd::Value& a, const xsd::Value& b) {
  switch (xsd::compare_values(a, b)) {
    case xsd::ValueOrdering::Less: return -1;
    case xsd::ValueOrdering::Equal: return 0;
    case xsd::ValueOrdering::Greater: return 1;
    case xsd::ValueOrdering::Incomparable: break;
  }
  // Incomparable is none rather than 0, so callers must test for it before they read the sign.
  return std::nullopt;
}

}  // namespace vezuzo::sparql
