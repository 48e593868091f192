#pragma once
// The entry shape names a validation road is given: full IRIs (trimmed,
// bare or in angle brackets) or prefixed names resolved by the shapes
// graph's prefix declarations, and the check every road makes of them: a
// name that matches no shape would silently select nothing, and a failing
// graph would pass. Error: "entry_shape_names {names} match no shape in the
// shapes graph" with the unmatched names quoted as given, in the caller's order.

#include <string>
#include <vector>

#include "base/result.h"
#include "engine/shape_eval/preparation.h"
#include "parse/parsed_rdf.h"

namespace vezuzo::session {

// A name "p:local" whose prefix p the shapes document declares becomes the
// full IRI; anything else is kept as given (a full IRI such as "urn:x:S"
// then, and a prefixed name with an undeclared prefix names no shape).
std::string resolve_entry_shape_name(const parse::ParsedRdf& shapes, const std::string& name);
std::vector<std::string> resolve_entry_shape_names(const shape_eval::CompiledPreparation& preparation,
                                                   const std::vector<std::string>& names);

// The names, as given, that match no shape: a name matches when, resolved,
// it names a shape of the schema or is the IRI of a node described in the
// shapes graph.
std::vector<std::string> unmatched_entry_shape_names(const shape_eval::CompiledPreparation& preparation,
                                                     const std::vector<std::string>& names);
std::string unmatched_entry_names_text(const std::vector<std::string>& unmatched);

base::Status check_entry_shape_names(const shape_eval::CompiledPreparation& preparation,
                                     const std::vector<std::string>& names);

}  // namespace vezuzo::session
