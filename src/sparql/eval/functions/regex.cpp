#include "sparql/eval/functions/regex.h"

#include <re2/re2.h>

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

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

base::Error bad_pattern(std::string_view pattern, std::string_view why) {
  return base::fail("invalid regular expression \"" + std::string(pattern) + "\": " +
                    std::string(why));
}

// Multi-character escapes of XPath outside a character class, in RE2's spelling.
struct EscapeForm {
  char letter;
  const char* outside;
};
constexpr EscapeForm kEscapes[] = {
    {'d', "\\p{Nd}"},
    {'D', "\\P{Nd}"},
    {'w', "[\\p{L}\\p{M}\\p{N}\\p{S}]"},
    {'W', "[\\p{P}\\p{Z}\\p{C}]"},
    {'s', "[\\t\\n\\r ]"},
    {'S', "[^\\t\\n\\r ]"},
    {'i', "[\\p{L}_:]"},
    {'I', "[^\\p{L}_:]"},
    {'c', "[\\p{L}\\p{M}\\p{N}._:\\-\\x{B7}]"},
    {'C', "[^\\p{L}\\p{M}\\p{N}._:\\-\\x{B7}]"},
};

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

  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (strip && is_xml_space(c)) continue;
    if (c == '\\') {
      if (i + 1 >= pattern.size()) return bad_pattern(pattern, "trailing backslash");
      char e = pattern[++i];
      if (e >= '0' && e <= '9') return bad_pattern(pattern, "back-references are not supported");
      const EscapeForm* form = nullptr;
      for (const auto& candidate : kEscapes)
        if (candidate.letter == e) form = &candidate;
      if (form) {
        out += form->outside;
        continue;
      }
      if (e == 'p' || e == 'P') {
        std::size_t close = pattern.find('}', i);
        if (i + 1 >= pattern.size() || pattern[i + 1] != '{' || close == std::string_view::npos)
          return bad_pattern(pattern, "malformed \\p escape");
        std::string_view name = pattern.substr(i + 2, close - i - 2);
        if (name.starts_with("Is")) return bad_pattern(pattern, "block escapes are not supported");
        out += detail::translate_property_escape(name, e == 'P', fold);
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
    switch (c) {
      case '[': {
        auto cls = detail::translate_char_class(pattern, i, fold);
        if (!cls.ok()) return bad_pattern(pattern, cls.error().message);
        out += *cls;
        break;
      }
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
