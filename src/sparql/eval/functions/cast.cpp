// XPath casts as SPARQL allows them between strings, numbers, booleans and
// dateTimes. A cast of an invalid value, or between types with no cast, is an
// error (none).

#include <cmath>

#include "sparql/eval/functions/builtins.h"
#include "sparql/eval/functions/value_bridge.h"
#include "xsd/cast.h"
#include "sparql/eval/functions/term_compare.h"

namespace vezuzo::sparql {


bool is_cast_datatype(std::string_view iri) {
  xsd::Datatype t = xsd::datatype_from_iri(iri);
  return t != xsd::Datatype::Other && t != xsd::Datatype::LangString;
}

std::optional<rdf::Term> cast_to(std::string_view iri, const rdf::Term& v) {
  if (v.is_blank() || v.has_language()) return std::nullopt;
  if (v.is_iri()) {
    if (xsd::datatype_from_iri(iri) != xsd::Datatype::String) return std::nullopt;
    return rdf::Term::literal(v.value());
  }
  auto out = xsd::cast_to(v.value(), v.datatype_iri(), iri);
  if (!out.ok()) return std::nullopt;
  rdf::Term t = value_term(*out);
  if (t.is_null()) return std::nullopt;
  return t;
}

}  // namespace vezuzo::sparql
