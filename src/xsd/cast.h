#pragma once
// SPARQL casts (the XPath constructor functions): to xsd:boolean, xsd:double,
// xsd:float, xsd:decimal, xsd:integer and its derived types, xsd:string, and
// the date/time and duration types. A string is read as a lexical form of the
// target type, a stored literal as one of its own, both by parse_value (after
// the type's white-space facet); numbers convert by truncation (to integers)
// or nearest value, decimals keeping at most 18 fractional digits as computed
// values do, save a float or double, whose binary value a decimal holds
// exactly; booleans become 1 or 0 and numbers become false only for zero and
// NaN.
// Errors: a pair the cast table does not allow ("cannot cast xsd:dateTime to
// xsd:integer"), an ill-formed string, NaN or an infinity to an exact type, and
// a value outside a derived integer type's range.

#include <string_view>

#include "base/result.h"
#include "xsd/value.h"

namespace vezuzo::xsd {

base::Result<Value> cast_to(const Value& value, Datatype target);
// A literal as stored. A typed literal cast to xsd:string gives the text form
// of its value ("1.0"^^xsd:decimal becomes "1"), as the public cast suite expects.
base::Result<Value> cast_to(std::string_view lexical, std::string_view source_datatype_iri,
                            std::string_view target_datatype_iri);

}  // namespace vezuzo::xsd
