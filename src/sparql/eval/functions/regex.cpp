/*
 * Turns an XPath pattern and its flags into an RE2 program and runs searches and replacements with
 * it. A request goes through the cache first; on a miss the flags are checked, the pattern is
 * translated piece by piece, and RE2 compiles the result. Problems found on the way become a
 * cached CompiledRegex without a regex, so a bad pattern is not translated again while its entry
 * lasts. Replacement strings are translated per call, since they depend on the pattern's group
 * count and on the flag q.
 */
#include "sparql/eval/functions/regex.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/utf8.h"
#include "sparql/eval/functions/case_mapping.h"
#include "sparql/eval/functions/regex_class.h"

namespace vezuzo::sparql {

namespace {

using detail::code_point_at;

// RE2's largest repetition count.
constexpr unsigned kMaxRepeat = 1000;

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Why a pattern was refused, without the pattern's text, which failure() adds.
struct Problem {
  RegexFault fault;
  std::string reason;
};

Problem invalid(std::string reason) { return Problem{RegexFault::Invalid, std::move(reason)}; }

// Spelled in hex so that a character such as "]" or "-" cannot act as syntax inside the class: k
// becomes \x{6B}. The buffer holds eight digits with room to spare.
void append_escaped(std::string& out, char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
  out += buffer;
}

// A class of c's case variants when it has any; false leaves c to the caller.
bool append_folded(std::string& out, char32_t c) {
  const auto& variants = case_variants(c);
  // A single variant is c itself. For k the class is [\x{4B}\x{6B}\x{212A}].
  if (variants.size() < 2) return false;
  out += '[';
  for (char32_t v : variants) append_escaped(out, v);
  out += ']';
  return true;
}

// The pattern without the white space that the flag x removes: all of it
// outside character classes.
std::string without_spaces(std::string_view pattern) {
  std::string out;
  // A count rather than a flag, because subtraction nests classes: in [a-z-[aeiou] ] the space
  // after the inner bracket is still inside the outer class and stays.
  int depth = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    // Copied as a pair, so that an escaped bracket does not change the depth.
    if (c == '\\' && i + 1 < pattern.size()) {
      out += c;
      out += pattern[++i];
      continue;
    }
    if (c == '[') ++depth;
    else if (c == ']' && depth > 0) --depth;
    if (depth == 0 && is_xml_space(c)) continue;
    out += c;
  }
  return out;
}

// XPath's syntax checked while it is spelled for RE2: RE2 takes "a{,3}",
// "a{" and a lone "}" or "]" as literal text, and would take "\p{Greek}",
// where XPath refuses them.
class Translator {
 public:
  Translator(std::string_view pattern, bool fold, bool dot_all)
      : p_(pattern), fold_(fold), dot_all_(dot_all) {}

  // Good for one pattern per Translator: only i_ is reset here, while the group and count state
  // would carry over. When a problem is returned, out holds a partial translation.
  std::optional<Problem> run(std::string& out) {
    for (i_ = 0; i_ < p_.size(); ++i_) {
      if (auto problem = step(out)) return problem;
    }
    if (!open_.empty()) return invalid("unclosed group");
    return std::nullopt;
  }

 private:
  // What the last piece was, for the quantifier that may follow it.
  enum class Last { Nothing, Atom, Quantified, Reluctant };

