#include "sparql/eval/functions/regex.h"

#include <re2/re2.h>

#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "base/utf8.h"
#include "sparql/eval/functions/case_mapping.h"

namespace vezuzo::sparql {

namespace {

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

base::Error bad_pattern(std::string_view pattern, std::string_view why) {
  return base::fail("invalid regular expression \"" + std::string(pattern) + "\": " +
                    std::string(why));
}

// Multi-character escapes of XPath whose RE2 spelling differs; the second
// form is for use inside a character class, where brackets cannot nest.
struct EscapeForm {
  char letter;
  const char* outside;
  const char* inside;
};
constexpr EscapeForm kEscapes[] = {
    {'d', "\\p{Nd}", "\\p{Nd}"},
    {'D', "\\P{Nd}", nullptr},
    {'w', "[\\p{L}\\p{M}\\p{N}\\p{S}]", "\\p{L}\\p{M}\\p{N}\\p{S}"},
    {'W', "[\\p{P}\\p{Z}\\p{C}]", "\\p{P}\\p{Z}\\p{C}"},
    {'s', "[\\t\\n\\r ]", "\\t\\n\\r "},
    {'S', "[^\\t\\n\\r ]", nullptr},
    {'i', "[\\p{L}_:]", "\\p{L}_:"},
    {'I', "[^\\p{L}_:]", nullptr},
    {'c', "[\\p{L}\\p{M}\\p{N}._:\\-\\x{B7}]", "\\p{L}\\p{M}\\p{N}._:\\-\\x{B7}"},
    {'C', "[^\\p{L}\\p{M}\\p{N}._:\\-\\x{B7}]", nullptr},
};

// The code point at text[i] and its length in bytes; a byte that does not
// start valid UTF-8 stands for itself.
char32_t code_point_at(std::string_view text, std::size_t i, std::size_t& length) {
  base::DecodedChar d = base::decode_utf8(text.substr(i));
  if (d.length == 0) {
    length = 1;
    return static_cast<unsigned char>(text[i]);
  }
  length = d.length;
  return static_cast<char32_t>(d.code_point);
}

void append_escaped(std::string& out, char32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
  out += buffer;
}

// A class of c's case variants when it has any; false leaves c to the caller.
bool append_folded(std::string& out, char32_t c) {
  const auto& variants = case_variants(c);
  if (variants.size() < 2) return false;
  out += '[';
  for (char32_t v : variants) append_escaped(out, v);
  out += ']';
  return true;
}

}  // namespace

base::Result<std::string> translate_xpath_regex(std::string_view pattern,
                                                std::string_view flags) {
  bool fold = false, multi = false, dot_all = false, strip = false, literal = false;
  for (char f : flags) {
    switch (f) {
      case 'i': fold = true; break;
      case 'm': multi = true; break;
      case 's': dot_all = true; break;
      case 'x': strip = true; break;
      case 'q': literal = true; break;
      default: return base::fail("invalid regular expression flags \"" + std::string(flags) + "\"");
    }
  }
  // "i" matches the case variants that UCASE's and LCASE's mappings define,
  // spelled out as classes instead of RE2's own folding.
  std::string out;
  if (!literal && (multi || dot_all)) {
    out += "(?";
    if (multi) out += 'm';
    if (dot_all) out += 's';
    out += ')';
  }
  if (literal) {
    if (!fold) return out + RE2::QuoteMeta(re2::StringPiece(pattern.data(), pattern.size()));
    for (std::size_t i = 0; i < pattern.size();) {
      std::size_t length = 1;
      char32_t cp = code_point_at(pattern, i, length);
      if (!append_folded(out, cp))
        out += RE2::QuoteMeta(re2::StringPiece(pattern.data() + i, length));
      i += length;
    }
    return out;
  }

  bool in_class = false;
  bool class_start = false;  // just after '[' or '[^'
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    bool at_class_start = class_start;
    class_start = false;
    if (strip && !in_class && is_xml_space(c)) continue;
    if (c == '\\') {
      if (i + 1 >= pattern.size()) return bad_pattern(pattern, "trailing backslash");
      char e = pattern[++i];
      if (e >= '0' && e <= '9') return bad_pattern(pattern, "back-references are not supported");
      const EscapeForm* form = nullptr;
      for (const auto& candidate : kEscapes)
        if (candidate.letter == e) form = &candidate;
      if (form) {
        if (!in_class) {
          out += form->outside;
        } else if (form->inside) {
          out += form->inside;
        } else {
          return bad_pattern(pattern, "negated escape inside a character class");
        }
        continue;
      }
      if (e == 'p' || e == 'P') {
        std::size_t close = pattern.find('}', i);
        if (i + 1 >= pattern.size() || pattern[i + 1] != '{' || close == std::string_view::npos)
          return bad_pattern(pattern, "malformed \\p escape");
        std::string_view name = pattern.substr(i + 2, close - i - 2);
        if (name.starts_with("Is")) return bad_pattern(pattern, "block escapes are not supported");
        out += '\\';
        out += e;
        out += '{';
        out += name;
        out += '}';
        i = close;
        continue;
      }
      static constexpr std::string_view kSingle = "nrt\\|.-^?*+{}()[]$";
      if (kSingle.find(e) == std::string_view::npos)
        return bad_pattern(pattern, std::string("unknown escape \\") + e);
      out += '\\';
      out += e;
      continue;
    }
    if (in_class) {
      if (c == '[') {
        if (i > 0 && pattern[i - 1] == '-') return bad_pattern(pattern, "class subtraction is not supported");
        return bad_pattern(pattern, "nested character class");
      }
      if (c == ']' && !at_class_start) {
        in_class = false;
        out += c;
        continue;
      }
      if (!fold) {
        out += c;
        continue;
      }
      std::size_t length = 1;
      char32_t first = code_point_at(pattern, i, length);
      out.append(pattern.substr(i, length));
      i += length - 1;
      char32_t last = first;
      if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']' &&
          pattern[i + 2] != '[' && pattern[i + 2] != '\\') {
        std::size_t end_length = 1;
        last = code_point_at(pattern, i + 2, end_length);
        out += '-';
        out.append(pattern.substr(i + 2, end_length));
        i += 1 + end_length;
      }
      std::vector<char32_t> variants;
      case_variants_of_range(first, last, variants);
      for (char32_t v : variants) append_escaped(out, v);
      continue;
    }
    switch (c) {
      case '[':
        in_class = true;
        class_start = true;
        out += c;
        if (i + 1 < pattern.size() && pattern[i + 1] == '^') {
          out += '^';
          ++i;
        }
        break;
      case '.':
        out += dot_all ? "." : "[^\\n\\r]";
        break;
      case '(':
        if (i + 1 < pattern.size() && pattern[i + 1] == '?') {
          if (i + 2 < pattern.size() && pattern[i + 2] == ':') {
            out += "(?:";
            i += 2;
            break;
          }
          return bad_pattern(pattern, "unsupported group syntax");
        }
        out += c;
        break;
      default: {
        std::size_t length = 1;
        char32_t cp = fold ? code_point_at(pattern, i, length) : 0;
        if (fold && append_folded(out, cp)) {
          i += length - 1;
          break;
        }
        out += c;
      }
    }
  }
  if (in_class) return bad_pattern(pattern, "unclosed character class");
  return out;
}

