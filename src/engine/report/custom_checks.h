#pragma once
// The custom constraint components of one shape at one focus node on the W3C
// path. A component applies when the shape gives a value to each of its
// mandatory parameters and to at least one parameter, and the component has
// a validator for the shape's kind (node or property validator first, the
// generic one else). Each value of a single-parameter component is its own
// constraint. A SELECT validator runs once per focus, each solution one
// result; an ASK validator runs once per value node, false being a result.
// A solution's ?message comes before the validator's sh:message texts.
// Errors end the run (FocusState::error): a validator that fails while
// running or answers ?failure true ("custom constraint component <{}>
// failed at focus node {}: {}").

#include <vector>

#include "engine/report/focus_validation.h"

namespace vezuzo::report {

void check_custom_components(ReportContext& context, FocusState& state, const rdf::Term& shape,
                             const rdf::Term& focus, const ShapePath& path,
                             const std::vector<rdf::Term>& values, std::vector<ReportResult>& results,
                             const std::vector<rdf::Term>& inherited_messages);

}  // namespace vezuzo::report
