#pragma once
// Literal values as both validation paths see them, on RDF terms: the order
// of two literals for ranges and property-pair tests, exact and double
// readings of numeric literals, well-formedness for sh:datatype and the text
// that length and pattern tests read. Thin term-level forms of the rules in
// xsd/literal_rules.h, which read values after XSD white space; none of them
// fails (an unreadable literal gives nothing, Incomparable or false).

#include <optional>
#include <string_view>

#include "rdf/term.h"
#include "xsd/decimal.h"
#include "xsd/value_ordering.h"

namespace vezuzo::checks {

using xsd::ValueOrdering;

// Incomparable unless both terms are literals; otherwise xsd:string bytes, or
// the values of two well-formed literals that order together: numbers,
// booleans, dates/times/dateTimes of one kind, durations. An ill-typed
// literal (literal_is_well_formed false) orders against nothing.
ValueOrdering compare_literal_values(const rdf::Term& a, const rdf::Term& b);

// xsd:decimal or integer-family literals, exponent allowed.
std::optional<xsd::Decimal> parse_numeric_literal(const rdf::Term& literal);
// Any numeric datatype, by the xsd:double grammar.
std::optional<double> literal_as_double(const rdf::Term& literal);
// False for non-literals; strings, language strings and unknown datatypes
// are always well formed.
bool literal_is_well_formed(const rdf::Term& literal);

bool is_integer_datatype(std::string_view iri);

// An IRI's text or a literal's lexical form; nothing for a blank node. The
// view points into the term.
std::optional<std::string_view> value_text_of_term(const rdf::Term& term);

}  // namespace vezuzo::checks
