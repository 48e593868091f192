#pragma once
// The literal rules the validators share, on lexical forms and datatype IRIs
// (a simple literal passes xsd:string, a language-tagged one rdf:langString):
// ordering of two literals for range and property-pair tests, exact and double
// readings of numeric literals, and well-formedness for sh:datatype. One rule
// decides well-formedness for sh:datatype and for ordering: an ill-typed
// literal has no value and orders against nothing. Every reading is taken
// after the datatype's white-space facet (white_space.h), as parse_value's.
// None of them fails: an unreadable literal gives nothing, Incomparable or
// false.

#include <optional>
#include <string_view>

#include "xsd/datatype.h"
#include "xsd/decimal.h"
#include "xsd/value.h"
#include "xsd/value_ordering.h"

namespace vezuzo::xsd {

// Two xsd:strings order by bytes. Otherwise both literals must be well formed
// (literal_is_well_formed) and ordered together: two numbers (as the SPARQL
// operators order them: integers and decimals exactly, a float at single
// precision, promoted to double against a double), two booleans (false
// first), two dates, two times or two dateTimes (dateTimeStamp counts as
// dateTime), two durations of any kinds. Anything else is Incomparable,
// language-tagged strings included.
ValueOrdering compare_literal_values(std::string_view lexical_a, std::string_view datatype_a,
                                     std::string_view lexical_b, std::string_view datatype_b);
// The same for callers that have recognised the datatypes already.
ValueOrdering compare_literal_values(std::string_view lexical_a, Datatype datatype_a,
                                     std::string_view lexical_b, Datatype datatype_b);

// xsd:decimal or an integer-family literal read as an exact decimal that may
// carry an exponent (1e3 is 1000). A lenient reading: the comparison above
// does not use it.
std::optional<Decimal> parse_numeric_literal(std::string_view lexical, std::string_view datatype_iri);

// Any of the sixteen numeric datatypes read by the xsd:double grammar (INF,
// -INF, +INF and NaN are the only words).
std::optional<double> literal_as_double(std::string_view lexical, std::string_view datatype_iri);

// The value of a literal whose datatype has values here (not xsd:string,
// rdf:langString or an unknown datatype), read by the rule below; nothing
// when the lexical form is ill-formed.
std::optional<Value> well_formed_value(std::string_view lexical, Datatype datatype);

// Whether the lexical form is valid for the datatype; strings,
// rdf:langString and unknown datatypes are always well formed.
bool literal_is_well_formed(std::string_view lexical, std::string_view datatype_iri);
bool literal_is_well_formed(std::string_view lexical, Datatype datatype);

}  // namespace vezuzo::xsd
