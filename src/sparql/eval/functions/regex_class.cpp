/*
 * Computes XPath character classes and escapes as sets of code points, then writes each set out as
 * a single RE2 atom. A CharSet is a union of terms, and the set operations (union, intersection,
 * complement) work on it without asking RE2 about categories. ClassReader parses a bracketed class
 * into such a set, recursing for a subtracted class, while escapes outside brackets go through
 * multi_escape or property_escape directly. Both paths end in spelled, which produces the text.
 * Case folding is applied to the parts of a class as they are read, before negation or
 * subtraction, and the number of terms is capped because complements can multiply them.
 */
#include "sparql/eval/functions/regex_class.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "rdf/name_chars.h"
#include "sparql/eval/functions/case_mapping.h"
#include "sparql/eval/functions/regex_blocks.h"

namespace vezuzo::sparql::detail {

namespace {

// The highest Unicode code point, used as the inclusive upper end of the universe that complements
// are taken in.
constexpr char32_t kLast = 0x10FFFF;
// Past this many terms a class is refused rather than grown further.
constexpr std::size_t kMaxTerms = 64;
// Valid XPath all the same: told apart from the syntax errors as unsupported.
constexpr std::string_view kTooComplex = "character class too complex";

// Sorted, disjoint, non-adjacent ranges.
using Ranges = std::vector<std::pair<char32_t, char32_t>>;

// Accepts ranges in any order, overlapping or duplicated, and restores the form that intersected
// and complemented rely on. Adjacent ranges join too: 9-9 and 10-10 become 9-10, since 10 <= 9 +
// 1.
Ranges normalized(Ranges r) {
  std::sort(r.begin(), r.end());
  Ranges out;
  for (const auto& [lo, hi] : r) {
    // The max matters when a range lies inside the previous one: after 1-9, the range 2-3 must not
    // shorten it to 1-3.
    if (!out.empty() && lo <= out.back().second + 1) out.back().second = std::max(out.back().second, hi);
    else out.emplace_back(lo, hi);
  }
  return out;
}

// Walks both sorted lists in step, emitting the overlap of the current pair. For 1-5 and 3-9 it
// emits 3-5.
Ranges intersected(const Ranges& a, const Ranges& b) {
  Ranges out;
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    char32_t lo = std::max(a[i].first, b[j].first), hi = std::min(a[i].second, b[j].second);
    if (lo <= hi) out.emplace_back(lo, hi);
    // The range that ends first cannot overlap anything later in the other list, so it is the one
    // to leave behind.
    if (a[i].second < b[j].second) ++i;
    else ++j;
  }
  return out;
}

// Emits the gaps between the ranges. `next` is the first code point not yet accounted for, so a
// range starting at 0 leaves no gap before it. The input must be normalized.
Ranges complemented(const Ranges& a) {
  Ranges out;
  char32_t next = 0;
  for (const auto& [lo, hi] : a) {
    if (lo > next) out.emplace_back(next, lo - 1);
    next = hi + 1;
  }
  // Without the test, a range ending at kLast would add a reversed range starting at 0x110000. An
  // empty input yields the whole universe, as `next` is still 0.
  if (a.empty() || a.back().second < kLast) out.emplace_back(next, kLast);
  return out;
}

// The neutral value for intersection; a term with these ranges is restricted by its properties
// alone.
const Ranges kAll = {{0, kLast}};

struct Property {
  std::string name;  // RE2's \p{name}
  bool negated = false;
  bool operator==(const Property&) const = default;
};

// Code points in `ranges` having every property.
struct Term {
  // A default Term has no restriction at all and so stands for every code point, which complement
  // uses as its starting value.
  Ranges ranges = kAll;
  std::vector<Property> properties;
};

// No terms means the empty set.
struct CharSet {
  std::vector<Term> terms;  // their union
};

CharSet of_ranges(Ranges r) {
  CharSet set;
  r = normalized(std::move(r));
  if (!r.empty()) set.terms.push_back(Term{std::move(r), {}});
  return set;
}

// A category is kept by name instead of being expanded into ranges, so its members are whatever
// RE2 says they are.
CharSet of_property(std::string name, bool negated = false) {
  return CharSet{{Term{kAll, {Property{std::move(name), negated}}}}};
}

// Range-only terms merge into one; empty terms go.
CharSet tidied(CharSet set) {
  // Merging keeps the term count low: a class listing a hundred separate letters still has one
  // range-only term, which counts once against kMaxTerms.
  CharSet out;
  Ranges plain;
  for (auto& t : set.terms) {
    if (t.ranges.empty()) continue;
    if (t.properties.empty()) plain.insert(plain.end(), t.ranges.begin(), t.ranges.end());
    else out.terms.push_back(std::move(t));
  }
  if (!plain.empty()) out.terms.insert(out.terms.begin(), Term{normalized(std::move(plain)), {}});
  return out;
}

CharSet united(CharSet a, const CharSet& b) {
  a.terms.insert(a.terms.end(), b.terms.begin(), b.terms.end());
  return tidied(std::move(a));
}

// Distributes over the unions: each term of a meets each term of b, so sizes of m and n can give
// up to m * n terms before tidying.
base::Result<CharSet> intersection(const CharSet& a, const CharSet& b) {
  CharSet out;
  for (const Term& x : a.terms) {
    for (const Term& y : b.terms) {
      Term t{intersected(x.ranges, y.ranges), x.properties};
      bool empty = t.ranges.empty();
      for (const Property& p : y.properties) {
        if (std::find(t.properties.begin(), t.properties.end(), p) != t.properties.end()) continue;
        // A property together with its opposite, such as \p{L} and \P{L}, can hold for no code
        // point, so the term is dropped. Other contradictions, such as \p{Lu} with \p{Ll}, are not
        // noticed and merely stay as terms that match nothing.
        Property opposite{p.name, !p.negated};
        if (std::find(t.properties.begin(), t.properties.end(), opposite) != t.properties.end())
          empty = true;
        t.properties.push_back(p);
      }
      if (!empty) out.terms.push_back(std::move(t));
      // Checked inside the loop so that growth stops at the 65th term and not after the full
      // product has been built.
      if (out.terms.size() > kMaxTerms) return base::fail(std::string(kTooComplex));
    }
  }
  return tidied(std::move(out));
}

// Not (r and p1 and ...) is (not r) or (not p1) or ...; the union of such
// unions is the intersection of the terms' complements.
base::Result<CharSet> complement(const CharSet& set) {
  // Starts from everything, so the complement of a set without terms is the whole universe.
  CharSet out{{Term{}}};
  for (const Term& t : set.terms) {
    // For a term whose ranges are kAll this is empty and only the negated properties remain, which
    // is why the complement of several single-property terms stays one term.
    CharSet outside = of_ranges(complemented(t.ranges));
    for (const Property& p : t.properties) outside.terms.push_back(Term{kAll, {{p.name, !p.negated}}});
    VZ_ASSIGN_OR_RETURN(out, intersection(out, outside));
  }
  return out;
}

// The longest form, \x{10FFFF}, takes 10 characters and a terminator, well within the buffer.
// Writing hex also means that ']', '^' or '-' as members need no escaping inside a class.
void append_code_point(std::string& out, char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
  out += buffer;
}

void append_ranges(std::string& out, const Ranges& ranges) {
  for (const auto& [lo, hi] : ranges) {
    append_code_point(out, lo);
    if (hi == lo) continue;
    out += '-';
    append_code_point(out, hi);
  }
}

void append_property(std::string& out, const Property& p) {
  out += p.negated ? "\\P{" : "\\p{";
  out += p.name;
  out += '}';
}

// A union of plain ranges and single properties is one class; any other term
// is the negated class of its complements, and the pieces are alternatives.
std::string spelled(const CharSet& set) {
  std::string simple;
  std::vector<std::string> pieces;
  for (const Term& t : set.terms) {
    if (t.properties.empty()) {
      append_ranges(simple, t.ranges);
    } else if (t.properties.size() == 1 && t.ranges == kAll) {
      append_property(simple, t.properties[0]);
    } else {
      // Uses De Morgan: the term for [\p{Lu}-[A-Z]] becomes [^\x{41}-\x{5A}\P{Lu}], which excludes
      // A to Z and whatever is not Lu.
      std::string piece = "[^";
      append_ranges(piece, complemented(t.ranges));
      for (const Property& p : t.properties) append_property(piece, Property{p.name, !p.negated});
      pieces.push_back(piece + "]");
    }
  }
  if (!simple.empty()) pieces.insert(pieces.begin(), "[" + simple + "]");
  // The empty set still needs an atom, and RE2 has no empty brackets, so it is written as the
  // negation of everything.
  if (pieces.empty()) return "[^\\x{0}-\\x{10FFFF}]";
  if (pieces.size() == 1) return pieces[0];
  // The group makes a quantifier after the class apply to all alternatives, and being
  // non-capturing it does not shift the pattern's group numbers.
  std::string out = "(?:";
  for (std::size_t i = 0; i < pieces.size(); ++i) out += (i ? "|" : "") + pieces[i];
  return out + ")";
}

// A set under "i": its characters and every character with a case variant
// among them (c for \p{Lu}, as C is upper case). Categories stay RE2's, so
// membership is asked of RE2 for the cased characters only.
CharSet folded(CharSet set) {
  RE2::Options options;
  options.set_log_errors(false);
  RE2 re(spelled(set), options);
  // If RE2 does not accept the spelling, the set is returned unfolded.
  if (!re.ok()) return set;
  auto member = [&](char32_t c) {
    std::string text;
    base::append_utf8(text, c);
    return RE2::FullMatch(text, re);
  };
  Ranges extra;
  for (char32_t c : code_points_with_case_variants()) {
    if (member(c)) continue;
    for (char32_t v : case_variants(c)) {
      // Membership is tested against the set as it was before folding, so added characters do not
      // pull in further ones.
      if (v != c && member(v)) {
        extra.emplace_back(c, c);
        break;
      }
    }
  }
  return united(std::move(set), of_ranges(std::move(extra)));
}

CharSet of_properties(std::initializer_list<const char*> names, Ranges extra = {}) {
  CharSet set = of_ranges(std::move(extra));
  for (const char* n : names) set.terms.push_back(of_property(n).terms[0]);
  return set;
}

// XPath's general categories. RE2 has no Cn, and its C lacks the unassigned
// code points, so both are spelled as what the assigned categories leave.
std::optional<base::Result<CharSet>> category(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "L",  "Lu", "Ll", "Lt", "Lm", "Lo", "M",  "Mn", "Mc", "Me", "N",  "Nd",
      "Nl", "No", "P",  "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Z",  "Zs",
      "Zl", "Zp", "S",  "Sm", "Sc", "Sk", "So", "Cc", "Cf", "Co"};
  if (name == "C") return complement(of_properties({"L", "M", "N", "P", "S", "Z"}));
  // Cs is needed here for surrogates to be left out of Cn, yet it is absent from kNames, so \p{Cs}
  // itself is an unknown category.
  if (name == "Cn")
    return complement(of_properties({"L", "M", "N", "P", "S", "Z", "Cc", "Cf", "Co", "Cs"}));
  for (std::string_view known : kNames)
    if (known == name) return of_property(std::string(name));
  return std::nullopt;
}

