#pragma once
// Property witnesses of a session, as the plain records the Python class is
// made from, and the key path parsed against the shapes document's own
// prefixes. Error: "invalid key_path: {}" with the parser's text; a run that
// stops gives its text.

#include <optional>
#include <string_view>
#include <vector>

#include "algebra/path.h"
#include "base/result.h"
#include "engine/shape_eval/preparation.h"
#include "python/classes/property_witness.h"
#include "python/session/validation_inputs.h"

namespace vezuzo::python::session {

base::Result<algebra::Path> parse_key_path(const shape_eval::CompiledPreparation& preparation, std::string_view text);

base::Result<std::vector<classes::PropertyWitnessRecord>> witness_records(Session& session,
                                                                          const std::optional<algebra::Path>& key_path);

}  // namespace vezuzo::python::session