Regex::~Regex() = default;

base::Result<std::shared_ptr<const Regex>> Regex::compile(std::string_view pattern,
                                                          std::string_view flags) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::shared_ptr<const Regex>> cache;
  std::string key;
  key.reserve(pattern.size() + flags.size() + 1);
  key.append(flags).push_back('\0');
  key.append(pattern);
  {
    std::lock_guard lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  VZ_ASSIGN_OR_RETURN(std::string translated, translate_xpath_regex(pattern, flags));
  RE2::Options options;
  options.set_log_errors(false);
  options.set_encoding(RE2::Options::EncodingUTF8);
  auto re = std::make_unique<RE2>(translated, options);
  if (!re->ok()) return bad_pattern(pattern, re->error());
  std::shared_ptr<Regex> regex(new Regex());
  regex->re_ = std::move(re);
  regex->translated_ = std::move(translated);
  std::lock_guard lock(mutex);
  // A bounded cache: patterns usually come from a handful of queries or shapes.
  if (cache.size() >= 4096) cache.clear();
  cache.emplace(std::move(key), regex);
  return std::shared_ptr<const Regex>(regex);
}

bool Regex::search(std::string_view text) const {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re_);
}

base::Result<std::string> Regex::replace(std::string_view text,
                                         std::string_view replacement) const {
  if (RE2::PartialMatch("", *re_))
    return base::fail("REPLACE pattern matches the empty string");
  std::string rewrite;
  int groups = re_->NumberOfCapturingGroups();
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
      int group = replacement[++i] - '0';
      if (group > groups) continue;  // a group the pattern lacks stands for ""
      rewrite += '\\';
      rewrite += static_cast<char>('0' + group);
      continue;
    }
    rewrite += c;
  }
  std::string out(text);
  RE2::GlobalReplace(&out, *re_, re2::StringPiece(rewrite));
  return out;
}

}  // namespace vezuzo::sparql