  // Handles the piece that starts at i_ and leaves i_ on its last character, since the loop in
  // run() steps past it. Cases that break fall through to the code that marks an atom; those that
  // return have set last_ themselves.
  std::optional<Problem> step(std::string& out) {
    char c = p_[i_];
    switch (c) {
      case '\\': return escape(out);
      case '[': {
        RegexFault fault = RegexFault::Invalid;
        auto cls = detail::translate_char_class(p_, i_, fold_, fault);
        if (!cls.ok()) return Problem{fault, cls.error().message};
        out += *cls;
        break;
      }
      case '.':
        // RE2's own dot excludes only \n, so \r is excluded by spelling the class out. With
        // dot_all the plain dot relies on the (?s) that translate() writes in front.
        out += dot_all_ ? "." : "[^\\n\\r]";
        break;
      case '(': {
        bool capturing = !(i_ + 1 < p_.size() && p_[i_ + 1] == '?');
        if (!capturing) {
          // (?: is the one special group accepted, so lookaheads, named groups and inline flags
          // stop here.
          if (i_ + 2 >= p_.size() || p_[i_ + 2] != ':')
            return invalid("unknown group syntax \"" + std::string(p_.substr(i_, 3)) + "\"");
          out += "(?:";
          i_ += 2;
        } else {
          out += '(';
        }
        // Groups are numbered by their opening parenthesis. A non-capturing group pushes 0 so that
        // each ")" still has an entry to pop.
        open_.push_back(capturing ? ++groups_ : 0);
        group_counts_.push_back(1);
        // Nothing to repeat yet, so "(*" is refused; "|" resets it for the same reason.
        last_ = Last::Nothing;
        return std::nullopt;
      }
      case ')':
        if (open_.empty()) return invalid("unmatched )");
        if (open_.back() > 0) closed_.push_back(open_.back());
        open_.pop_back();
        out += ')';
        // The whole group now counts as one atom that carries the largest product found inside it.
        // In (a{10}b{20}){50} the group brings 20, and the outer count makes it 1000, which just
        // passes. The enclosing group has to hear of it too, hence note_count after the pop.
        last_count_ = group_counts_.back();
        group_counts_.pop_back();
        note_count(last_count_);
        last_ = Last::Atom;
        return std::nullopt;
      case '|':
        out += '|';
        last_ = Last::Nothing;
        return std::nullopt;
      case '*':
      case '+':
      case '?':
        return quantifier(std::string(1, c), out);
      case '{': return counted(out);
      case '}':
      case ']': return invalid(std::string("unescaped ") + c);
      default: {
        std::size_t length = 1;
        // Folding needs the whole character, and length then tells how many bytes to skip. Without
        // folding the bytes are copied one per step, and a quantifier after the last byte still
        // finds an atom.
        char32_t cp = fold_ ? code_point_at(p_, i_, length) : 0;
        if (fold_ && append_folded(out, cp)) {
          i_ += length - 1;
        } else {
          out += c;
        }
      }
    }
    last_ = Last::Atom;  // characters, classes, ".", "^" and "$"
    last_count_ = 1;
    return std::nullopt;
  }

  std::optional<Problem> escape(std::string& out) {
    if (i_ + 1 >= p_.size()) return invalid("trailing backslash");
    char e = p_[++i_];
    last_ = Last::Atom;
    last_count_ = 1;
    // The two refusals differ in fault. In (a)\1 the group is closed, so the pattern is good XPath
    // but Unsupported; in (a\1) group 1 is still open, so it is Invalid.
    if (e >= '1' && e <= '9') {
      std::string ref = std::string("back-reference \\") + e;
      bool closed = false;
      for (int g : closed_) closed = closed || g == e - '0';
      if (!closed) return invalid(ref + " names no group closed before it");
      return Problem{RegexFault::Unsupported, ref + " is not supported"};
    }
    if (auto spelled = detail::translate_multi_escape(e)) {
      out += *spelled;
      return std::nullopt;
    }
    if (e == 'p' || e == 'P') {
      std::size_t close = p_.find('}', i_);
      if (i_ + 1 >= p_.size() || p_[i_ + 1] != '{' || close == std::string_view::npos)
        return invalid("malformed \\p escape");
      // The name lies between the braces: for \p{Lu} at the start, i_ is 1 and close is 5, which
      // gives two characters from index 3. The brace check above keeps the length from going below
      // zero.
      auto spelled = detail::translate_property_escape(p_.substr(i_ + 2, close - i_ - 2), e == 'P', fold_);
      if (!spelled.ok()) return invalid(spelled.error().message);
      out += *spelled;
      i_ = close;
      return std::nullopt;
    }
    // The single-character escapes that are accepted; RE2 reads them the same way, so they are
    // copied as they are.
    static constexpr std::string_view kSingle = "nrt\\|.-^?*+{}()[]$";
    if (kSingle.find(e) == std::string_view::npos) return invalid(std::string("unknown escape \\") + e);
    out += '\\';
    out += e;
    return std::nullopt;
  }

