#pragma once
// SPARQL-based constraints (sh:sparql) of one shape at one focus node on the
// W3C path. Each solution of a constraint's query is one result carrying the
// constraint node as sh:sourceConstraint; its ?message binding, when bound,
// is the result's message, else the constraint's sh:message texts filled
// with the solution. A constraint node with sh:deactivated true is skipped.
// Errors end the run (FocusState::error): a query that cannot be prepared,
// is not of its declared form or breaks the pre-binding rules ("SPARQL
// constraint {} is invalid: {}"), and a query that fails while running or
// answers ?failure true ("SPARQL constraint {} failed at focus node {}: {}").

#include <optional>
#include <vector>

#include "algebra/sparql_constraint.h"
#include "base/result.h"
#include "engine/report/focus_validation.h"

namespace vezuzo::report {

// None when the node carries no literal sh:select or sh:ask (the SELECT wins
// when it has both) or is deactivated.
base::Result<std::optional<algebra::SparqlConstraint>> compile_shape_sparql(
    const ReportContext& context, const rdf::Term& shape, const rdf::Term& sparql_node,
    const std::optional<algebra::Path>& path);

void check_sparql_constraints(ReportContext& context, FocusState& state, const rdf::Term& shape,
                              const rdf::Term& focus, const ShapePath& path,
                              std::vector<ReportResult>& results,
                              const std::vector<rdf::Term>& inherited_messages);

// Evaluates the shape's constraints once for all focus nodes ahead of the
// per-focus checks; failures are left for those checks to report.
void prefetch_shape_sparql(ReportContext& context, FocusState& state, const rdf::Term& shape,
                           const std::vector<rdf::Term>& focus_nodes);

}  // namespace vezuzo::report
