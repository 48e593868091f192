#pragma once
// The literal rules the validators share, on lexical forms and datatype IRIs
// (a simple literal passes xsd:string, a language-tagged one rdf:langString):
// ordering of two literals for range and property-pair tests, exact and double
// readings of numeric literals, and well-formedness for sh:datatype. None of
// them fails: an unreadable literal gives nothing, Incomparable or false.

#include <optional>
#include <string_view>

#include "xsd/datatype.h"
#include "xsd/decimal.h"
#include "xsd/value_ordering.h"

namespace vezuzo::xsd {

// First applicable rule: both have exact values (decimal or integer family);
// both have double values (any numeric datatype); both are xsd:string (bytes);
// both are dates, both times or both dateTimes (dateTimeStamp counts as
// dateTime); both are durations of any kind. Anything else is Incomparable,
// booleans and language-tagged strings included.
ValueOrdering compare_literal_values(std::string_view lexical_a, std::string_view datatype_a,
                                     std::string_view lexical_b, std::string_view datatype_b);
// The same for callers that have recognised the datatypes already.
ValueOrdering compare_literal_values(std::string_view lexical_a, Datatype datatype_a,
                                     std::string_view lexical_b, Datatype datatype_b);

// xsd:decimal or an integer-family literal, trimmed of Unicode white space,
// read as an exact decimal that may carry an exponent (1e3 is 1000).
std::optional<Decimal> parse_numeric_literal(std::string_view lexical, std::string_view datatype_iri);

// Any of the sixteen numeric datatypes, untrimmed, read by the xsd:double
// grammar (INF, -INF, +INF and NaN are the only words).
std::optional<double> literal_as_double(std::string_view lexical, std::string_view datatype_iri);

// Whether the lexical form is valid for the datatype: integers and decimals
// after trimming Unicode white space, every other known type untrimmed;
// strings, rdf:langString and unknown datatypes are always well formed.
bool literal_is_well_formed(std::string_view lexical, std::string_view datatype_iri);
bool literal_is_well_formed(std::string_view lexical, Datatype datatype);

}  // namespace vezuzo::xsd
