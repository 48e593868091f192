/*
 * Tests a term by its kind: IRIs go to validate_absolute_iri, blank labels and language tags to
 * two scanners that walk the text once from the left. Nothing is kept between calls, and a null
 * term fails.
 */
#include "rdf/well_formed_term.h"

#include "base/utf8.h"
#include "rdf/iri.h"
#include "rdf/name_chars.h"
#include "rdf/vocabulary.h"

namespace vezuzo::rdf {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_language_tag_syntax(std::string_view tag) {
  std::size_t i = 0;
  while (i < tag.size() && is_ascii_alpha(tag[i])) ++i;
  if (i == 0) return false;
  while (i < tag.size()) {
    if (tag[i] != '-') return false;
    // Each '-' needs at least one letter or digit after it, so "en-" and "en--x" fail while
    // "de-1996" passes.
    const std::size_t start = ++i;
    while (i < tag.size() && (is_ascii_alpha(tag[i]) || is_ascii_digit(tag[i]))) ++i;
    if (i == start) return false;
  }
  return true;
}

bool is_blank_node_label(std::string_view label) {
  if (label.empty()) return false;
  std::uint32_t last = 0;
  for (std::size_t i = 0; i < label.size();) {
    base::DecodedChar c = base::decode_utf8(label.substr(i));
    if (c.length == 0) return false;
    // A digit may open a label but '.' may not; a later '.' is let through, and the check after
    // the loop turns away a trailing one: "1.b" passes, "b." fails.
    const bool ok = i == 0 ? is_pn_chars_u(c.code_point) || is_ascii_digit(label[0])
                           : is_pn_chars(c.code_point) || c.code_point == '.';
    if (!ok) return false;
    last = c.code_point;
    i += c.length;
  }
  return last != '.';
}

bool is_well_formed_term(const Term& term) {
  if (term.is_null()) return false;
  switch (term.kind()) {
    case TermKind::Iri:
      return validate_absolute_iri(term.value()).ok();
    case TermKind::Blank:
      return is_blank_node_label(term.value());
    case TermKind::Literal:
      if (term.has_language()) return is_language_tag_syntax(term.language());
      if (term.datatype_iri() == kXsdString) return true;
      // A literal without a tag cannot be an rdf:langString, so that datatype is refused even
      // though its IRI is valid.
      return term.datatype_iri() != kRdfLangString && validate_absolute_iri(term.datatype_iri()).ok();
  }
  return false;
}

}  // namespace vezuzo::rdf
