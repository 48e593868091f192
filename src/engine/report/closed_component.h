#pragma once
// sh:closed: every data triple of a value node whose predicate is neither
// the IRI path of one of the shape's own property shapes nor listed in
// sh:ignoredProperties gives one result (predicate as path, object as value).

#include <vector>

#include "engine/report/focus_validation.h"
#include "parse/lower/reading.h"

namespace vezuzo::report {

void check_closed(ReportContext& context, const parse::lower::NodeView& view, const rdf::Term& shape,
                  const rdf::Term& focus, const std::vector<rdf::Term>& values,
                  std::vector<ReportResult>& results, const std::vector<rdf::Term>& messages);

}  // namespace vezuzo::report
