#pragma once
// sh:equals, sh:disjoint, sh:lessThan and sh:lessThanOrEquals: the value
// nodes compared with the values another property has at the focus node.
// Results are templated with the offending value and the shape's path.

#include <optional>
#include <vector>

#include "engine/report/focus_validation.h"
#include "parse/lower/reading.h"

namespace vezuzo::report {

void check_property_pairs(ReportContext& context, const parse::lower::NodeView& view,
                          const rdf::Term& shape, const rdf::Term& focus,
                          const std::optional<rdf::Term>& path_node,
                          const std::vector<rdf::Term>& values, std::vector<ReportResult>& results,
                          const std::vector<rdf::Term>& inherited_messages);

}  // namespace vezuzo::report
