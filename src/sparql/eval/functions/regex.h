#pragma once
// XPath regular expressions (as SPARQL REGEX/REPLACE and sh:pattern use them)
// on RE2, so matching is linear in the text. Flags: i (case-insensitive: a
// character matches when one of its case variants, see case_mapping.h, does;
// characters, ranges and \p escapes alike),
// m (multi-line), s (dot matches newlines), x (white space outside character
// classes removed), q (the pattern is a literal string). Character classes,
// subtraction ([a-z-[aeiou]]) included, become RE2 classes (regex_class.h).
// Errors: an unknown flag, a pattern XPath or RE2 rejects (back-references,
// block escapes), and, for replace, a pattern matching the empty string or a
// bad replacement.
// Compiled patterns are cached by (pattern, flags); use from any thread.

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace re2 {
class RE2;
}

namespace vezuzo::sparql {

class Regex {
 public:
  static base::Result<std::shared_ptr<const Regex>> compile(std::string_view pattern,
                                                            std::string_view flags);
  ~Regex();

  // True when the pattern matches somewhere in text (XPath fn:matches).
  bool search(std::string_view text) const;
  // Every non-overlapping match replaced (XPath fn:replace): $N names a group,
  // \$ and \\ stand for themselves.
  base::Result<std::string> replace(std::string_view text, std::string_view replacement) const;
  // The RE2 pattern this translated to.
  const std::string& translated() const { return translated_; }

 private:
  Regex() = default;
  std::unique_ptr<re2::RE2> re_;
  std::string translated_;
};

// The RE2 pattern text for an XPath pattern and flags, or the reason it has none.
base::Result<std::string> translate_xpath_regex(std::string_view pattern, std::string_view flags);

}  // namespace vezuzo::sparql
