#pragma once
// Node expressions of sh:expression, read straight from the shapes graph:
// sh:this, constants, paths, filter shapes, intersections and unions, each
// known by its keys as the lowering knows it (node_expression_form.h). The
// output is an ordered list, or none for another form (the expression is
// then ignored, as the lowering refuses it). An expression that calls a SPARQL
// function, or nests deeper than kMaxNodeExpressionDepth, sets the run's
// error: "node expression calls the function {}, which sh:expression does
// not evaluate", "node expression nested deeper than {} levels".

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/report/focus_validation.h"

namespace vezuzo::report {

inline constexpr std::size_t kMaxNodeExpressionDepth = 256;

std::optional<std::vector<rdf::Term>> eval_node_expression(ReportContext& context,
                                                           FocusState& state,
                                                           const rdf::Term& expression,
                                                           const rdf::Term& focus);

}  // namespace vezuzo::report
