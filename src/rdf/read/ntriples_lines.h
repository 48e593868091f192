#pragma once
// The triples of an N-Triples document read line by line, each term read by
// the one-term reader, so blank-node labels stay as written: a delta names
// nodes the way the caller saw them, and a general reader would give every
// label a fresh node. Each triple once, in document order. Nothing is read
// recursively. Errors: "line {}, column {}: {}" (columns count bytes).

#include <string_view>
#include <vector>

#include "base/result.h"
#include "rdf/triple.h"

namespace vezuzo::rdf {

base::Result<std::vector<Triple>> read_ntriples_lines(std::string_view text);

}  // namespace vezuzo::rdf
