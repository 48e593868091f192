/*
 * Unpacks RDF terms into lexical form and datatype IRI and hands both to the xsd rules, after
 * turning away terms that are not literals.
 */
#include "engine/checks/literal_values.h"

#include "xsd/datatype.h"
#include "xsd/literal_rules.h"

namespace vezuzo::checks {

ValueOrdering compare_literal_values(const rdf::Term& a, const rdf::Term& b) {
  if (!a.is_literal() || !b.is_literal()) return ValueOrdering::Incomparable;
  // This comparison takes resolved datatypes, so both IRIs are mapped first; the other literal
  // functions here pass the IRI on as it stands.
  return xsd::compare_literal_values(a.value(), xsd::datatype_from_iri(a.datatype_iri()), b.value(),
                                     xsd::datatype_from_iri(b.datatype_iri()));
}

std::optional<xsd::Decimal> parse_numeric_literal(const rdf::Term& literal) {
  if (!literal.is_literal()) return std::nullopt;
  return xsd::parse_numeric_literal(literal.value(), literal.datatype_iri());
}

std::optional<double> literal_as_double(const rdf::Term& literal) {
  if (!literal.is_literal()) return std::nullopt;
  return xsd::literal_as_double(literal.value(), literal.datatype_iri());
}

bool literal_is_well_formed(const rdf::Term& literal) {
  return literal.is_literal() && xsd::literal_is_well_formed(literal.value(), literal.datatype_iri());
}

bool is_integer_datatype(std::string_view iri) { return xsd::is_integer_datatype(iri); }

std::optional<std::string_view> value_text_of_term(const rdf::Term& term) {
  // A null term has no text either, so it is turned away along with blank nodes before value() is
  // read.
  if (term.is_null() || term.is_blank()) return std::nullopt;
  return term.value();
}

}  // namespace vezuzo::checks
