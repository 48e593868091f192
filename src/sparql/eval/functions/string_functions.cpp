// Tags that differ only in ASCII letter case are the same tag; a result
// keeps the first argument's spelling.

#include "sparql/eval/functions/string_functions.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "rdf/iri.h"
#include "rdf/language_tag.h"
#include "sparql/eval/functions/builtins.h"
#include "sparql/eval/functions/case_mapping.h"
#include "sparql/eval/functions/value_bridge.h"
#include "xsd/compare.h"
#include "sparql/eval/functions/regex.h"
#include "sparql/eval/functions/term_compare.h"

namespace vezuzo::sparql {

namespace {

// Literal values are valid UTF-8; a stray byte counts as one character.
std::size_t char_length(std::string_view s, std::size_t at) {
  // Four bytes are the most a UTF-8 character takes. The result is at least 1, which the loops
  // over text need in order to advance.
  std::size_t n = base::decode_utf8(s.substr(at, 4)).length;
  return n ? n : 1;
}

// `length` is the value char_length gave for the same position. A stray byte is re-encoded, not
// copied, so 0xE9 is written as the two bytes of U+00E9 and the output remains valid UTF-8.
void append_char(std::string& out, std::string_view s, std::size_t at, std::size_t length) {
  base::DecodedChar c = base::decode_utf8(s.substr(at, 4));
  if (c.length) out.append(s.substr(at, length));
  else base::append_utf8(out, static_cast<unsigned char>(s[at]));
}

// A literal like `model`: same language tag (spelled as there), or simple.
void like(const TextArg& model, std::string text, TextValue& out) {
  out.text = std::move(text);
  out.language.assign(model.tagged ? model.language : std::string_view());
}

// The tag must be cleared because `out` may be reused and would otherwise keep the one from an
// earlier call.
void simple(std::string text, TextValue& out) {
  out.text = std::move(text);
  out.language.clear();
}

// The return value means that there is a result, not what the result is; a false answer also
// returns true.
bool answer(bool value, TextValue& out) {
  out.term = boolean_term(value);
  return true;
}

// Argument compatibility of two-string functions.
bool compatible(const TextArg& a, const TextArg& b) {
  // The rule is not symmetric. A simple second argument goes with either kind of first one, while
  // "b"@en needs a first argument tagged en, in whatever letter case.
  if (!a.string_literal() || !b.string_literal()) return false;
  if (!b.tagged) return true;
  return a.tagged && base::ascii_equal_ignoring_case(a.language, b.language);
}

bool lang_matches(std::string_view tag, std::string_view range) {
  if (range == "*") return !tag.empty();
  // The range must end at a subtag boundary: "en" matches "en-GB", where tag[2] is '-', but not
  // "eng", where it is 'g'.
  if (tag.size() < range.size() || (tag.size() > range.size() && tag[range.size()] != '-'))
    return false;
  return base::ascii_equal_ignoring_case(tag.substr(0, range.size()), range);
}

// A SUBSTR position: an xsd:integer or a type derived from it.
std::optional<double> as_position(const TextArg& a) {
  if (!a.literal || a.tagged) return std::nullopt;
  // Short xsd:integer forms, the usual SUBSTR positions, without a value.
  if (a.text.size() <= 15 && a.datatype == rdf::kXsdInteger) {
    long long v = 0;
    std::string_view t = a.text;
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text has to be consumed. Anything from_chars leaves over, such as trailing space,
    // is not refused here but goes on to the general parser below.
    if (!t.empty() && t[0] != '+' && ec == std::errc() && end == t.data() + t.size())
      return static_cast<double>(v);
  }
  const xsd::Datatype datatype = xsd::datatype_from_iri(a.datatype);
  // Decimals and doubles are refused even when their value is whole, so SUBSTR with 2.0 as a
  // position is an error.
  if (!xsd::is_integer_family(datatype)) return std::nullopt;
  auto n = xsd::parse_value(a.text, datatype);
  if (!n.ok()) return std::nullopt;
  return xsd::numeric_as_double(*n);
}

// Spelled in upper case and compared exactly by text_op, so a name in another case is not
// recognised.
constexpr std::pair<std::string_view, TextOp> kOps[] = {
    {"STR", TextOp::Str},
    {"LANG", TextOp::Lang},
    {"STRLEN", TextOp::StrLen},
    {"UCASE", TextOp::UCase},
    {"LCASE", TextOp::LCase},
    {"SUBSTR", TextOp::Substr},
    {"STRSTARTS", TextOp::StrStarts},
    {"STRENDS", TextOp::StrEnds},
    {"CONTAINS", TextOp::Contains},
    {"STRBEFORE", TextOp::StrBefore},
    {"STRAFTER", TextOp::StrAfter},
    {"ENCODE_FOR_URI", TextOp::EncodeForUri},
    {"CONCAT", TextOp::Concat},
    {"LANGMATCHES", TextOp::LangMatches},
    {"REGEX", TextOp::Regex},
    {"REPLACE", TextOp::Replace},
    {"STRLANG", TextOp::StrLang},
    {"STRDT", TextOp::StrDt},
};

}  // namespace

std::optional<TextOp> text_op(std::string_view name) {
  for (const auto& [n, op] : kOps)
    if (n == name) return op;
  return std::nullopt;
}

rdf::Term TextValue::to_term() const {
  // The order gives precedence: a borrowed term wins over `term`, and text is used only when
  // neither applies. That is why call_text resets both before it starts.
  if (borrowed) return *borrowed;
  if (!is_text()) return term;
  if (language.empty()) return rdf::Term::literal(text);
  return rdf::Term::lang_literal(text, language);
}

std::shared_ptr<const Regex> regex_for_call(std::string_view pattern, std::string_view flags,
                                            std::optional<base::Error>* failure) {
  std::shared_ptr<const CompiledRegex> compiled = Regex::prepare(pattern, flags);
  // Only an unsupported pattern is reported, and an error already recorded is kept. An invalid
  // pattern shows just as a null regex, which callers treat as an ordinary failed call.
  if (!compiled->regex && compiled->fault == RegexFault::Unsupported && failure && !*failure)
    *failure = base::fail(compiled->message);
  return compiled->regex;
}

// Separates a false answer from no answer: nullopt means wrong arguments, an unusable pattern or
// an operation that is not a test.
std::optional<bool> text_test(TextOp op, std::span<const TextArg> args, std::optional<base::Error>* failure) {
  const std::size_t n = args.size();
  switch (op) {
    case TextOp::StrStarts:
    case TextOp::StrEnds:
    case TextOp::Contains: {
      if (n != 2 || !compatible(args[0], args[1])) return std::nullopt;
      std::string_view a = args[0].text, b = args[1].text;
      // An empty second argument is a prefix, suffix and substring of each text, so these three
      // answer true for it.
      return op == TextOp::StrStarts ? a.starts_with(b)
             : op == TextOp::StrEnds ? a.ends_with(b)
                                     : a.find(b) != std::string_view::npos;
    }
    case TextOp::LangMatches:
      if (n != 2 || !args[0].simple || !args[1].simple) return std::nullopt;
      return lang_matches(args[0].text, args[1].text);
    case TextOp::Regex: {
      if (n < 2 || n > 3 || !args[0].string_literal() || !args[1].simple) return std::nullopt;
      if (n == 3 && !args[2].simple) return std::nullopt;
      auto re = regex_for_call(args[1].text, n == 3 ? args[2].text : "", failure);
      if (!re) return std::nullopt;
      return re->search(args[0].text);
    }
    default: return std::nullopt;
  }
}

// Returns false when the call is an error, and `out` must not be read then. On success the result
// is either in `term` or in `text` with `language`, never in both, which is why `term` is emptied
// first.
bool call_text(TextOp op, std::span<const TextArg> args, TextValue& out, std::optional<base::Error>* failure) {
  out.borrowed = nullptr;
  out.term = rdf::Term();
  const std::size_t n = args.size();
  auto arity = [&](std::size_t lo, std::size_t hi) { return n >= lo && n <= hi; };
  switch (op) {
    case TextOp::Str:
      // Blank nodes are refused, while an IRI passes and gives its text.
      if (n != 1 || args[0].blank) return false;
      simple(std::string(args[0].text), out);
      return true;
    case TextOp::Lang:
      if (n != 1 || !args[0].literal) return false;
      simple(std::string(args[0].language), out);
      return true;
    case TextOp::StrLen: {
      if (n != 1 || !args[0].string_literal()) return false;
      std::string_view t = args[0].text;
      std::size_t count = 0;
      // Counts code points and not bytes: a two-byte character such as U+00E9 adds one, because
      // the step is its byte length.
      for (std::size_t i = 0; i < t.size(); i += char_length(t, i)) ++count;
      out.term = rdf::Term::typed_literal(std::to_string(count), datatype_term(xsd::Datatype::Integer));
      return true;
    }
    case TextOp::UCase:
    case TextOp::LCase:
      if (n != 1 || !args[0].string_literal()) return false;
      like(args[0], op == TextOp::UCase ? uppercase_text(args[0].text) : lowercase_text(args[0].text),
           out);
      return true;
    case TextOp::Substr: {
      if (!arity(2, 3) || !args[0].string_literal()) return false;
      auto start = as_position(args[1]);
      if (!start) return false;
      // XPath positions: characters p with start <= p < start + length.
      double first = *start;
      // Infinity as the end lets the loop run to the end of the text when no length is given.
      double last = HUGE_VAL;
      if (n == 3) {
        auto len = as_position(args[2]);
        if (!len) return false;
        last = first + *len;
      }
      std::string_view t = args[0].text;
      std::string text;
      double p = 1;
      // Positions start at 1 and may lie outside the text. SUBSTR("motor", 0, 3) has first 0 and
      // last 3, so p = 1 and p = 2 are kept and the result is "mo". Doubles make out-of-range
      // positions harmless to compare.
      for (std::size_t i = 0; i < t.size() && p < last; p += 1) {
        std::size_t length = char_length(t, i);
        if (p >= first) append_char(text, t, i, length);
        i += length;
      }
      like(args[0], std::move(text), out);
      return true;
    }
    case TextOp::StrStarts:
    case TextOp::StrEnds:
    case TextOp::Contains:
    case TextOp::LangMatches:
    case TextOp::Regex: {
      auto answered = text_test(op, args, failure);
      // A nullopt from text_test becomes false here, and an answer of either value becomes a
      // boolean term.
      return answered && answer(*answered, out);
    }
    case TextOp::StrBefore:
    case TextOp::StrAfter: {
      if (n != 2 || !compatible(args[0], args[1])) return false;
      std::string_view a = args[0].text, b = args[1].text;
      // Searching bytes is enough, since in valid UTF-8 a match cannot begin in the middle of a
      // character.
      std::size_t at = a.find(b);
      // Not found gives an empty string without a tag, whereas an empty piece that was found keeps
      // the tag. STRBEFORE("abc"@en, "") finds at = 0 and gives ""@en; STRAFTER with the same
      // arguments gives "abc"@en.
      if (at == std::string_view::npos) simple(std::string(), out);
      else like(args[0], std::string(op == TextOp::StrBefore ? a.substr(0, at) : a.substr(at + b.size())), out);
      return true;
    }
    case TextOp::EncodeForUri: {
      if (n != 1 || !args[0].string_literal()) return false;
      std::string text;
      // Works on bytes, so a character outside ASCII yields one escape per byte. The unsigned type
      // keeps bytes above 0x7F from turning negative before they are written as hex.
      for (unsigned char c : args[0].text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.' || c == '~') {
          text += char(c);
        } else {
          text += '%';
          base::append_hex(text, c, 2);
        }
      }
      simple(std::move(text), out);
      return true;
    }
    case TextOp::Concat: {
      std::string text;
      // With no arguments this is false, which yields a simple empty string and keeps args[0]
      // below from being read.
      bool same_lang = n > 0;
      for (const auto& a : args) {
        if (!a.string_literal()) return false;
        text += a.text;
        // One argument without the common tag settles it, but the loop goes on, since later
        // arguments must still be checked and appended.
        if (!a.tagged || !base::ascii_equal_ignoring_case(a.language, args[0].language))
          same_lang = false;
      }
      out.text = std::move(text);
      out.language.assign(same_lang ? args[0].language : std::string_view());
      return true;
    }
    case TextOp::Replace: {
      if (!arity(3, 4) || !args[0].string_literal() || !args[1].simple || !args[2].simple)
        return false;
      if (n == 4 && !args[3].simple) return false;
      auto re = regex_for_call(args[1].text, n == 4 ? args[3].text : "", failure);
      if (!re) return false;
      auto text = re->replace(args[0].text, args[2].text);
      if (!text.ok()) return false;
      // The result takes the tag of the input text; the pattern, replacement and flags have to be
      // simple.
      like(args[0], std::move(*text), out);
      return true;
    }
    // The made term must be well formed: a BCP 47 tag, a datatype that is an
    // absolute IRI and no rdf:langString, which needs a tag.
    case TextOp::StrLang:
      // The first argument must be simple, so STRLANG cannot replace a tag that is already there.
      if (n != 2 || !args[0].simple || !args[1].simple ||
          !rdf::is_well_formed_language_tag(args[1].text))
        return false;
      out.text.assign(args[0].text);
      out.language.assign(args[1].text);
      return true;
    case TextOp::StrDt:
      if (n != 2 || !args[0].simple || !args[1].iri || args[1].text == rdf::kRdfLangString ||
          !rdf::validate_absolute_iri(args[1].text).ok())
        return false;
      out.term = rdf::Term::typed_literal(args[0].text, args[1].text);
      return true;
  }
  // Reached only when `op` matches no case, as each case above returns.
  return false;
}

// `known` separates the two reasons for nullopt: false when the name is not a text function, so
// the caller can look elsewhere, and true when the call itself failed.
std::optional<rdf::Term> call_string_function(std::string_view name,
                                              std::span<const rdf::Term> args,
                                              FunctionContext&, bool& known) {
  auto op = text_op(name);
  known = op.has_value();
  if (!op) return std::nullopt;
  for (const auto& a : args)
    if (a.is_null()) return std::nullopt;
  // Four is the largest fixed argument count, that of REPLACE with flags, so normally no vector is
  // allocated. CONCAT can take more and then uses `many`.
  std::array<TextArg, 4> few;
  std::vector<TextArg> many;
  if (args.size() > few.size()) many.resize(args.size());
  std::span<TextArg> views = many.empty() ? std::span<TextArg>(few.data(), args.size())
                                          : std::span<TextArg>(many);
  for (std::size_t i = 0; i < args.size(); ++i) views[i] = TextArg::of(args[i]);
  TextValue out;
  if (!call_text(*op, views, out)) return std::nullopt;
  return out.to_term();
}

}  // namespace vezuzo::sparql