  // quantifier: "*", "+", "?" or a count, after an atom; one "?" after a
  // quantifier makes it reluctant.
  std::optional<Problem> quantifier(const std::string& text, std::string& out) {
    if (last_ == Last::Quantified && text == "?") {
      last_ = Last::Reluctant;
    } else if (last_ == Last::Atom) {
      last_ = Last::Quantified;
    } else {
      return invalid("quantifier " + text + " follows nothing it could repeat");
    }
    out += text;
    return std::nullopt;
  }

  // {n}, {n,} or {n,m} with n <= m.
  std::optional<Problem> counted(std::string& out) {
    std::size_t start = i_;
    auto number = [&](unsigned& value) {
      std::size_t from = i_;
      value = 0;
      while (i_ < p_.size() && is_digit(p_[i_])) {
        // Stops growing once past the limit, so a long run of digits cannot overflow: the value
        // reaches 10009 at most and still compares as too large. The digits are consumed all the
        // same.
        if (value <= kMaxRepeat) value = value * 10 + static_cast<unsigned>(p_[i_] - '0');
        ++i_;
      }
      return i_ > from;
    };
    ++i_;
    unsigned lo = 0, hi = 0;
    bool ok = number(lo);
    bool bounded = true;
    if (ok && i_ < p_.size() && p_[i_] == ',') {
      ++i_;
      // No digits after the comma means {n,}; hi is then 0 and must not be compared.
      bounded = number(hi);
    } else {
      hi = lo;
    }
    ok = ok && i_ < p_.size() && p_[i_] == '}';
    // Clamped to the last character, so that the message for an unfinished "a{2" can still quote
    // it.
    std::size_t end = i_ < p_.size() ? i_ : p_.size() - 1;
    std::string text(p_.substr(start, end - start + 1));
    if (!ok) return invalid("malformed quantifier " + text);
    // Checked before the limit, so {2000,1500} is reported as Invalid and not as Unsupported.
    if (bounded && hi < lo) return invalid("quantifier " + text + " has its bounds reversed");
    if (lo > kMaxRepeat || (bounded && hi > kMaxRepeat))
      return Problem{RegexFault::Unsupported, "quantifier " + text + " counts past " + std::to_string(kMaxRepeat)};
    // Comes first because it checks that there is an atom to repeat; only then do the counts
    // matter.
    if (auto problem = quantifier(text, out)) return problem;
    return repeated(bounded ? hi : lo);
  }

  // RE2 refuses counts nested in counts whose product passes its limit
  // (its words: "invalid repetition size"), counting {n,m} as m and {n,} as n.
  std::optional<Problem> repeated(unsigned count) {
    // Multiplying by zero would wipe out the product and hide the counts already gathered inside
    // the atom.
    if (count == 0) return std::nullopt;
    last_count_ *= count;
    if (last_count_ > kMaxRepeat)
      return Problem{RegexFault::Unsupported, "nested repetition counts multiply to " +
                                                  std::to_string(last_count_) + ", past the limit of " +
                                                  std::to_string(kMaxRepeat)};
    note_count(last_count_);
    return std::nullopt;
  }

  // Outside groups there is nothing to record, as nothing can repeat the top level.
  void note_count(unsigned count) {
    if (!group_counts_.empty()) group_counts_.back() = std::max(group_counts_.back(), count);
  }

