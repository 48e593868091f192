/*
 * Parses, prints and orders the date and time types, which share one DateTime structure whose kind
 * tells which fields count. Parsing moves a Cursor once through the text, reads the fields of the
 * kind, checks the day against the month, then takes an optional zone that must end the text.
 * Ordering places each value on a time line as whole seconds, filling absent fields with fixed
 * ones, and uses the fraction only to break ties. The kind must be set before the field tests are
 * used, because they look at nothing else.
 */
#include "xsd/date_time.h"

#include <charconv>

namespace vezuzo::xsd {
namespace {

bool is_leap(std::int64_t year) {
  // Proleptic Gregorian with year 0 = 1 BCE, as in XSD 1.1.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Division in C++ cuts towards zero, but the leap day count needs rounding down for years before
// 1: floor_div(-1, 4) is -1, where -1 / 4 is 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Reads forward over a text it does not own, which must outlive it. A failed take or digits leaves
// the position unchanged.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool done() const { return pos_ == text_.size(); }
  bool take(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  // Exactly n digits.
  std::optional<int> digits(int n) {
    // Checked up front, so the loop below never reads past the end.
    if (pos_ + static_cast<std::size_t>(n) > text_.size()) return std::nullopt;
    int v = 0;
    for (int i = 0; i < n; ++i) {
      char c = text_[pos_ + static_cast<std::size_t>(i)];
      if (c < '0' || c > '9') return std::nullopt;
      v = v * 10 + (c - '0');
    }
    pos_ += static_cast<std::size_t>(n);
    return v;
  }
  // The run may be empty, so callers check its length themselves.
  std::string_view digit_run() {
    std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return text_.substr(start, pos_ - start);
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// -? (yyyy | [1-9] d{4,}); at most 18 digits.
bool read_year(Cursor& c, std::int64_t& year) {
  bool negative = c.take('-');
  std::string_view digits = c.digit_run();
  // Eighteen digits always fit in 64 bits, so the sum below cannot overflow.
  if (digits.size() < 4 || digits.size() > 18) return false;
  // Zeros may pad a year only up to four digits: 0024 is accepted, 02024 is not.
  if (digits.size() > 4 && digits[0] == '0') return false;
  std::int64_t v = 0;
  for (char d : digits) v = v * 10 + (d - '0');
  if (negative && v == 0) return false;  // -0000 is not a year
  year = negative ? -v : v;
  return true;
}

bool read_month(Cursor& c, std::uint8_t& month) {
  auto m = c.digits(2);
  if (!m || *m < 1 || *m > 12) return false;
  month = static_cast<std::uint8_t>(*m);
  return true;
}

// Only the general limit of 31 is tested here, because the month's real length may depend on the
// year; parse_date_time checks that afterwards.
bool read_day(Cursor& c, std::uint8_t& day) {
  auto d = c.digits(2);
  if (!d || *d < 1 || *d > 31) return false;
  day = static_cast<std::uint8_t>(*d);
  return true;
}

// hh:mm:ss(.s+)?; 24:00:00 is allowed and reported through end_of_day.
bool read_time(Cursor& c, DateTime& v, bool& end_of_day) {
  auto h = c.digits(2);
  if (!h || !c.take(':')) return false;
  auto m = c.digits(2);
  if (!m || !c.take(':')) return false;
  auto s = c.digits(2);
  if (!s) return false;
  if (c.take('.')) {
    std::string_view fraction = c.digit_run();
    // A point must be followed by at least one digit.
    if (fraction.empty()) return false;
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    // Trailing zeros are gone by now, so .250 arrives as 25 with scale 2, and .000 arrives empty
    // and gives zero. Up to 18 digits fit in the 64-bit sum.
    if (fraction.size() <= 18) {
      // The common case stays off the heap.
      std::int64_t digits = 0;
      for (char d : fraction) digits = digits * 10 + (d - '0');
      v.fraction = Decimal::from_parts(Integer(digits), static_cast<std::int32_t>(fraction.size()));
    } else {
      std::string text = "0.";
      text += fraction;
      auto parsed = Decimal::parse(text);
      if (!parsed) return false;
      v.fraction = *parsed;
    }
  }
  // Second 60 is refused, so leap seconds cannot be written.
  if (*m > 59 || *s > 59) return false;
  end_of_day = false;
  if (*h == 24) {
    // Hour 24 is valid only as the exact end of the day; 24:00:00.000 passes because its fraction
    // is zero.
    if (*m != 0 || *s != 0 || !v.fraction.is_zero()) return false;
    // The hour becomes 0 and the step to the next day is left to the caller, as the date has not
    // been checked against its month yet.
    end_of_day = true;
    v.hour = 0;
  } else if (*h > 23) {
    return false;
  } else {
    v.hour = static_cast<std::uint8_t>(*h);
  }
  v.minute = static_cast<std::uint8_t>(*m);
  v.second = static_cast<std::uint8_t>(*s);
  return true;
}

// (Z | [+-]hh:mm)? up to +/-14:00, then the end of the text.
bool read_timezone(Cursor& c, DateTime& v) {
  // No zone is valid and leaves timezone_minutes unset, which is not the same as an offset of 0.
  if (c.done()) return true;
  if (c.take('Z')) {
    v.timezone_minutes = 0;
    // Anything after the zone makes the whole text invalid.
    return c.done();
  }
  int sign = 0;
  if (c.take('+')) {
    sign = 1;
  } else if (c.take('-')) {
    sign = -1;
  } else {
    return false;
  }
  auto h = c.digits(2);
  if (!h || !c.take(':')) return false;
  auto m = c.digits(2);
  if (!m || *m > 59 || *h > 14 || (*h == 14 && *m != 0)) return false;
  // The sign covers hours and minutes together: -05:30 gives -(5 * 60 + 30) = -330.
  v.timezone_minutes = static_cast<std::int16_t>(sign * (*h * 60 + *m));
  return c.done();
}

// Expects a valid date and carries over month and year ends: 2023-12-31 becomes 2024-01-01.
void advance_one_day(DateTime& v) {
  if (v.day < days_in_month(v.year, v.month)) {
    ++v.day;
    return;
  }
  v.day = 1;
  if (v.month < 12) {
    ++v.month;
    return;
  }
  v.month = 1;
  ++v.year;
}

void append_padded(std::string& out, std::int64_t value, int width) {
  char buffer[24];
  // Negating in unsigned arithmetic stays defined even for the smallest 64-bit value.
  std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
  auto length = static_cast<int>(end - buffer);
  if (value < 0) out.push_back('-');
  // The width counts digits and not the sign, so year -44 is written as -0044.
  for (int i = length; i < width; ++i) out.push_back('0');
  out.append(buffer, end);
}

// Whole seconds on the XSD time line; `zone` overrides the value's own offset.
__int128 timeline_seconds(const DateTime& v, std::optional<int> zone) {
  // yr is the year minus one, so a missing year stands for 1972, a leap year in which --02-29
  // exists. A missing month counts as December and a missing day as the last of its month, so a
  // plain time falls on 1972-12-31.
  std::int64_t yr = v.has_year() ? v.year - 1 : 1971;
  int mo = v.has_month() ? v.month : 12;
  std::int64_t da = v.has_day() ? v.day - 1 : days_in_month(yr + 1, mo) - 1;
  std::int64_t mi = v.minute;
  // Subtracting the offset gives UTC: 12:00+02:00 becomes 10:00. The minutes may turn negative,
  // which does no harm because everything is added up below.
  if (zone) mi -= *zone;
  // Years of up to 18 digits times the seconds in a year exceed 64 bits.
  __int128 t = static_cast<__int128>(31536000) * yr;
  // Adds one day for each leap year before this one: for 2001, 2000 / 400 - 2000 / 100 + 2000 / 4
  // = 485. For year 0 the sum is -1 + 1 - 1 = -1, which puts its start 366 days before year 1.
  t += static_cast<__int128>(86400) * (floor_div(yr, 400) - floor_div(yr, 100) + floor_div(yr, 4));
  static constexpr int kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // The table is for common years, so dates after February in a leap year get one more day: 59 + 1
  // = 60 before 1 March 2024.
  std::int64_t days_before = kDaysBeforeMonth[mo - 1] + (mo > 2 && is_leap(yr + 1) ? 1 : 0);
  t += static_cast<__int128>(86400) * days_before;
  t += static_cast<__int128>(86400) * da;
  t += 3600 * static_cast<__int128>(v.hour) + 60 * static_cast<__int128>(mi) + v.second;
  return t;
}

int compare_on_timeline(const DateTime& a, std::optional<int> zone_a, const DateTime& b,
                        std::optional<int> zone_b) {
  __int128 ta = timeline_seconds(a, zone_a);
  __int128 tb = timeline_seconds(b, zone_b);
  if (ta != tb) return ta < tb ? -1 : 1;
  // Zones shift by whole minutes, so fractions can be compared as they are.
  return compare(a.fraction, b.fraction);
}

// A dateTimeStamp is a dateTime with a required zone, so the two compare with each other; any
// other kind compares only with itself.
bool same_family(Datatype a, Datatype b) {
  auto family = [](Datatype d) { return d == Datatype::DateTimeStamp ? Datatype::DateTime : d; };
  return family(a) == family(b);
}

}  // namespace

// The month must be 1 to 12, as it indexes the table unchecked.
int days_in_month(std::int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap(year)) return 29;
  return kDays[month - 1];
}

// Together with has_month and has_day this decides which fields are checked, printed and placed on
// the time line; a plain time has none of the three.
bool DateTime::has_year() const {
  return kind == Datatype::DateTime || kind == Datatype::DateTimeStamp || kind == Datatype::Date ||
         kind == Datatype::GYear || kind == Datatype::GYearMonth;
}

bool DateTime::has_month() const {
  return kind == Datatype::DateTime || kind == Datatype::DateTimeStamp || kind == Datatype::Date ||
         kind == Datatype::GYearMonth || kind == Datatype::GMonth || kind == Datatype::GMonthDay;
}

bool DateTime::has_day() const {
  return kind == Datatype::DateTime || kind == Datatype::DateTimeStamp || kind == Datatype::Date ||
         kind == Datatype::GMonthDay || kind == Datatype::GDay;
}

Decimal DateTime::seconds() const {
  // The fraction may carry any number of digits, so no bounded sum here.
  return Decimal::add_exact(Decimal(Integer(second)), fraction);
}

std::optional<DateTime> parse_date_time(std::string_view text, Datatype kind) {
  DateTime v;
  v.kind = kind;
  Cursor c(text);
  bool end_of_day = false;
  switch (kind) {
    case Datatype::DateTime:
    case Datatype::DateTimeStamp:
      if (!read_year(c, v.year) || !c.take('-') || !read_month(c, v.month) || !c.take('-') ||
          !read_day(c, v.day) || !c.take('T') || !read_time(c, v, end_of_day)) {
        return std::nullopt;
      }
      break;
    case Datatype::Date:
      if (!read_year(c, v.year) || !c.take('-') || !read_month(c, v.month) || !c.take('-') ||
          !read_day(c, v.day)) {
        return std::nullopt;
      }
      break;
    case Datatype::Time:
      if (!read_time(c, v, end_of_day)) return std::nullopt;
      // There is no date to move forward, and read_time has already set the hour to 0.
      end_of_day = false;  // 24:00:00 is simply midnight
      break;
    case Datatype::GYear:
      if (!read_year(c, v.year)) return std::nullopt;
      break;
    case Datatype::GYearMonth:
      if (!read_year(c, v.year) || !c.take('-') || !read_month(c, v.month)) return std::nullopt;
      break;
    case Datatype::GMonth:
      if (!c.take('-') || !c.take('-') || !read_month(c, v.month)) return std::nullopt;
      break;
    case Datatype::GMonthDay:
      if (!c.take('-') || !c.take('-') || !read_month(c, v.month) || !c.take('-') ||
          !read_day(c, v.day)) {
        return std::nullopt;
      }
      // Any year: 29 February is allowed.
      if (v.day > days_in_month(2000, v.month)) return std::nullopt;
      break;
    case Datatype::GDay:
      if (!c.take('-') || !c.take('-') || !c.take('-') || !read_day(c, v.day)) return std::nullopt;
      break;
    default:
      return std::nullopt;
  }
  // Refuses 2023-02-29 but accepts 2024-02-29. It must run before the step for 24:00:00, which
  // expects a valid date.
  if (v.has_year() && v.has_month() && v.has_day() && v.day > days_in_month(v.year, v.month)) {
    return std::nullopt;
  }
  // Each kind may carry a zone, so in the gYear 2024-05:00 the hyphen begins an offset and not a
  // month.
  if (!read_timezone(c, v)) return std::nullopt;
  if (kind == Datatype::DateTimeStamp && !v.timezone_minutes) return std::nullopt;
  // 2024-02-28T24:00:00 becomes 2024-02-29T00:00:00, so both spellings give the same value.
  if (end_of_day) {
    if (v.year == INT64_MAX && v.month == 12 && v.day == 31) return std::nullopt;
    advance_one_day(v);
  }
  return v;
}

std::string date_time_to_string(const DateTime& v) {
  std::string out;
  out.reserve(32);
  // The leading hyphens stand for the omitted fields: --05 is a month and ---05 a day.
  switch (v.kind) {
    case Datatype::GMonth:
    case Datatype::GMonthDay:
      out += "--";
      break;
    case Datatype::GDay:
      out += "---";
      break;
    default:
      break;
  }
  if (v.has_year()) append_padded(out, v.year, 4);
  if (v.has_month()) {
    // A separator is written only between two fields that are present, so a gMonthDay comes out as
    // --02-29.
    if (v.has_year()) out.push_back('-');
    append_padded(out, v.month, 2);
  }
  if (v.has_day()) {
    if (v.has_month()) out.push_back('-');
    append_padded(out, v.day, 2);
  }
  if (v.has_time()) {
    if (v.has_day()) out.push_back('T');
    append_padded(out, v.hour, 2);
    out.push_back(':');
    append_padded(out, v.minute, 2);
    out.push_back(':');
    append_padded(out, v.second, 2);
    if (!v.fraction.is_zero()) out += v.fraction.to_string().substr(1);  // ".5" of "0.5"
  }
  if (v.timezone_minutes) {
    int tz = *v.timezone_minutes;
    // Offset 0 is written as Z, even if it was read as +00:00.
    if (tz == 0) {
      out.push_back('Z');
    } else {
      // The sign is written separately because an offset of -30 has the hour part 0, which would
      // lose it; the result is -00:30.
      out.push_back(tz < 0 ? '-' : '+');
      if (tz < 0) tz = -tz;
      append_padded(out, tz / 60, 2);
      out.push_back(':');
      append_padded(out, tz % 60, 2);
    }
  }
  return out;
}

ValueOrdering compare_date_times(const DateTime& a, const DateTime& b) {
  if (!same_family(a.kind, b.kind)) return ValueOrdering::Incomparable;
  // With two zones both values are shifted to UTC; with none the local fields are compared as they
  // stand.
  if (a.timezone_minutes.has_value() == b.timezone_minutes.has_value()) {
    return ordering_from_sign(compare_on_timeline(a, a.timezone_minutes, b, b.timezone_minutes));
  }
  // One side has no zone: it may lie anywhere from +14:00 (earliest) to
  // -14:00 (latest) on the time line.
  constexpr int kMaxZone = 14 * 60;
  // The order must hold at both extremes. With a at 12:00Z and b at 12:00 on the same day without
  // zone, b may lie from 22:00Z the day before to 02:00Z the day after, so the result is
  // Incomparable. The tests are strict, so touching an extreme is Incomparable too.
  if (a.timezone_minutes) {
    if (compare_on_timeline(a, a.timezone_minutes, b, kMaxZone) < 0) return ValueOrdering::Less;
    if (compare_on_timeline(a, a.timezone_minutes, b, -kMaxZone) > 0) return ValueOrdering::Greater;
    return ValueOrdering::Incomparable;
  }
  // The mirror case: a is Less only if its latest position comes before b, and Greater only if its
  // earliest comes after b.
  if (compare_on_timeline(a, -kMaxZone, b, b.timezone_minutes) < 0) return ValueOrdering::Less;
  if (compare_on_timeline(a, kMaxZone, b, b.timezone_minutes) > 0) return ValueOrdering::Greater;
  return ValueOrdering::Incomparable;
}

}  // namespace vezuzo::xsd
