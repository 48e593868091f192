/*
 * Walks a node expression tree in post-order with a heap-allocated stack in place of recursion, so
 * nesting depth does not consume the call stack. One walk appends the shape id of each Filter to a
 * list, the other rebuilds the tree bottom-up and maps those ids on the way. Both see a node's
 * operands through child_count and child_at, so the listed order equals the order in which map is
 * called.
 */
#include "opt/node_expr_filters.h"

#include <cstddef>
#include <utility>

namespace vezuzo::opt {

using algebra::NodeExpr;
using algebra::NodeExprKind;
using algebra::ShapeId;

namespace {

std::size_t child_count(const NodeExpr& e) {
  switch (e.kind()) {
    case NodeExprKind::Filter: return 1;
    case NodeExprKind::Intersection:
    case NodeExprKind::Union:
    case NodeExprKind::Function: return e.members().size();
    default: return 0;
  }
}

const NodeExpr& child_at(const NodeExpr& e, std::size_t i) {
  return e.is(NodeExprKind::Filter) ? e.input() : e.members()[i];
}

struct Frame {
  explicit Frame(const NodeExpr* e) : expr(e) {}
  const NodeExpr* expr;
  std::size_t next = 0;
  std::vector<NodeExpr> done;
};

}  // namespace

void filter_shapes_input_first(const NodeExpr& expr, std::vector<ShapeId>& out) {
  std::vector<std::pair<const NodeExpr*, std::size_t>> stack;
  stack.push_back({&expr, 0});
  while (!stack.empty()) {
    auto& [e, next] = stack.back();
    if (next < child_count(*e)) {
      // next is advanced before the push, because growing the stack can move its entries and leave
      // e and next dangling.
      const NodeExpr* child = &child_at(*e, next++);
      stack.push_back({child, 0});
      continue;
    }
    if (e->is(NodeExprKind::Filter)) out.push_back(e->shape());
    stack.pop_back();
  }
}

NodeExpr map_filter_shapes(const NodeExpr& expr, const std::function<ShapeId(ShapeId)>& map) {
  std::vector<Frame> stack;
  stack.emplace_back(&expr);
  NodeExpr result;
  while (true) {
    Frame& f = stack.back();
    if (f.next < child_count(*f.expr)) {
      const NodeExpr* child = &child_at(*f.expr, f.next++);
      stack.emplace_back(child);
      continue;
    }
    const NodeExpr& e = *f.expr;
    NodeExpr out;
    switch (e.kind()) {
      // A Filter has one child, so done holds just its rebuilt input here.
      case NodeExprKind::Filter: out = NodeExpr::make_filter(std::move(f.done[0]), map(e.shape())); break;
      case NodeExprKind::Intersection: out = NodeExpr::make_intersection(std::move(f.done)); break;
      case NodeExprKind::Union: out = NodeExpr::make_union(std::move(f.done)); break;
      case NodeExprKind::Function:
        out = NodeExpr::make_function(e.function_iri(), std::move(f.done));
        break;
      default: out = e; break;
    }
    stack.pop_back();
    if (stack.empty()) {
      result = std::move(out);
      break;
    }
    stack.back().done.push_back(std::move(out));
  }
  return result;
}

}  // namespace vezuzo::opt
