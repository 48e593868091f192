#pragma once
// xsd:dateTime, xsd:date and xsd:time literals as values: parsed into their
// fields, compared on the time line (a value without a timezone is taken as
// UTC), and the fields SPARQL's YEAR .. TZ functions read. An invalid lexical
// form is not a date (none).

#include <gmpxx.h>

#include <optional>
#include <string>

#include "rdf/term.h"

namespace vezuzo::sparql {

enum class TemporalKind : unsigned char { DateTime, Date, Time };

struct DateTimeValue {
  TemporalKind kind = TemporalKind::DateTime;
  long year = 1970;
  int month = 1, day = 1, hour = 0, minute = 0;
  mpq_class seconds;           // 0 <= seconds < 60 (or 60 exactly at 24:00:00)
  std::optional<int> tz_minutes;  // offset from UTC

  // Seconds since 0001-01-01T00:00:00Z (a time counts from midnight).
  mpq_class instant() const;
};

std::optional<DateTimeValue> parse_datetime(const rdf::Term& literal);
std::optional<int> compare_datetime(const DateTimeValue& a, const DateTimeValue& b);
// The xsd:dayTimeDuration of the timezone ("PT0S", "-PT5H"); none without one.
std::optional<std::string> timezone_duration(const DateTimeValue& v);
// "Z", "+05:30", or "" without a timezone.
std::string timezone_text(const DateTimeValue& v);
// Seconds as an xsd:decimal text ("13.815", "5").
std::string seconds_text(const mpq_class& seconds);
// The current time as an xsd:dateTime literal in UTC.
rdf::Term now_term();

}  // namespace vezuzo::sparql
