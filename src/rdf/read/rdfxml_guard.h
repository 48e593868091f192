#pragma once
// Checks an RDF/XML document before the XML parser sees it, so that nothing
// in it can reach outside the document or make the parser work without bound.
// Refused: encodings whose markup is not ASCII bytes, a DOCTYPE with external
// identifiers or parameter entities, entities whose text holds markup or
// refers to itself, entity text expanding past a budget, elements nested
// deeper than kMaxNestingDepth and elements with more than
// kMaxXmlAttributes attributes. Errors carry "line L: " where a line is known.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"

namespace vezuzo::rdf {

// libxml2 compares each attribute with all earlier ones of its element.
inline constexpr std::size_t kMaxXmlAttributes = 1000;
// Text that entity references may add to a document, beyond its own size.
inline constexpr std::size_t kMaxEntityExpansion = std::size_t{32} << 20;

// What the check learnt of a document it accepted: where the root element
// starts, and the text of each general entity of the internal subset
// (character references decoded, entity references left as written).
struct RdfXmlProlog {
  std::size_t body = 0;
  std::unordered_map<std::string, std::string> entities;
};

base::Status check_rdfxml_markup(std::string_view document, RdfXmlProlog* prolog = nullptr);

}  // namespace vezuzo::rdf
