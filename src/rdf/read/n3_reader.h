#pragma once
// N3 reader of our own: the Turtle grammar plus the N3 forms that keep to
// RDF: "=" (owl:sameAs), "=>" and "<=" (log:implies), "is ... of", "has",
// resource paths ("!" and "^") and { ... } formulas, which become named graphs
// (a fresh blank node names each). Refused with an error: @keywords, @forAll,
// @forSome, ?variables, literal subjects and non-IRI predicates; formulas when
// named graphs are not allowed ("Named graphs are not allowed"). Errors start
// with "line L, column C: "; nesting deeper than kMaxNestingDepth fails.

#include <string_view>

#include "base/result.h"
#include "rdf/read/reader.h"

namespace vezuzo::rdf {

base::Status read_n3(std::string_view bytes, const ReadOptions& options, QuadSink& sink);

}  // namespace vezuzo::rdf
