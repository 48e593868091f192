#pragma once
// Checks an RDF/XML document before the XML parser sees it, so that nothing
// in it can reach outside the document or make the parser work without bound.
// Refused: encodings whose markup is not ASCII bytes, a DOCTYPE with external
// identifiers or parameter entities, entities whose text holds markup or
// refers to itself, entity text expanding past a budget, elements nested
// deeper than kMaxNestingDepth and elements with more than
// kMaxXmlAttributes attributes. Errors carry "line L: " where a line is known.

#include <cstddef>
#include <string_view>

#include "base/result.h"

namespace vezuzo::rdf {

// libxml2 compares each attribute with all earlier ones of its element.
inline constexpr std::size_t kMaxXmlAttributes = 1000;
// Text that entity references may add to a document, beyond its own size.
inline constexpr std::size_t kMaxEntityExpansion = std::size_t{32} << 20;

base::Status check_rdfxml_markup(std::string_view document);

}  // namespace vezuzo::rdf
