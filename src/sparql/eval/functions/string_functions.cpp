// String built-ins: argument compatibility and the language tag or datatype
// each result carries follow SPARQL's string-literal rules. Tags that differ
// only in ASCII letter case are the same tag; a result keeps the first
// argument's spelling.

#include <cmath>
#include <string>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "sparql/eval/functions/builtins.h"
#include "sparql/eval/functions/case_mapping.h"
#include "sparql/eval/functions/value_bridge.h"
#include "xsd/compare.h"
#include "sparql/eval/functions/regex.h"
#include "sparql/eval/functions/term_compare.h"

namespace vezuzo::sparql {

namespace {

// Literal values are valid UTF-8; a stray byte would count as one character.
std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    base::DecodedChar c = base::decode_utf8(s.substr(i, 4));
    out.push_back(c.length ? c.code_point : static_cast<unsigned char>(s[i]));
    i += c.length ? c.length : 1;
  }
  return out;
}

// A literal like `model` (same language tag, or a simple literal).
rdf::Term like(const rdf::Term& model, std::string_view text) {
  if (model.has_language()) return rdf::Term::lang_literal(text, model.language());
  return rdf::Term::literal(text);
}

// Argument compatibility of two-string functions.
bool compatible(const rdf::Term& a, const rdf::Term& b) {
  if (!is_string_literal(a) || !is_string_literal(b)) return false;
  if (!b.has_language()) return true;
  return a.has_language() && base::ascii_equal_ignoring_case(a.language(), b.language());
}

bool lang_matches(std::string_view tag, std::string_view range) {
  if (range == "*") return !tag.empty();
  if (tag.size() < range.size() || (tag.size() > range.size() && tag[range.size()] != '-'))
    return false;
  return base::ascii_equal_ignoring_case(tag.substr(0, range.size()), range);
}

std::optional<double> as_number(const rdf::Term& t) {
  auto n = parse_numeric(t);
  if (!n) return std::nullopt;
  return xsd::numeric_as_double(*n);
}

}  // namespace

std::optional<rdf::Term> call_string_function(std::string_view name,
                                              std::span<const rdf::Term> args,
                                              FunctionContext&, bool& known) {
  known = true;
  for (const auto& a : args)
    if (a.is_null()) return std::nullopt;
  const std::size_t n = args.size();
  auto arity = [&](std::size_t lo, std::size_t hi) { return n >= lo && n <= hi; };

  if (name == "STR") {
    if (n != 1 || args[0].is_blank()) return std::nullopt;
    return rdf::Term::literal(args[0].value());
  }
  if (name == "LANG") {
    if (n != 1 || !args[0].is_literal()) return std::nullopt;
    return rdf::Term::literal(args[0].language());
  }
  if (name == "STRLEN") {
    if (n != 1 || !is_string_literal(args[0])) return std::nullopt;
    return xsd_literal(std::to_string(code_points(args[0].value()).size()), "integer");
  }
  if (name == "UCASE" || name == "LCASE") {
    if (n != 1 || !is_string_literal(args[0])) return std::nullopt;
    std::string_view text = args[0].value();
    return like(args[0], name == "UCASE" ? uppercase_text(text) : lowercase_text(text));
  }
  if (name == "SUBSTR") {
    if (!arity(2, 3) || !is_string_literal(args[0])) return std::nullopt;
    auto start = as_number(args[1]);
    if (!start) return std::nullopt;
    auto chars = code_points(args[0].value());
    // XPath positions: characters p with round(start) <= p < round(start) + round(len).
    double first = std::round(*start);
    double last = HUGE_VAL;
    if (n == 3) {
      auto len = as_number(args[2]);
      if (!len) return std::nullopt;
      last = first + std::round(*len);
    }
    std::string out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
      double p = double(i + 1);
      if (p >= first && p < last) base::append_utf8(out, chars[i]);
    }
    return like(args[0], out);
  }
  if (name == "STRSTARTS" || name == "STRENDS" || name == "CONTAINS") {
    if (n != 2 || !compatible(args[0], args[1])) return std::nullopt;
    std::string_view a = args[0].value(), b = args[1].value();
    bool r = name == "STRSTARTS" ? a.starts_with(b)
             : name == "STRENDS" ? a.ends_with(b)
                                 : a.find(b) != std::string_view::npos;
    return boolean_term(r);
  }
  if (name == "STRBEFORE" || name == "STRAFTER") {
    if (n != 2 || !compatible(args[0], args[1])) return std::nullopt;
    std::string_view a = args[0].value(), b = args[1].value();
    std::size_t at = a.find(b);
    if (at == std::string_view::npos) return rdf::Term::literal("");
    return like(args[0], name == "STRBEFORE" ? a.substr(0, at) : a.substr(at + b.size()));
  }
  if (name == "ENCODE_FOR_URI") {
    if (n != 1 || !is_string_literal(args[0])) return std::nullopt;
    std::string out;
    for (unsigned char c : args[0].value()) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
          c == '-' || c == '_' || c == '.' || c == '~') {
        out += char(c);
      } else {
        out += '%';
        base::append_hex(out, c, 2);
      }
    }
    return rdf::Term::literal(out);
  }
  if (name == "CONCAT") {
    std::string out;
    bool same_lang = n > 0;
    for (const auto& a : args) {
      if (!is_string_literal(a)) return std::nullopt;
      out += a.value();
      if (!a.has_language() || !base::ascii_equal_ignoring_case(a.language(), args[0].language()))
        same_lang = false;
    }
    if (same_lang) return rdf::Term::lang_literal(out, args[0].language());
    return rdf::Term::literal(out);
  }
  if (name == "LANGMATCHES") {
    if (n != 2 || !is_simple_string(args[0]) || !is_simple_string(args[1])) return std::nullopt;
    return boolean_term(lang_matches(args[0].value(), args[1].value()));
  }
  if (name == "REGEX") {
    if (!arity(2, 3) || !is_string_literal(args[0]) || !is_simple_string(args[1]))
      return std::nullopt;
    if (n == 3 && !is_simple_string(args[2])) return std::nullopt;
    auto re = Regex::compile(args[1].value(), n == 3 ? args[2].value() : "");
    if (!re.ok()) return std::nullopt;
    return boolean_term((*re)->search(args[0].value()));
  }
  if (name == "REPLACE") {
    if (!arity(3, 4) || !is_string_literal(args[0]) || !is_simple_string(args[1]) ||
        !is_simple_string(args[2]))
      return std::nullopt;
    if (n == 4 && !is_simple_string(args[3])) return std::nullopt;
    auto re = Regex::compile(args[1].value(), n == 4 ? args[3].value() : "");
    if (!re.ok()) return std::nullopt;
    auto out = (*re)->replace(args[0].value(), args[2].value());
    if (!out.ok()) return std::nullopt;
    return like(args[0], *out);
  }
  if (name == "STRLANG") {
    if (n != 2 || !is_simple_string(args[0]) || !is_simple_string(args[1]) ||
        args[1].value().empty())
      return std::nullopt;
    return rdf::Term::lang_literal(args[0].value(), args[1].value());
  }
  if (name == "STRDT") {
    if (n != 2 || !is_simple_string(args[0]) || !args[1].is_iri()) return std::nullopt;
    return rdf::Term::typed_literal(args[0].value(), args[1].value());
  }
  known = false;
  return std::nullopt;
}

}  // namespace vezuzo::sparql