  std::string_view p_;
  bool fold_;
  bool dot_all_;
  std::size_t i_ = 0;
  Last last_ = Last::Nothing;
  int groups_ = 0;
  // The product of the counts around the last atom, and per open group the
  // largest such product inside it: at most kMaxRepeat, so no overflow.
  unsigned last_count_ = 1;
  std::vector<unsigned> group_counts_;
  std::vector<int> open_;    // per open group, its number (0: not capturing)
  std::vector<int> closed_;  // numbers of the groups closed so far
};

// Unknown letters are ignored here; build() has refused them before. With q the flags m, s and x
// have no effect, because the literal branch returns before they are looked at.
std::optional<Problem> translate(std::string_view pattern, std::string_view flags, std::string& out) {
  bool fold = false, multi = false, dot_all = false, strip = false, literal = false;
  for (char f : flags) {
    fold |= f == 'i';
    multi |= f == 'm';
    dot_all |= f == 's';
    strip |= f == 'x';
    literal |= f == 'q';
  }
  // "i" matches the case variants that UCASE's and LCASE's mappings define,
  // spelled out as classes instead of RE2's own folding.
  if (literal) {
    if (!fold) {
      out += RE2::QuoteMeta(re2::StringPiece(pattern.data(), pattern.size()));
      return std::nullopt;
    }
    for (std::size_t i = 0; i < pattern.size();) {
      std::size_t length = 1;
      char32_t cp = code_point_at(pattern, i, length);
      if (!append_folded(out, cp)) out += RE2::QuoteMeta(re2::StringPiece(pattern.data() + i, length));
      i += length;
    }
    return std::nullopt;
  }
  // Passed to RE2 as a leading (?m), (?s) or (?ms).
  if (multi || dot_all) {
    out += "(?";
    if (multi) out += 'm';
    if (dot_all) out += 's';
    out += ')';
  }
  // Declared out here because pattern becomes a view of it and has to stay valid until the
  // translation ends.
  std::string stripped;
  if (strip) {
    stripped = without_spaces(pattern);
    pattern = stripped;
  }
  return Translator(pattern, fold, dot_all).run(out);
}

// Leaves regex null, which is how callers recognize a failure.
std::shared_ptr<CompiledRegex> failure(std::string_view pattern, Problem problem) {
  auto out = std::make_shared<CompiledRegex>();
  out->fault = problem.fault;
  out->message = std::string(problem.fault == RegexFault::Unsupported ? "unsupported" : "invalid") +
                 " regular expression \"" + std::string(pattern) + "\": " + problem.reason;
  // Moved last, since the message above is built from it.
  out->reason = std::move(problem.reason);
  return out;
}

// An XPath replacement in RE2's rewrite syntax: $N names a group, and a
// backslash makes the $ or backslash after it stand for itself.
base::Result<std::string> xpath_rewrite(std::string_view replacement, int groups) {
  std::string rewrite;
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    char c = replacement[i];
    if (c == '\\') {
      if (i + 1 < replacement.size() && (replacement[i + 1] == '\\' || replacement[i + 1] == '$')) {
        rewrite += replacement[i + 1] == '\\' ? "\\\\" : "$";
        ++i;
        continue;
      }
      return base::fail("invalid replacement string \"" + std::string(replacement) + "\"");
    }
    if (c == '$') {
      if (i + 1 >= replacement.size() || replacement[i + 1] < '0' || replacement[i + 1] > '9')
        return base::fail("invalid replacement string \"" + std::string(replacement) + "\"");
      // One digit is read, 0 included, which stands for the whole match in RE2 as well. "$1-\$"
      // becomes "\1-$".
      int group = replacement[++i] - '0';
      if (group > groups) continue;  // a group the pattern lacks stands for ""
      rewrite += '\\';
      rewrite += static_cast<char>('0' + group);
      continue;
    }
    rewrite += c;
  }
  return rewrite;
}

// Under q the replacement is as literal as the pattern: only RE2's own escape
// character is spelled.
std::string literal_rewrite(std::string_view replacement) {
  std::string rewrite;
  for (char c : replacement) {
    // A $ has no meaning in RE2's rewrite syntax and needs no escape.
    if (c == '\\') rewrite += '\\';
    rewrite += c;
  }
  return rewrite;
}

}  // namespace

