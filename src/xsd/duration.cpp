/*
 * Reads, prints and orders XSD durations, held as a signed count of months and a signed decimal
 * count of seconds, since a month has no fixed length in seconds. Parsing folds years into months,
 * and days, hours and minutes into seconds; printing splits the totals again, so the original
 * grouping is not kept and PT90M prints as PT1H30M. Comparison adds both durations to four
 * reference months and reports an order only if all four agree.
 */
#include "xsd/duration.h"

#include "xsd/date_time.h"

namespace vezuzo::xsd {
namespace {

std::optional<std::int64_t> small_count(std::string_view digits) {
  std::int64_t v = 0;
  for (char c : digits) {
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - '0', &v)) {
      return std::nullopt;
    }
  }
  return v;
}

// Whole seconds on the time line of reference + months, at midnight UTC.
__int128 reference_plus_months(std::int64_t year, int month, std::int64_t months) {
  // Months are counted from January of year 0 in 128 bits, so a 64-bit month count cannot overflow
  // the sum.
  __int128 total = static_cast<__int128>(year) * 12 + (month - 1) + months;
  __int128 y = total / 12;
  __int128 m = total % 12;
  // Division truncates towards zero, so a negative total needs a borrow: -1 gives month -1 of year
  // 0, which becomes month 11 (December) of year -1.
  if (m < 0) {
    m += 12;
    y -= 1;
  }
  // Days from 0000-03-01 style counting via the civil-from-days inverse.
  __int128 yy = y;
  int mm = static_cast<int>(m) + 1;
  // Years are counted from March, which puts the leap day last. January and February therefore
  // belong to the previous year.
  if (mm <= 2) yy -= 1;
  __int128 era = (yy >= 0 ? yy : yy - 399) / 400;
  __int128 yoe = yy - era * 400;
  int mp = (mm + 9) % 12;
  // Gives the days before each month in a March-based year: 0 for March, 31 for April, 306 for
  // January.
  __int128 doy = (153 * mp + 2) / 5;  // day 1 of the month
  __int128 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year cycle has 146097 days. The starting day of the count does not matter to
  // compare_durations, which uses only differences.
  __int128 days = era * 146097 + doe;
  return days * 86400;
}

void append_part(std::string& out, const Integer& value, char unit) {
  if (value.is_zero()) return;
  out += value.to_string();
  out.push_back(unit);
}

}  // namespace

