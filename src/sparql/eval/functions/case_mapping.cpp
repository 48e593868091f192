#include "sparql/eval/functions/case_mapping.h"

#include <algorithm>
#include <map>
#include <span>

#include "base/utf8.h"
#include "sparql/eval/functions/case_tables.h"

namespace vezuzo::sparql {

namespace {

char32_t lookup(std::span<const detail::CaseMapping> table, char32_t c) {
  auto it = std::lower_bound(table.begin(), table.end(), c,
                             [](const detail::CaseMapping& m, char32_t x) { return m.from < x; });
  return it != table.end() && it->from == c ? it->to : c;
}

// Case classes: each cased code point with all code points connected to it
// through the two tables, built once.
class CaseClasses {
 public:
  CaseClasses() {
    std::map<char32_t, char32_t> parent;
    auto find = [&](char32_t x) {
      parent.try_emplace(x, x);
      while (parent[x] != x) x = parent[x] = parent[parent[x]];
      return x;
    };
    auto unite = [&](char32_t a, char32_t b) {
      a = find(a), b = find(b);
      if (a != b) parent[std::max(a, b)] = std::min(a, b);
    };
    for (const auto& m : detail::kSimpleUppercase) unite(m.from, m.to);
    for (const auto& m : detail::kSimpleLowercase) unite(m.from, m.to);
    std::map<char32_t, std::vector<char32_t>> groups;
    for (auto& [c, p] : parent) groups[find(c)].push_back(c);
    for (auto& [root, members] : groups) {
      for (char32_t c : members) members_.emplace_back(c, members);
    }
    std::sort(members_.begin(), members_.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  const std::vector<char32_t>* find(char32_t c) const {
    auto it = std::lower_bound(members_.begin(), members_.end(), c,
                               [](const auto& e, char32_t x) { return e.first < x; });
    return it != members_.end() && it->first == c ? &it->second : nullptr;
  }
  const auto& all() const { return members_; }

 private:
  std::vector<std::pair<char32_t, std::vector<char32_t>>> members_;  // sorted by code point
};

const CaseClasses& classes() {
  static const CaseClasses instance;
  return instance;
}

template <class Map>
std::string map_text(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(map(c));
      ++i;
      continue;
    }
    base::DecodedChar d = base::decode_utf8(text.substr(i));
    if (d.length == 0) {
      out += text[i++];
      continue;
    }
    base::append_utf8(out, map(static_cast<char32_t>(d.code_point)));
    i += d.length;
  }
  return out;
}

}  // namespace

char32_t simple_uppercase(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
  return lookup(detail::kSimpleUppercase, c);
}

char32_t simple_lowercase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  return lookup(detail::kSimpleLowercase, c);
}

std::string uppercase_text(std::string_view text) { return map_text(text, simple_uppercase); }
std::string lowercase_text(std::string_view text) { return map_text(text, simple_lowercase); }

const std::vector<char32_t>& case_variants(char32_t c) {
  if (const auto* members = classes().find(c)) return *members;
  thread_local std::vector<char32_t> alone;
  alone.assign(1, c);
  return alone;
}

void case_variants_of_range(char32_t lo, char32_t hi, std::vector<char32_t>& out) {
  const auto& all = classes().all();
  auto it = std::lower_bound(all.begin(), all.end(), lo,
                             [](const auto& e, char32_t x) { return e.first < x; });
  for (; it != all.end() && it->first <= hi; ++it)
    for (char32_t v : it->second)
      if (v < lo || v > hi) out.push_back(v);
}

}  // namespace vezuzo::sparql
