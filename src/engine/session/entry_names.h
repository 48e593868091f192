#pragma once
// The check every validation road makes of the entry shape names it is
// given: a name that matches no shape would silently select nothing, and a
// failing graph would pass. Error: "entry_shape_names {names} match no shape
// in the shapes graph" with the unmatched names quoted, in the caller's order.

#include <string>
#include <vector>

#include "base/result.h"
#include "engine/shape_eval/preparation.h"

namespace vezuzo::session {

// A name matches when it names a shape of the schema (trimmed, bare or in
// angle brackets) or is the IRI of a node described in the shapes graph.
base::Status check_entry_shape_names(const shape_eval::CompiledPreparation& preparation,
                                     const std::vector<std::string>& names);

}  // namespace vezuzo::session