std::optional<char> unknown_regex_flag(std::string_view flags) {
  for (char f : flags) {
    if (f != 'i' && f != 'm' && f != 's' && f != 'x' && f != 'q') return f;
  }
  return std::nullopt;
}

// Defined here, where RE2 is a complete type; the header only declares it, and the unique_ptr
// needs the full type to delete it.
Regex::~Regex() = default;

// Does the work without touching the cache. The result is not null: it holds either a regex or a
// fault with its texts.
std::shared_ptr<const CompiledRegex> Regex::build(std::string_view pattern, std::string_view flags) {
  if (auto letter = unknown_regex_flag(flags)) {
    auto out = failure(pattern, invalid(std::string("unknown flag ") + *letter));
    // Replaces the text from failure(), which would blame the pattern.
    out->message = "invalid regular expression flags \"" + std::string(flags) + "\": " + out->reason;
    return out;
  }
  std::string translated;
  if (auto problem = translate(pattern, flags, translated)) return failure(pattern, std::move(*problem));
  RE2::Options options;
  // Errors travel in the result, so RE2 need not log them.
  options.set_log_errors(false);
  options.set_encoding(RE2::Options::EncodingUTF8);
  auto re = std::make_unique<RE2>(translated, options);
  // The syntax was XPath's: what RE2 still refuses is past its limits.
  if (!re->ok()) return failure(pattern, Problem{RegexFault::Unsupported, re->error()});
  // The constructor is private, which rules out make_shared. The object is filled in while it is
  // still non-const; after that it is shared as const.
  std::shared_ptr<Regex> regex(new Regex());
  regex->re_ = std::move(re);
  regex->translated_ = std::move(translated);
  regex->literal_ = flags.find('q') != std::string_view::npos;
  auto out = std::make_shared<CompiledRegex>();
  out->regex = std::move(regex);
  return out;
}

std::shared_ptr<const CompiledRegex> Regex::prepare(std::string_view pattern, std::string_view flags) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const CompiledRegex>> cache;
  std::string key;
  key.reserve(pattern.size() + flags.size() + 1);
  // The NUL separates the two parts: without it flags "i" with pattern "s" and flags "is" with an
  // empty pattern would share an entry. Flag order counts, so "im" and "mi" are cached apart.
  key.append(flags).push_back('\0');
  key.append(pattern);
  {
    std::lock_guard lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  // Built without the lock, so a slow pattern does not hold up other threads. Two threads may
  // build the same one; emplace keeps the first, and each returns its own equivalent result.
  std::shared_ptr<const CompiledRegex> compiled = build(pattern, flags);
  std::lock_guard lock(mutex);
  // A bounded cache: patterns usually come from a handful of queries or shapes.
  if (cache.size() >= 4096) cache.clear();
  // Clearing drops only the cache's references; a regex in use lives on through its holders'
  // shared_ptr.
  cache.emplace(std::move(key), compiled);
  return compiled;
}

base::Result<std::shared_ptr<const Regex>> Regex::compile(std::string_view pattern,
                                                          std::string_view flags) {
  std::shared_ptr<const CompiledRegex> compiled = prepare(pattern, flags);
  if (!compiled->regex) return base::fail(compiled->message);
  return compiled->regex;
}

bool Regex::search(std::string_view text) const {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re_);
}

base::Result<std::string> Regex::replace(std::string_view text,
                                         std::string_view replacement) const {
  // Tested on the empty text before the replacement is looked at, so "a*" fails here even if the
  // replacement is bad too.
  if (RE2::PartialMatch("", *re_))
    return base::fail("REPLACE pattern matches the empty string");
  std::string rewrite;
  if (literal_) {
    rewrite = literal_rewrite(replacement);
  } else {
    VZ_ASSIGN_OR_RETURN(rewrite, xpath_rewrite(replacement, re_->NumberOfCapturingGroups()));
  }
  std::string out(text);
  // Works in place on the copy; without a match the text comes back unchanged.
  RE2::GlobalReplace(&out, *re_, re2::StringPiece(rewrite));
  return out;
}

}  // namespace vezuzo::sparql
