/*
 * Finds the operand a closure has once directly nested stars are skipped, and marks the closures
 * in a path whose operand contains a further closure.
 */
#include "engine/checks/path_walk_engine.h"

namespace vezuzo::checks::detail {

const algebra::Path& closure_body(const algebra::Path& star) {
  const algebra::Path* body = &star.inner();
  while (body->is(algebra::PathKind::Star)) body = &body->inner();
  return *body;
}

base::FlatHashSet<const algebra::Path*> closures_with_nested_closures(const algebra::Path& root) {
  struct Facts {
    bool holds_closure = false;
    const algebra::Path* body = nullptr;  // closures only
  };
  // Post-order, so a node's facts come from its children's.
  base::FlatHashMap<const algebra::Path*, Facts> facts;
  base::FlatHashSet<const algebra::Path*> out;
  // An explicit stack keeps deep paths off the call stack. A node is pushed twice: its false entry
  // puts a true entry beneath its children, so their facts exist when it is popped again.
  std::vector<std::pair<const algebra::Path*, bool>> stack{{&root, false}};
  while (!stack.empty()) {
    auto [node, children_done] = stack.back();
    stack.pop_back();
    // Operands of Inverse and Star sit in the child list too.
    bool has_children = !node->is(algebra::PathKind::Id) && !node->is(algebra::PathKind::Pred);
    if (!children_done) {
      stack.emplace_back(node, true);
      if (has_children)
        for (const algebra::Path& child : node->parts()) stack.emplace_back(&child, false);
      continue;
    }
    Facts own;
    own.holds_closure = node->is(algebra::PathKind::Star);
    if (has_children)
      for (const algebra::Path& child : node->parts())
        own.holds_closure = own.holds_closure || facts.at(&child).holds_closure;
    if (node->is(algebra::PathKind::Star)) {
      const algebra::Path* inner = &node->inner();
      own.body = inner->is(algebra::PathKind::Star) ? facts.at(inner).body : inner;
      if (facts.at(own.body).holds_closure) out.insert(node);
    }
    facts[node] = own;
  }
  return out;
}

}  // namespace vezuzo::checks::detail
