#pragma once
// Small helpers for algebra tests: IRIs under ex:, literals, and the prefix
// list that declares ex.

#include <string>
#include <string_view>

#include "algebra/path.h"
#include "algebra/prefixes.h"
#include "rdf/term.h"

namespace vezuzo::algebra::testing {

inline constexpr std::string_view kEx = "http://example.org/";
inline constexpr std::string_view kXsd = "http://www.w3.org/2001/XMLSchema#";

inline rdf::Term ex(std::string_view local) { return rdf::Term::iri(std::string(kEx) + std::string(local)); }
inline Path pred(std::string_view local) { return Path::pred(ex(local)); }
inline rdf::Term typed(std::string_view lexical, std::string_view xsd_local) {
  return rdf::Term::typed_literal(lexical, std::string(kXsd) + std::string(xsd_local));
}
inline Prefixes ex_prefixes() { return Prefixes{{{"ex", std::string(kEx)}}}; }

}  // namespace vezuzo::algebra::testing