std::optional<Duration> parse_duration(std::string_view text, Datatype kind) {
  Duration d;
  d.kind = kind;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  if (i >= text.size() || text[i] != 'P') return std::nullopt;
  ++i;
  bool in_time = false;
  bool any = false;
  bool any_time = false;
  // Order of designators: Y M D, then T, then H M S.
  int last_rank = 0;
  Integer months;
  Decimal seconds;
  while (i < text.size()) {
    if (text[i] == 'T') {
      if (in_time) return std::nullopt;
      in_time = true;
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    std::string_view whole = text.substr(start, i - start);
    std::string_view fraction;
    bool has_point = false;
    if (in_time && i < text.size() && text[i] == '.') {
      has_point = true;
      ++i;
      std::size_t f = i;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
      fraction = text.substr(f, i - f);
    }
    if ((whole.empty() && fraction.empty()) || i >= text.size()) return std::nullopt;
    char unit = text[i++];
    int rank = 0;
    if (!in_time) {
      rank = unit == 'Y' ? 1 : unit == 'M' ? 2 : unit == 'D' ? 3 : 0;
    } else {
      rank = unit == 'H' ? 4 : unit == 'M' ? 5 : unit == 'S' ? 6 : 0;
    }
    // Ranks must strictly rise, which rejects both repeated and out-of-order designators. T
    // selects the meaning of M: rank 2 for months before it, rank 5 for minutes after it.
    if (rank == 0 || rank <= last_rank || (has_point && rank != 6)) return std::nullopt;
    last_rank = rank;
    any = true;
    if (in_time) any_time = true;
    if (rank <= 2) {
      auto count = small_count(whole);
      if (!count) return std::nullopt;
      Integer add = rank == 1 ? Integer(*count) * Integer(12) : Integer(*count);
      months = months + add;
      continue;
    }
    std::optional<Decimal> amount;
    if (rank == 6) {
      std::string number(whole.empty() ? "0" : whole);
      if (has_point) {
        number.push_back('.');
        number.append(fraction);
      }
      amount = Decimal::parse(number);
    } else {
      auto count = Integer::parse(whole);
      if (count) amount = Decimal(*count);
    }
    if (!amount) return std::nullopt;
    static const Integer kUnit[] = {Integer(86400), Integer(3600), Integer(60), Integer(1)};
    // Ranks 3 to 6 index the unit table, so P1DT2H adds 1 × 86400 and 2 × 3600 to reach 93600
    // seconds.
    auto scaled = Decimal::multiply(*amount, Decimal(kUnit[rank - 3]));
    if (!scaled) return std::nullopt;
    auto sum = Decimal::add(seconds, *scaled);
    if (!sum) return std::nullopt;
    seconds = *sum;
  }
  // Rejects a bare "P" and a T with nothing after it, as in "P1DT".
  if (!any || (in_time && !any_time)) return std::nullopt;
  if (kind == Datatype::YearMonthDuration && last_rank > 2) return std::nullopt;
  if (kind == Datatype::DayTimeDuration && !months.is_zero()) return std::nullopt;
  // P0Y leaves the month total at zero, so only the text can show that a year designator was used.
  if (kind == Datatype::DayTimeDuration && text.find('Y') != std::string_view::npos) return std::nullopt;
  if (kind == Datatype::DayTimeDuration) {
    // P0M is still a month designator.
    std::string_view date_part = text.substr(0, text.find('T'));
    if (date_part.find('M') != std::string_view::npos) return std::nullopt;
  }
  if (!months.is_small()) return std::nullopt;
  // The sign is applied once, to the totals. The total is non-negative up to here, so negating it
  // cannot overflow.
  d.months = negative ? -months.small_value() : months.small_value();
  d.seconds = negative ? seconds.negated() : seconds;
  return d;
}

std::optional<std::string> duration_to_string(const Duration& d) {
  int month_sign = d.months < 0 ? -1 : (d.months > 0 ? 1 : 0);
  int second_sign = d.seconds.sign();
  // One leading minus covers the whole text, so months and seconds of opposite sign have no
  // written form.
  if (month_sign * second_sign < 0) return std::nullopt;
  bool negative = month_sign < 0 || second_sign < 0;
  if (month_sign == 0 && second_sign == 0) {
    return std::string(d.kind == Datatype::YearMonthDuration ? "P0M" : "PT0S");
  }
  std::string out;
  if (negative) out.push_back('-');
  out.push_back('P');
  Integer months = Integer(d.months).abs();
  Integer years, rest_months;
  Integer::divide(months, Integer(12), years, rest_months);
  append_part(out, years, 'Y');
  append_part(out, rest_months, 'M');
  Decimal seconds = d.seconds.abs();
  // For 14 months and 93784.5 seconds, the whole part 93784 splits into 1 day, 2 hours, 3 minutes
  // and 4 seconds; the 0.5 is rejoined to the seconds, giving P1Y2M1DT2H3M4.5S.
  Integer whole = seconds.truncated();
  Decimal fraction = Decimal::add_exact(seconds, Decimal(whole.negated()));
  Integer days, rest;
  Integer::divide(whole, Integer(86400), days, rest);
  append_part(out, days, 'D');
  Integer hours, minutes, secs;
  Integer::divide(rest, Integer(3600), hours, rest);
  Integer::divide(rest, Integer(60), minutes, secs);
  Decimal second_part = Decimal::add_exact(Decimal(secs), fraction);
  // T is written only when a time part follows, since parse_duration rejects a trailing T.
  bool time_part = !hours.is_zero() || !minutes.is_zero() || !second_part.is_zero();
  if (time_part) {
    out.push_back('T');
    append_part(out, hours, 'H');
    append_part(out, minutes, 'M');
    if (!second_part.is_zero()) {
      out += second_part.to_string();
      out.push_back('S');
    }
  }
  return out;
}

ValueOrdering compare_durations(const Duration& a, const Duration& b) {
  // With equal months the reference dates cancel out, so the seconds alone decide.
  if (a.months == b.months) return ordering_from_sign(compare(a.seconds, b.seconds));
  static constexpr std::pair<std::int64_t, int> kReferences[] = {
      {1696, 9}, {1697, 2}, {1903, 3}, {1903, 7}};
  // Exact sums: a bounded one could fail at the edge of the size bound and
  // turn an ordered pair into an Incomparable one.
  Decimal difference = Decimal::add_exact(a.seconds, b.seconds.negated());
  int agreed = 2;  // none yet
  for (auto [year, month] : kReferences) {
    // P1M against P30D shows the disagreement: one month from 1696-09 is 30 days, giving a total
    // of 0, but from 1697-02 it is 28 days, giving a negative total, so the pair is Incomparable.
    // Against P27D all four totals are positive.
    __int128 gap = reference_plus_months(year, month, a.months) -
                   reference_plus_months(year, month, b.months);
    Decimal total = Decimal::add_exact(Decimal(Integer::from_int128(gap)), difference);
    int s = total.sign();
    if (agreed == 2) {
      agreed = s;
    } else if (agreed != s) {
      return ValueOrdering::Incomparable;
    }
  }
  return ordering_from_sign(agreed);
}

}  // namespace vezuzo::xsd
