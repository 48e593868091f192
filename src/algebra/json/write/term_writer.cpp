/*
 * Writes RDF terms, IRIs and literals as JSON by calling an emitter piece by piece. The walkers
 * place every comma themselves, so the order of calls is the grammar of the output. A null term
 * becomes a JSON null in place of an object, and the literal forms share one tail helper for
 * language and datatype.
 */
#include "algebra/json/write/writers.h"

namespace vezuzo::algebra::json {

namespace {

// The optional "language" / "datatype" members of a literal, each preceded by
// a comma; a plain string literal has neither.
template <class E>
void write_literal_tail(E& e, const rdf::Term& literal) {
  if (literal.has_language()) {
    e.comma();
    e.key("language");
    e.string(literal.language());
    // A language-tagged literal stops here, so "language" and "datatype" never appear together.
    return;
  }
  std::string_view datatype = literal.datatype_iri();
  if (!datatype.empty() && datatype != rdf::kXsdString) {
    e.comma();
    e.key("datatype");
    e.string(datatype);
  }
}

}  // namespace

template <class E>
void write_term(E& e, const rdf::Term& term) {
  if (term.is_null()) {
    e.null();
    return;
  }
  e.begin_object();
  e.key("type");
  switch (term.kind()) {
    case rdf::TermKind::Iri:
      e.name("uri");
      break;
    case rdf::TermKind::Blank:
      e.name("bnode");
      break;
    case rdf::TermKind::Literal:
      e.name("literal");
      break;
  }
  e.comma();
  e.key("value");
  e.string(term.value());
  // The tail opens with a comma, so it must follow a finished member, here "value".
  if (term.kind() == rdf::TermKind::Literal) write_literal_tail(e, term);
  e.end_object();
}

template <class E>
void write_iri_text(E& e, std::string_view iri) {
  e.begin_object();
  e.key("value");
  e.string(iri);
  e.end_object();
}

template <class E>
void write_iri(E& e, const rdf::Term& iri) {
  if (iri.is_null()) {
    e.null();
    return;
  }
  write_iri_text(e, iri.value());
}

template <class E>
void write_literal(E& e, const rdf::Term& literal) {
  if (literal.is_null()) {
    e.null();
    return;
  }
  e.begin_object();
  e.key("value");
  e.string(literal.value());
  // A term of another kind passed here gets only its "value" member, with no tail.
  if (literal.kind() == rdf::TermKind::Literal) write_literal_tail(e, literal);
  e.end_object();
}

VZ_JSON_INSTANTIATE(write_term, const rdf::Term&);
VZ_JSON_INSTANTIATE(write_iri, const rdf::Term&);
VZ_JSON_INSTANTIATE(write_iri_text, std::string_view);
VZ_JSON_INSTANTIATE(write_literal, const rdf::Term&);

}  // namespace vezuzo::algebra::json
