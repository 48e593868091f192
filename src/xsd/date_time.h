#pragma once
// DateTime: a value of one of the seven XSD date/time types (dateTime and
// dateTimeStamp, date, time, gYear, gYearMonth, gMonth, gMonthDay, gDay); the
// fields a type lacks are zero. Parsing follows the XSD 1.1 lexical rules (year
// 0000 allowed, 24:00:00 read as the start of the next day, days checked
// against the month); years are limited to 18 digits. Comparison places values
// on the XSD time line; a value with a time zone and one without are ordered
// only when every zone within +/-14:00 gives the same answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xsd/datatype.h"
#include "xsd/decimal.h"
#include "xsd/value_ordering.h"

namespace vezuzo::xsd {

struct DateTime {
  Datatype kind = Datatype::DateTime;
  std::int64_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  Decimal fraction;  // fractional seconds, 0 <= fraction < 1
  std::optional<std::int16_t> timezone_minutes;

  bool has_year() const;
  bool has_month() const;
  bool has_day() const;
  bool has_time() const { return kind == Datatype::DateTime || kind == Datatype::DateTimeStamp || kind == Datatype::Time; }
  // The seconds with their fraction.
  Decimal seconds() const;
};

// Nothing when the text is not in the lexical space of `kind`.
std::optional<DateTime> parse_date_time(std::string_view text, Datatype kind);
std::string date_time_to_string(const DateTime& value);
// Values of different kinds are Incomparable, except dateTime with dateTimeStamp.
ValueOrdering compare_date_times(const DateTime& a, const DateTime& b);

int days_in_month(std::int64_t year, int month);

}  // namespace vezuzo::xsd
