#pragma once
// Duration: an XSD duration as a signed month count and a signed decimal second
// count of the same sign, tagged with its type (duration, yearMonthDuration,
// dayTimeDuration). Parsing enforces each type's lexical space; month counts
// must fit in 64 bits. Comparison is the XSD partial order: both durations are
// added to four reference dates and ordered only when all four agree, so P1M
// against P30D is Incomparable.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "xsd/datatype.h"
#include "xsd/decimal.h"
#include "xsd/value_ordering.h"

namespace vezuzo::xsd {

struct Duration {
  Datatype kind = Datatype::Duration;
  std::int64_t months = 0;
  Decimal seconds;
};

std::optional<Duration> parse_duration(std::string_view text, Datatype kind);
// Nothing when months and seconds have opposite signs (no text form exists).
std::optional<std::string> duration_to_string(const Duration& value);
ValueOrdering compare_durations(const Duration& a, const Duration& b);

}  // namespace vezuzo::xsd
