#pragma once
// lower_sh_path: the value of an sh:path triple (an IRI, an RDF list, or a
// blank node with sh:inversePath, sh:alternativePath, sh:zeroOrMorePath,
// sh:oneOrMorePath or sh:zeroOrOnePath) as an algebra Path built through the
// path builders. Errors (texts): "sh:path value is a literal", "unrecognized
// blank-node path expression", "cyclic sh:path expression" (a blank node that
// contains itself) and "sh:path nested deeper than {} levels
// (max_path_depth)". Reads the document only; any thread.

#include <cstddef>

#include "algebra/path.h"
#include "base/result.h"
#include "parse/parsed_rdf.h"
#include "rdf/term.h"

namespace vezuzo::parse::lower {

// Deep enough for any real path, shallow enough that the path's later walks
// (JSON, rendering) stay far from their own limits.
inline constexpr std::size_t kDefaultMaxPathDepth = 256;

base::Result<algebra::Path> lower_sh_path(const ParsedRdf& doc, const rdf::Term& term,
                                          std::size_t max_depth = kDefaultMaxPathDepth);

}  // namespace vezuzo::parse::lower
