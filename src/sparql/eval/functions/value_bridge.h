#pragma once
// Between RDF literals and the XSD layer's typed values: a literal becomes a
// value when its datatype is known and its lexical form valid after the
// datatype's white-space facet (strings and language-tagged strings
// included); a computed value becomes a literal with its canonical text form
// ("2.5", "INF", "PT0S"). A value without a text form
// (a duration whose months and seconds disagree in sign) gives the null Term,
// which callers treat as an error.

#include <optional>

#include "rdf/term.h"
#include "xsd/small_number.h"
#include "xsd/value.h"

namespace vezuzo::sparql {

std::optional<xsd::Value> literal_value(const rdf::Term& term);
// The value of a numeric literal (integer family, decimal, float, double).
std::optional<xsd::Value> parse_numeric(const rdf::Term& term);
bool is_numeric_datatype(std::string_view datatype_iri);
rdf::Term value_term(const xsd::Value& value);
rdf::Term value_term(const xsd::SmallNumber& value);
// The IRI term of a known datatype, made once (null for Datatype::Other).
const rdf::Term& datatype_term(xsd::Datatype datatype);
// -1, 0, 1, or none when the values have no order.
std::optional<int> compare_xsd(const xsd::Value& a, const xsd::Value& b);

}  // namespace vezuzo::sparql
