#pragma once
// XPath regular expressions (as SPARQL REGEX/REPLACE and sh:pattern use them)
// on RE2, so matching is linear in the text. Flags: i (case-insensitive: a
// character matches when one of its case variants, see case_mapping.h, does;
// characters, ranges and \p escapes alike),
// m (multi-line), s (dot matches newlines), x (white space outside character
// classes removed), q (the pattern and a replacement are literal). Character classes,
// subtraction ([a-z-[aeiou]]), block escapes (\p{IsBasicLatin}) and the
// categories RE2 lacks included, become RE2 classes (regex_class.h).
// A pattern that does not compile has a fault: Invalid when XPath refuses it
// or a flag is unknown, Unsupported when XPath takes it but RE2 cannot match
// it (back-references, counts over 1000 or nested counts whose product is,
// a pattern too large). \i and \c are XML's name characters. For replace,
// a pattern matching the empty string and a bad replacement are errors.
// Compiled patterns and failures are cached by (pattern, flags); use from any
// thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace re2 {
class RE2;
}

namespace vezuzo::sparql {

class Regex;

enum class RegexFault : std::uint8_t { Invalid, Unsupported };

// A pattern compiled with its flags, or why it is not.
struct CompiledRegex {
  std::shared_ptr<const Regex> regex;  // null on failure
  RegexFault fault = RegexFault::Invalid;
  // The reason alone ("back-reference \1 is not supported"), and the error
  // text naming the pattern or flags ("unsupported regular expression "...": ...").
  std::string reason;
  std::string message;
};

class Regex {
 public:
  static std::shared_ptr<const CompiledRegex> prepare(std::string_view pattern, std::string_view flags);
  // As prepare, a failure as its message.
  static base::Result<std::shared_ptr<const Regex>> compile(std::string_view pattern,
                                                            std::string_view flags);
  ~Regex();

  // True when the pattern matches somewhere in text (XPath fn:matches).
  bool search(std::string_view text) const;
  // Every non-overlapping match replaced (XPath fn:replace): $N names a group,
  // \$ and \\ stand for themselves; under the flag q the replacement is
  // taken as it is written.
  base::Result<std::string> replace(std::string_view text, std::string_view replacement) const;
  // The RE2 pattern this translated to.
  const std::string& translated() const { return translated_; }

 private:
  Regex() = default;
  static std::shared_ptr<const CompiledRegex> build(std::string_view pattern, std::string_view flags);
  std::unique_ptr<re2::RE2> re_;
  std::string translated_;
  bool literal_ = false;  // flag q
};

// The first flag letter that is none of i, m, s, x and q.
std::optional<char> unknown_regex_flag(std::string_view flags);

}  // namespace vezuzo::sparql
