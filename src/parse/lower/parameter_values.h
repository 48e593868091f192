#pragma once
// Parameters read by their XSD value: a literal of the datatype the parameter
// takes, after that datatype's whitespace rule (" 2 "^^xsd:integer is 2,
// " true "^^xsd:boolean is true), or a simple literal read by its text as the
// lowering always has ("1", "true"). Every road reads parameters through
// these, so none reads a value another refuses. Nothing fails: a value that
// does not read is none, and the parameter syntax check reports it.

#include <cstdint>
#include <optional>

#include "rdf/term.h"
#include "xsd/decimal.h"
#include "xsd/integer.h"

namespace vezuzo::parse::lower {

// xsd:integer or a type derived from it whose range holds the value, or a
// simple literal of an optional "+" and digits; exact, of any size; none when
// negative.
std::optional<xsd::Integer> non_negative_integer_value(const rdf::Term& value);
// The same as a count or length: past 64 bits the largest count, a bound no
// graph reaches, so xsd:integer's unbounded values are never refused.
std::optional<std::uint64_t> count_value(const rdf::Term& value);

// xsd:boolean by its value ("true" and "1" are true, "false" and "0" false),
// or the simple literals "true" and "false".
std::optional<bool> boolean_value(const rdf::Term& value);
// sh:uniqueLang alone is on only for the lexical form true: the W3C suite
// has "1"^^xsd:boolean leave it off, and the suites decide.
bool unique_lang_value(const rdf::Term& value);

// sh:order of a rule or a function parameter: a literal of any numeric
// datatype by its exact value (1e0 is 1), or a simple literal of decimal
// form; none for NaN, the infinities and every other term.
std::optional<xsd::Decimal> order_value(const rdf::Term& value);

}  // namespace vezuzo::parse::lower