// \p{name} or \P{name}: a category, or a block when the name starts "Is".
base::Result<CharSet> property_escape(std::string_view name, bool negated, bool fold) {
  auto unknown = [&](std::string_view what) {
    return base::fail("unknown " + std::string(what) + " escape \\" + (negated ? "P{" : "p{") +
                      std::string(name) + "}");
  };
  CharSet set;
  if (name.starts_with("Is")) {
    auto block = xml_schema_block(name.substr(2));
    if (!block) return unknown("block");
    set = of_ranges(Ranges(block->begin(), block->end()));
  } else {
    auto found = category(name);
    if (!found) return unknown("category");
    VZ_ASSIGN_OR_RETURN(set, std::move(*found));
  }
  // Negation comes before folding. With fold, \P{Lu} contains a and therefore gains A; the other
  // order would remove both.
  if (negated) {
    VZ_ASSIGN_OR_RETURN(set, complement(set));
  }
  return fold ? folded(std::move(set)) : set;
}

// Turns single characters into ranges; tab, newline, return and space become 9-10, 13 and 32.
Ranges listed(std::initializer_list<char32_t> chars) {
  Ranges r;
  for (char32_t c : chars) r.emplace_back(c, c);
  return normalized(std::move(r));
}

Ranges of_table(std::span<const rdf::CodePointRange> table) {
  Ranges r;
  for (const auto& [first, last] : table) r.emplace_back(first, last);
  return r;
}

