/*
 * Checks a tag by splitting it at the dashes and walking one index forward through the subtags in
 * the order the grammar fixes: language, script, region, variants, extensions, private use. Each
 * optional part advances the index only when the subtag fits, so whatever is left at the end
 * decides the answer. Tags that match the grandfathered list or are wholly private use are
 * accepted before the walk.
 */
#include "rdf/language_tag.h"

#include <array>
#include <vector>

namespace vezuzo::rdf {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True for an empty string, so the length bounds in alpha() and alnum() are what reject empty
// subtags.
bool all_of(std::string_view s, bool (*pred)(char)) {
  for (char c : s) {
    if (!pred(c)) return false;
  }
  return true;
}
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
bool alpha(std::string_view s, std::size_t lo, std::size_t hi) {
  return s.size() >= lo && s.size() <= hi && all_of(s, is_alpha);
}
bool alnum(std::string_view s, std::size_t lo, std::size_t hi) {
  return s.size() >= lo && s.size() <= hi && all_of(s, is_alnum);
}

// Compared as whole tags, because some do not fit the general grammar: "i-klingon" starts with a
// one-letter subtag.
constexpr std::array<std::string_view, 26> kGrandfathered = {
    "en-gb-oed", "i-ami",      "i-bnn",      "i-default",  "i-enochian", "i-hak",
    "i-klingon", "i-lux",      "i-mingo",    "i-navajo",   "i-pwn",      "i-tao",
    "i-tay",     "i-tsu",      "sgn-be-fr",  "sgn-be-nl",  "sgn-ch-de",  "art-lojban",
    "cel-gaulish", "no-bok",   "no-nyn",     "zh-guoyu",   "zh-hakka",   "zh-min",
    "zh-min-nan", "zh-xiang"};

// The parts are views into tag. Empty parts are kept so that the caller can reject them: "en--us"
// gives "en", "", "us".
std::vector<std::string_view> split_subtags(std::string_view tag) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dash = tag.find('-', start);
    parts.push_back(tag.substr(start, dash == std::string_view::npos ? dash : dash - start));
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  return parts;
}

// privateuse = "x" 1*("-" (1*8alphanum)), from index i.
bool private_use_from(const std::vector<std::string_view>& parts, std::size_t i) {
  if (i >= parts.size() || !language_tags_equal(parts[i], "x")) return false;
  if (i + 1 >= parts.size()) return false;
  for (std::size_t j = i + 1; j < parts.size(); ++j) {
    if (!alnum(parts[j], 1, 8)) return false;
  }
  return true;
}

}  // namespace

bool language_tags_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool is_well_formed_language_tag(std::string_view tag) {
  if (tag.empty()) return false;
  for (std::string_view g : kGrandfathered) {
    if (language_tags_equal(tag, g)) return true;
  }
  std::vector<std::string_view> parts = split_subtags(tag);
  for (std::string_view p : parts) {
    if (p.empty()) return false;
  }
  if (private_use_from(parts, 0)) return true;

  std::size_t i = 0;
  const std::size_t n = parts.size();
  // language
  if (alpha(parts[i], 2, 3)) {
    ++i;
    for (int ext = 0; ext < 3 && i < n && alpha(parts[i], 3, 3); ++ext) ++i;  // extlang
  } else if (alpha(parts[i], 4, 8)) {
    ++i;
  } else {
    return false;
  }
  if (i < n && alpha(parts[i], 4, 4)) ++i;  // script
  if (i < n && (alpha(parts[i], 2, 2) || (parts[i].size() == 3 && all_of(parts[i], is_digit)))) {
    ++i;  // region
  }
  // A four-character variant must start with a digit ("1996"), which keeps it apart from a script.
  while (i < n && (alnum(parts[i], 5, 8) ||
                   (parts[i].size() == 4 && is_digit(parts[i][0]) && all_of(parts[i], is_alnum)))) {
    ++i;  // variants
  }
  while (i < n && parts[i].size() == 1 && is_alnum(parts[i][0]) &&
         !language_tags_equal(parts[i], "x")) {
    ++i;  // extension singleton, then at least one 2-8 subtag
    if (i >= n || !alnum(parts[i], 2, 8)) return false;
    while (i < n && alnum(parts[i], 2, 8)) ++i;
  }
  // Leftover subtags must be a private-use tail: "en-x-abc" passes, while "en-gb-us" stops at "us"
  // and fails.
  if (i == n) return true;
  return private_use_from(parts, i);
}

}  // namespace vezuzo::rdf
