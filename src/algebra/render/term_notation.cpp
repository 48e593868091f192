// IRI compaction and the bare term and literal forms of the compact notation.

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "algebra/render/compact_notation.h"
#include "algebra/render/name_char_ranges.h"

namespace vezuzo::algebra {

namespace {

struct BuiltinPrefix {
  std::string_view prefix;
  std::string_view ns;
};

constexpr std::array<BuiltinPrefix, 5> kBuiltinPrefixes = {{
    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
    {"rdfs", "http://www.w3.org/2000/01/rdf-schema#"},
    {"sh", "http://www.w3.org/ns/shacl#"},
    {"xsd", "http://www.w3.org/2001/XMLSchema#"},
    {"owl", "http://www.w3.org/2002/07/owl#"},
}};

bool is_ascii_name_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// The next code point of UTF-8 text, advancing at; none for a malformed,
// overlong or surrogate sequence.
std::optional<std::uint32_t> next_code_point(std::string_view text, std::size_t& at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return std::nullopt;
  std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return std::nullopt;
  }
  at += length;
  return code;
}

// Alphabetic or numeric, for code points beyond ASCII.
bool is_unicode_name_char(std::uint32_t code) {
  const auto* end = std::end(detail::kNameCharRanges);
  const auto* it = std::upper_bound(
      std::begin(detail::kNameCharRanges), end, code,
      [](std::uint32_t c, const detail::CodePointRange& r) { return c < r.first; });
  return it != std::begin(detail::kNameCharRanges) && code <= (it - 1)->last;
}

}  // namespace

std::optional<std::string> split_prefixed_local(std::string_view iri, std::string_view ns) {
  if (iri.size() <= ns.size() || iri.substr(0, ns.size()) != ns) return std::nullopt;
  std::string_view local = iri.substr(ns.size());
  if (local.front() == '-' || local.front() == '.') return std::nullopt;
  for (std::size_t at = 0; at < local.size();) {
    auto code = next_code_point(local, at);
    if (!code) return std::nullopt;
    bool ok = *code < 0x80 ? is_ascii_name_char(static_cast<unsigned char>(*code))
                           : is_unicode_name_char(*code);
    if (!ok) return std::nullopt;
  }
  return std::string(local);
}

std::string compact_iri(const Prefixes& prefixes, std::string_view iri) {
  for (const auto& [prefix, ns] : prefixes.decls) {
    if (auto local = split_prefixed_local(iri, ns)) return prefix + ":" + *local;
  }
  for (const auto& builtin : kBuiltinPrefixes) {
    if (auto local = split_prefixed_local(iri, builtin.ns)) {
      return std::string(builtin.prefix) + ":" + *local;
    }
  }
  std::string out = "<";
  out += iri;
  out += '>';
  return out;
}

std::string render_literal(const rdf::Term& literal, const Prefixes& prefixes) {
  std::string out(literal.value());
  if (literal.has_language()) {
    out += '@';
    out += literal.language();
    return out;
  }
  std::string_view datatype = literal.datatype_iri();
  if (datatype.empty() || datatype == rdf::kXsdString) return out;
  out += "^^";
  out += compact_iri(prefixes, datatype);
  return out;
}

std::string render_term(const rdf::Term& term, const Prefixes& prefixes) {
  if (term.is_iri()) return compact_iri(prefixes, term.value());
  if (term.is_blank()) return "_:" + std::string(term.value());
  if (term.is_literal()) return render_literal(term, prefixes);
  return std::string();
}

}  // namespace vezuzo::algebra