// XML's NameStartChar and NameChar, from the table the RDF readers use.
Ranges name_start_chars() {
  Ranges r = of_table(rdf::kPnCharsBase);
  r.emplace_back('_', '_');
  r.emplace_back(':', ':');
  return normalized(std::move(r));
}

Ranges name_chars() {
  Ranges r = name_start_chars();
  Ranges extra = of_table(rdf::kNameContinuationExtra);
  r.insert(r.end(), extra.begin(), extra.end());
  // '-' and '.' are neighbours, 0x2D and 0x2E, so one range covers exactly these two.
  r.emplace_back('-', '.');
  return normalized(std::move(r));
}

// A multi-character escape's set, or none for another letter.
std::optional<base::Result<CharSet>> multi_escape(char letter) {
  auto negated = [](CharSet set) -> std::optional<base::Result<CharSet>> { return complement(set); };
  const Ranges space = listed({'\t', '\n', '\r', ' '});
  switch (letter) {
    case 'd': return of_property("Nd");
    case 'D': return of_property("Nd", true);
    case 'w': return of_properties({"L", "M", "N", "S"});
    case 'W': return negated(of_properties({"L", "M", "N", "S"}));  // unassigned ones too
    case 's': return of_ranges(space);
    case 'S': return of_ranges(complemented(space));
    case 'i': return of_ranges(name_start_chars());
    case 'I': return of_ranges(complemented(name_start_chars()));
    case 'c': return of_ranges(name_chars());
    case 'C': return of_ranges(complemented(name_chars()));
    default: return std::nullopt;
  }
}

