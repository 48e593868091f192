/*
 * Turns XSD date and time literals into field values, orders them, and writes timezones and
 * seconds back as text. The small readers share one cursor into the text: each checks its part and
 * moves the cursor on, and parse_datetime chains them and demands that nothing is left over.
 * Comparison reduces both values to seconds through instant(). Seconds stay exact rationals
 * throughout, so neither parsing nor comparing rounds a fraction.
 */
#include "sparql/eval/datetime.h"

#include <chrono>
#include <cstdio>

namespace vezuzo::sparql {

namespace {

constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema#";

// Reads exactly `count` digits. The cursor moves only on success, but `out` may hold a partial
// number after a failure.
bool read_digits(std::string_view s, std::size_t& i, std::size_t count, long& out) {
  if (i + count > s.size()) return false;
  out = 0;
  for (std::size_t k = 0; k < count; ++k) {
    char c = s[i + k];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  i += count;
  return true;
}

bool expect(std::string_view s, std::size_t& i, char c) {
  if (i >= s.size() || s[i] != c) return false;
  ++i;
  return true;
}

bool leap(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int days_in_month(long y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Days from 0001-01-01 to the given date (proleptic Gregorian).
long days_from_civil(long y, int m, int d) {
  // Years are counted from March, which puts the leap day at the end: January and February belong
  // to the year before. Day 0 is therefore 0000-03-01, and 0001-01-01 gives 306. Comparing two
  // instants is unaffected, as both carry the same offset.
  y -= m <= 2;
  // Subtracting 399 makes the division round down for negative years: -1 falls in era -1 as its
  // year 399, so `yoe` stays within 0 to 399.
  long era = (y >= 0 ? y : y - 399) / 400;
  long yoe = y - era * 400;
  // Gives the days before the month, counted from March, without a table: March gives 2 / 5 = 0
  // and April 155 / 5 = 31.
  long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

bool parse_year(std::string_view s, std::size_t& i, long& year) {
  bool negative = i < s.size() && s[i] == '-';
  if (negative) ++i;
  std::size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  std::size_t n = i - start;
  // Leading zeros are allowed only to fill four digits: 0050 passes, 02024 does not. The upper
  // bound keeps the number within a 64-bit long.
  if (n < 4 || n > 12 || (n > 4 && s[start] == '0')) return false;
  year = std::stol(std::string(s.substr(start, n)));
  if (negative) year = -year;
  return true;
}

bool parse_time(std::string_view s, std::size_t& i, DateTimeValue& v) {
  long h, m, sec;
  if (!read_digits(s, i, 2, h) || !expect(s, i, ':') || !read_digits(s, i, 2, m) ||
      !expect(s, i, ':') || !read_digits(s, i, 2, sec))
    return false;
  mpq_class seconds(sec);
  if (i < s.size() && s[i] == '.') {
    std::size_t start = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == start) return false;
    // The fraction is kept as digits over a power of ten: 13.815 is 13 + 815/1000, reduced to
    // 2763/200.
    mpz_class frac(std::string(s.substr(start, i - start)), 10), scale;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, i - start);
    seconds += mpq_class(frac, scale);
    seconds.canonicalize();
  }
  if (h > 24 || m > 59 || seconds >= 60) return false;
  // Hour 24 is accepted only as 24:00:00. It is stored as 24, so instant() gives the same value as
  // 00:00:00 on the next day.
  if (h == 24 && (m != 0 || seconds != 0)) return false;
  v.hour = int(h), v.minute = int(m), v.seconds = seconds;
  return true;
}

bool parse_timezone(std::string_view s, std::size_t& i, DateTimeValue& v) {
  // No timezone is valid and leaves tz_minutes empty, which is distinct from the 0 set for Z.
  if (i == s.size()) return true;
  if (s[i] == 'Z') {
    ++i;
    v.tz_minutes = 0;
    return i == s.size();
  }
  if (s[i] != '+' && s[i] != '-') return false;
  int sign = s[i] == '-' ? -1 : 1;
  ++i;
  long h, m;
  if (!read_digits(s, i, 2, h) || !expect(s, i, ':') || !read_digits(s, i, 2, m)) return false;
  if (h > 14 || m > 59 || (h == 14 && m != 0)) return false;
  // The sign covers hours and minutes alike: -05:30 is -330.
  v.tz_minutes = sign * int(h * 60 + m);
  return i == s.size();
}

}  // namespace

mpq_class DateTimeValue::instant() const {
  long days = kind == TemporalKind::Time ? 0 : days_from_civil(year, month, day);
  // The day count is multiplied as an mpz_class, so a far-off year cannot overflow the seconds.
  mpq_class total = mpq_class(mpz_class(days) * 86400) + hour * 3600 + minute * 60 + seconds;
  // Local time minus the offset is UTC: 10:00+02:00 becomes 08:00.
  if (tz_minutes) total -= *tz_minutes * 60;
  return total;
}

std::optional<DateTimeValue> parse_datetime(const rdf::Term& literal) {
  if (!literal.is_literal()) return std::nullopt;
  std::string_view dt = literal.datatype_iri();
  if (!dt.starts_with(kXsd)) return std::nullopt;
  std::string_view local = dt.substr(kXsd.size());
  DateTimeValue v;
  std::string_view s = literal.value();
  std::size_t i = 0;
  if (local == "dateTime" || local == "dateTimeStamp" || local == "date") {
    v.kind = local == "date" ? TemporalKind::Date : TemporalKind::DateTime;
    long m, d;
    if (!parse_year(s, i, v.year) || !expect(s, i, '-') || !read_digits(s, i, 2, m) ||
        !expect(s, i, '-') || !read_digits(s, i, 2, d))
      return std::nullopt;
    // The month is checked first because days_in_month uses it as an array index. The year is
    // already parsed, as 29 February depends on it.
    if (m < 1 || m > 12 || d < 1 || d > days_in_month(v.year, int(m))) return std::nullopt;
    v.month = int(m), v.day = int(d);
    if (v.kind == TemporalKind::DateTime && (!expect(s, i, 'T') || !parse_time(s, i, v)))
      return std::nullopt;
  } else if (local == "time") {
    v.kind = TemporalKind::Time;
    if (!parse_time(s, i, v)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (!parse_timezone(s, i, v) || i != s.size()) return std::nullopt;
  if (local == "dateTimeStamp" && !v.tz_minutes) return std::nullopt;
  return v;
}

std::optional<int> compare_datetime(const DateTimeValue& a, const DateTimeValue& b) {
  if (a.kind != b.kind) return std::nullopt;
  // With a timezone on both sides or on neither, the two are ordered directly.
  if (a.tz_minutes.has_value() == b.tz_minutes.has_value()) {
    int c = cmp(a.instant(), b.instant());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  // One side has no timezone: it may lie anywhere within 14 hours of its
  // UTC reading, so only differences beyond that decide.
  const mpq_class slack(14 * 3600);
  mpq_class x = a.instant(), y = b.instant();
  const bool a_floating = !a.tz_minutes.has_value();
  // For a = 12:00 on 1 January without a timezone, a + 14 h is 02:00 on the 2nd: that is before b
  // = 03:00Z on the 2nd, but not before 01:00Z, which stays undecided. A gap of exactly 14 hours
  // is undecided too.
  if (a_floating ? x + slack < y : x < y - slack) return -1;
  if (a_floating ? x - slack > y : x > y + slack) return 1;
  return std::nullopt;
}

std::optional<std::string> timezone_duration(const DateTimeValue& v) {
  if (!v.tz_minutes) return std::nullopt;
  int tz = *v.tz_minutes;
  if (tz == 0) return std::string("PT0S");
  std::string out = tz < 0 ? "-PT" : "PT";
  // The sign is already in the prefix, so the parts come from the absolute value, and zero parts
  // are left out: -330 gives -PT5H30M, 60 gives PT1H.
  int a = tz < 0 ? -tz : tz;
  if (a / 60) out += std::to_string(a / 60) + "H";
  if (a % 60) out += std::to_string(a % 60) + "M";
  return out;
}

std::string timezone_text(const DateTimeValue& v) {
  if (!v.tz_minutes) return "";
  int tz = *v.tz_minutes;
  if (tz == 0) return "Z";
  int a = tz < 0 ? -tz : tz;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", tz < 0 ? '-' : '+', a / 60, a % 60);
  return buffer;
}

std::string seconds_text(const mpq_class& seconds) {
  // Seconds come from a finite decimal lexical form, so the expansion ends.
  mpz_class whole = seconds.get_num() / seconds.get_den();
  mpq_class frac = seconds - mpq_class(whole);
  std::string out = whole.get_str();
  if (frac != 0) {
    out += '.';
    // Long division, one digit a turn: 163/200 yields 8, 1, 5 and then 0. The output stops at 40
    // places, cutting off further digits without rounding.
    for (int i = 0; i < 40 && frac != 0; ++i) {
      frac *= 10;
      mpz_class digit = frac.get_num() / frac.get_den();
      out += digit.get_str();
      frac -= mpq_class(digit);
    }
  }
  return out;
}

rdf::Term now_term() {
  using namespace std::chrono;
  // The clock is read once, so date and time of day come from the same moment even around
  // midnight.
  auto now = system_clock::now();
  auto day_point = floor<days>(now);
  year_month_day ymd{day_point};
  auto since_midnight = duration_cast<milliseconds>(now - day_point).count();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ",
                int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()),
                static_cast<long long>(since_midnight / 3600000),
                static_cast<long long>(since_midnight / 60000 % 60),
                static_cast<long long>(since_midnight / 1000 % 60),
                static_cast<long long>(since_midnight % 1000));
  return rdf::Term::typed_literal(buffer, std::string(kXsd) + "dateTime");
}

}  // namespace vezuzo::sparql
