/*
 * Changes the case of UTF-8 text and finds the characters that differ from a given one by case.
 * Pure ASCII text is mapped by arithmetic; other text is first decoded into code points, because a
 * sigma's lower case depends on its neighbours, then mapped and encoded again. The lookups are
 * binary searches, so the generated tables must stay sorted by code point.
 */
#include "sparql/eval/functions/case_mapping.h"

#include <algorithm>

#include "base/utf8.h"
#include "sparql/eval/functions/case_tables.h"

namespace vezuzo::sparql {

namespace {

constexpr char32_t kCapitalSigma = 0x3A3, kSmallSigma = 0x3C3, kFinalSigma = 0x3C2;

// Needs a table sorted by from. Null means that c has no entry and maps to itself.
const detail::CaseMapping* find_mapping(std::span<const detail::CaseMapping> table, char32_t c) {
  auto it = std::lower_bound(table.begin(), table.end(), c,
                             [](const detail::CaseMapping& m, char32_t x) { return m.from < x; });
  return it != table.end() && it->from == c ? &*it : nullptr;
}

bool in_ranges(std::span<const detail::CodeRange> ranges, char32_t c) {
  // Finds the first range that ends at or after c, which holds c unless it starts later. With
  // ranges 65-90 and 97-122, 95 lands on the second and fails since 97 > 95. The ranges must be
  // sorted and disjoint.
  auto it = std::lower_bound(ranges.begin(), ranges.end(), c,
                             [](const detail::CodeRange& r, char32_t x) { return r.last < x; });
  return it != ranges.end() && it->first <= c;
}

bool is_cased(char32_t c) { return in_ranges(detail::kCased, c); }
bool is_case_ignorable(char32_t c) { return in_ranges(detail::kCaseIgnorable, c); }

// Code points of text; an invalid byte stands for itself and is kept apart
// so that it is copied back unchanged.
struct Decoded {
  std::vector<char32_t> code_points;
  std::vector<bool> raw;
};

Decoded decode(std::string_view text) {
  Decoded out;
  out.code_points.reserve(text.size());
  out.raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    base::DecodedChar d = base::decode_utf8(text.substr(i));
    if (d.length == 0) {
      // Taking a single byte keeps the loop moving and lets decoding resume at the next one.
      out.code_points.push_back(static_cast<unsigned char>(text[i++]));
      out.raw.push_back(true);
      continue;
    }
    out.code_points.push_back(static_cast<char32_t>(d.code_point));
    out.raw.push_back(false);
    i += d.length;
  }
  return out;
}

// A capital sigma at i ends a word: a cased letter before it and none after
// it, case-ignorable characters (apostrophes, combining marks) skipped.
bool is_final_sigma(const Decoded& text, std::size_t i) {
  const auto& cp = text.code_points;
  std::size_t j = i;
  while (j > 0 && is_case_ignorable(cp[j - 1])) --j;
  if (j == 0 || !is_cased(cp[j - 1])) return false;
  std::size_t k = i + 1;
  while (k < cp.size() && is_case_ignorable(cp[k])) ++k;
  return k == cp.size() || !is_cased(cp[k]);
}

std::string map_text(std::string_view text, bool upper) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) {
    std::string out(text);
    for (char& c : out) {
      if (upper && c >= 'a' && c <= 'z') c -= 32;
      if (!upper && c >= 'A' && c <= 'Z') c += 32;
    }
    return out;
  }
  const Decoded decoded = decode(text);
  const std::span<const detail::CaseMapping> table =
      upper ? std::span<const detail::CaseMapping>(detail::kFullUppercase)
            : std::span<const detail::CaseMapping>(detail::kFullLowercase);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < decoded.code_points.size(); ++i) {
    char32_t c = decoded.code_points[i];
    // Must come before the lookup: a stray byte E9 would otherwise be taken for U+00E9 and written
    // back as two bytes.
    if (decoded.raw[i]) {
      out += static_cast<char>(c);
      continue;
    }
    if (!upper && c == kCapitalSigma) {
      base::append_utf8(out, is_final_sigma(decoded, i) ? kFinalSigma : kSmallSigma);
      continue;
    }
    const detail::CaseMapping* m = find_mapping(table, c);
    if (!m) {
      base::append_utf8(out, c);
      continue;
    }
    // A mapping may yield several code points, as ß gives S and S; zeros in to are empty slots.
    for (char32_t t : m->to)
      if (t) base::append_utf8(out, t);
  }
  return out;
}

}  // namespace

std::string uppercase_text(std::string_view text) { return map_text(text, true); }
std::string lowercase_text(std::string_view text) { return map_text(text, false); }

std::span<const char32_t> case_variants(char32_t c) {
  const std::span<const detail::CaseVariants> index(detail::kCaseVariants);
  auto it = std::lower_bound(index.begin(), index.end(), c,
                             [](const detail::CaseVariants& v, char32_t x) { return v.code_point < x; });
  if (it == index.end() || it->code_point != c) {
    // The span for a character without an entry points at this per-thread slot, which the next
    // such call on the same thread overwrites. Read the result before asking again.
    thread_local char32_t alone;
    alone = c;
    return {&alone, 1};
  }
  return {detail::kCaseVariantPool + it->first, it->count};
}

void case_variants_of_range(char32_t lo, char32_t hi, std::vector<char32_t>& out) {
  const std::span<const detail::CaseVariants> index(detail::kCaseVariants);
  // Walks table entries, not code points, so a wide range costs no more than the entries in it.
  // Results are neither sorted nor deduplicated. For a to k, the k entry adds K and U+212A.
  auto it = std::lower_bound(index.begin(), index.end(), lo,
                             [](const detail::CaseVariants& v, char32_t x) { return v.code_point < x; });
  for (; it != index.end() && it->code_point <= hi; ++it)
    for (char32_t v : case_variants(it->code_point))
      if (v < lo || v > hi) out.push_back(v);
}

std::span<const char32_t> code_points_with_case_variants() {
  // Built once, on first use; the vector is not changed afterwards, so the span stays valid.
  static const std::vector<char32_t> all = [] {
    std::vector<char32_t> out;
    for (const auto& v : detail::kCaseVariants) out.push_back(v.code_point);
    return out;
  }();
  return all;
}

}  // namespace vezuzo::sparql