// A cursor over the pattern. It keeps a view, so the pattern text must outlive the reader.
class ClassReader {
 public:
  ClassReader(std::string_view pattern, std::size_t at, bool fold)
      : p_(pattern), i_(at), fold_(fold) {}
  std::size_t at() const { return i_; }

  // pattern[i_] is '['; reads to the matching ']' (i_ left on it).
  base::Result<CharSet> read_class() {
    ++i_;
    bool negated = i_ < p_.size() && p_[i_] == '^';
    if (negated) ++i_;
    CharSet group;
    bool first = true;
    while (true) {
      if (i_ >= p_.size()) return base::fail("unclosed character class");
      char c = p_[i_];
      if (c == ']' && !first) break;
      // A '-' directly before '[' begins a subtraction, but only after at least one item. In
      // [a-z-[aeiou]] the test succeeds at index 4; the recursive call leaves i_ on the inner ']'
      // at 11, and the next step must find the outer ']' at 12.
      if (c == '-' && !first && i_ + 1 < p_.size() && p_[i_ + 1] == '[') {
        ++i_;
        VZ_ASSIGN_OR_RETURN(CharSet subtracted, read_class());
        if (++i_ >= p_.size() || p_[i_] != ']')
          return base::fail("a subtracted class must end its character class");
        // Negation binds tighter than subtraction: [^a-z-[0-9]] is everything outside a-z, less
        // the digits.
        if (negated) {
          VZ_ASSIGN_OR_RETURN(group, complement(group));
        }
        VZ_ASSIGN_OR_RETURN(CharSet rest, complement(subtracted));
        return intersection(group, rest);
      }
      if (c == '[') return base::fail("nested character class");
      first = false;
      VZ_ASSIGN_OR_RETURN(CharSet item, read_item());
      group = united(std::move(group), item);
      if (group.terms.size() > kMaxTerms) return base::fail(std::string(kTooComplex));
    }
    // The items were folded when read, so under fold [^a] excludes both a and A.
    if (negated) return complement(group);
    return group;
  }

