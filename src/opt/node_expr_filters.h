#pragma once
// Walks over node expressions with explicit stacks: the Filter shapes in the
// order a rewrite meets them (a Filter's input before its own shape, members
// and arguments in list order), and a copy with every Filter shape mapped.

#include <functional>
#include <vector>

#include "algebra/node_expr.h"
#include "algebra/shape_id.h"

namespace vezuzo::opt {

void filter_shapes_input_first(const algebra::NodeExpr& expr, std::vector<algebra::ShapeId>& out);

algebra::NodeExpr map_filter_shapes(const algebra::NodeExpr& expr,
                                    const std::function<algebra::ShapeId(algebra::ShapeId)>& map);

}  // namespace vezuzo::opt
