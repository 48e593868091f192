// IRI compaction and the bare term and literal forms of the compact notation.

#include <array>
#include <cstdint>
#include <utility>

#include "algebra/render/compact_notation.h"
#include "algebra/render/name_char_ranges.h"
#include "base/utf8.h"
#include "rdf/vocabulary.h"

namespace vezuzo::algebra {

namespace {

struct BuiltinPrefix {
  std::string_view prefix;
  std::string_view ns;
};

// Tried by compact_iri after the declared prefixes, so a declaration for one of these namespaces
// takes precedence.
constexpr std::array<BuiltinPrefix, 5> kBuiltinPrefixes = {{
    {"rdf", rdf::kRdfNs},
    {"rdfs", "http://www.w3.org/2000/01/rdf-schema#"},
    {"sh", "http://www.w3.org/ns/shacl#"},
    {"xsd", rdf::kXsdNs},
    {"owl", "http://www.w3.org/2002/07/owl#"},
}};

bool is_ascii_name_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

}  // namespace

// Returns the part of the IRI after the namespace, or nothing if it cannot stand bare after a
// prefix. With the xsd namespace, "integer" passes, while a rest holding "/" or "#" is refused.
std::optional<std::string> split_prefixed_local(std::string_view iri, std::string_view ns) {
  // The IRI must be longer than the namespace, which also ensures that local.front() below has a
  // character to read.
  if (iri.size() <= ns.size() || iri.substr(0, ns.size()) != ns) return std::nullopt;
  std::string_view local = iri.substr(ns.size());
  if (local.front() == '-' || local.front() == '.') return std::nullopt;
  for (std::size_t at = 0; at < local.size();) {
    // Letters and digits beyond ASCII: the Alphabetic and numeric classes.
    base::DecodedChar c = base::decode_utf8(local.substr(at));
    // Refusing undecodable bytes also keeps the loop moving, since a zero length would not advance
    // it.
    if (c.length == 0) return std::nullopt;
    at += c.length;
    bool ok = c.code_point < 0x80 ? is_ascii_name_char(static_cast<unsigned char>(c.code_point))
                                  : base::in_ranges(detail::kNameCharRanges, c.code_point);
    if (!ok) return std::nullopt;
  }
  return std::string(local);
}

// The first declaration that splits the IRI wins, not the one with the longest namespace, so the
// order of decls matters. An IRI that no prefix fits is written whole in angle brackets.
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

// Writes the value without quotes or escapes, followed by "@" and the language or "^^" and the
// datatype, as in "5^^xsd:integer". Language is tested first, so a tagged literal never shows a
// datatype.
std::string render_literal(const rdf::Term& literal, const Prefixes& prefixes) {
  std::string out(literal.value());
  if (literal.has_language()) {
    out += '@';
    out += literal.language();
    return out;
  }
  std::string_view datatype = literal.datatype_iri();
  // Plain strings and literals without a datatype read the same: just the value.
  if (datatype.empty() || datatype == rdf::kXsdString) return out;
  out += "^^";
  out += compact_iri(prefixes, datatype);
  return out;
}

// A term that is none of the three kinds gives an empty string.
std::string render_term(const rdf::Term& term, const Prefixes& prefixes) {
  if (term.is_iri()) return compact_iri(prefixes, term.value());
  if (term.is_blank()) return "_:" + std::string(term.value());
  if (term.is_literal()) return render_literal(term, prefixes);
  return std::string();
}

}  // namespace vezuzo::algebra