 private:
  // One character, range or escape; i_ moves past it.
  base::Result<CharSet> read_item() {
    if (p_[i_] == '\\') {
      if (i_ + 1 >= p_.size()) return base::fail("trailing backslash");
      char e = p_[i_ + 1];
      if (auto set = multi_escape(e)) {
        i_ += 2;
        return std::move(*set);
      }
      if (e == 'p' || e == 'P') {
        std::size_t close = p_.find('}', i_);
        if (i_ + 2 >= p_.size() || p_[i_ + 2] != '{' || close == std::string_view::npos)
          return base::fail("malformed \\p escape");
        // For \p{Lu} at index 0 the brace is at 2 and `close` at 5, giving two characters from
        // index 3. The '{' test above ensures that `close` is at least i_ + 3, so the length
        // cannot wrap.
        std::string_view name = p_.substr(i_ + 3, close - i_ - 3);
        i_ = close + 1;
        return property_escape(name, e == 'P', fold_);
      }
    }
    VZ_ASSIGN_OR_RETURN(char32_t lo, read_char());
    char32_t hi = lo;
    // A '-' before ']' is left to be read as a literal, as in [a-], and one before '[' is left for
    // read_class to take as a subtraction.
    if (i_ + 1 < p_.size() && p_[i_] == '-' && p_[i_ + 1] != ']' && p_[i_ + 1] != '[') {
      ++i_;
      // A set cannot be the end of a range, so a-\d is refused. An upper end of \p fails in
      // read_char instead, as an unknown escape.
      if (p_[i_] == '\\' && i_ + 1 < p_.size() && multi_escape(p_[i_ + 1]))
        return base::fail("invalid character range");
      VZ_ASSIGN_OR_RETURN(hi, read_char());
      if (hi < lo) return base::fail("invalid character range");
    }
    Ranges r{{lo, hi}};
    if (fold_) {
      std::vector<char32_t> variants;
      case_variants_of_range(lo, hi, variants);
      for (char32_t v : variants) r.emplace_back(v, v);
    }
    return of_ranges(std::move(r));
  }

  // A literal character or single-character escape.
  base::Result<char32_t> read_char() {
    if (p_[i_] != '\\') {
      std::size_t length = 1;
      char32_t c = code_point_at(p_, i_, length);
      i_ += length;
      return c;
    }
    if (i_ + 1 >= p_.size()) return base::fail("trailing backslash");
    char e = p_[i_ + 1];
    i_ += 2;
    switch (e) {
      case 'n': return U'\n';
      case 'r': return U'\r';
      case 't': return U'\t';
    }
    static constexpr std::string_view kSingle = "\\|.-^?*+{}()[]$";
    if (kSingle.find(e) == std::string_view::npos)
      return base::fail(std::string("unknown escape \\") + e);
    return static_cast<char32_t>(e);
  }

  std::string_view p_;
  std::size_t i_;
  bool fold_;
};

}  // namespace

char32_t code_point_at(std::string_view text, std::size_t i, std::size_t& length) {
  base::DecodedChar d = base::decode_utf8(text.substr(i));
  if (d.length == 0) {
    length = 1;
    // The cast to unsigned char keeps a byte such as 0xFF at 0xFF; a signed char would convert to
    // a huge code point. `i` must be inside the text.
    return static_cast<unsigned char>(text[i]);
  }
  length = d.length;
  return static_cast<char32_t>(d.code_point);
}

std::optional<std::string> translate_multi_escape(char letter) {
  auto set = multi_escape(letter);
  if (!set) return std::nullopt;
  // Holds because the only computed complement, for \W, is of four single-property terms and gives
  // one term.
  VZ_CHECK(set->ok(), "a multi-character escape's set stays within the term limit");
  return spelled(**set);
}

base::Result<std::string> translate_property_escape(std::string_view name, bool negated, bool fold) {
  VZ_ASSIGN_OR_RETURN(CharSet set, property_escape(name, negated, fold));
  return spelled(set);
}

base::Result<std::string> translate_char_class(std::string_view pattern, std::size_t& at, bool fold,
                                               RegexFault& fault) {
  ClassReader reader(pattern, at, fold);
  auto set = reader.read_class();
  if (!set.ok()) {
    // The two kinds of failure are told apart by the message text, so each place that gives up on
    // size must use kTooComplex unchanged.
    fault = set.error().message == kTooComplex ? RegexFault::Unsupported : RegexFault::Invalid;
    return set.error();
  }
  // `at` moves on success only; after an error it still points at the opening '['.
  at = reader.at();
  return spelled(*set);
}

}  // namespace vezuzo::sparql::detail
