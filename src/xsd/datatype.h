#pragma once
// The datatypes this layer knows, recognised from their full IRI texts, with
// their families (numeric, integer-derived, date/time, duration); their
// white-space facet is in white_space.h. Recognition is exact and byte-wise:
// a differently cased or abbreviated IRI is Datatype::Other. Nothing here
// fails.

#include <cstdint>
#include <string_view>

#include "rdf/vocabulary.h"

namespace vezuzo::xsd {

enum class Datatype : std::uint8_t {
  Other,
  String,
  LangString,
  Boolean,
  Decimal,
  Integer,
  Long,
  Int,
  Short,
  Byte,
  UnsignedLong,
  UnsignedInt,
  UnsignedShort,
  UnsignedByte,
  NonNegativeInteger,
  NonPositiveInteger,
  NegativeInteger,
  PositiveInteger,
  Float,
  Double,
  DateTime,
  DateTimeStamp,
  Date,
  Time,
  GYear,
  GYearMonth,
  GMonth,
  GMonthDay,
  GDay,
  Duration,
  YearMonthDuration,
  DayTimeDuration,
};

Datatype datatype_from_iri(std::string_view iri);
// The full IRI text; empty for Datatype::Other.
std::string_view datatype_iri(Datatype datatype);
// "xsd:integer", "rdf:langString": the short name used in error texts.
std::string_view datatype_name(Datatype datatype);

// xsd:integer and the twelve types derived from it.
bool is_integer_family(Datatype datatype);
// The integer family plus xsd:decimal, xsd:float and xsd:double.
bool is_numeric(Datatype datatype);
bool is_date_time_kind(Datatype datatype);
bool is_duration_kind(Datatype datatype);

// IRI-text forms of the two family tests (the sixteen numeric local names).
bool is_numeric_datatype(std::string_view iri);
bool is_integer_datatype(std::string_view iri);

}  // namespace vezuzo::xsd
