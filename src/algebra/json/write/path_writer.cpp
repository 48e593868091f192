/*
 * Writes paths and node expressions by walking them with a heap-held stack of frames. In both
 * functions a local open() either writes a leaf whole, or writes a container's opening tokens and
 * pushes a frame. The loop then looks at the top frame and either opens its next child or writes
 * the closing tokens and pops. The closing tokens are chosen by kind in the loop, so they must
 * mirror what open() wrote for that kind.
 */
#include <vector>

#include "algebra/json/write/writers.h"

namespace vezuzo::algebra::json {

namespace {

struct PathFrame {
  // Borrowed from the caller's tree, which must stay alive and unchanged during the walk.
  const Path* path;
  std::size_t next;  // the next operand or part to write
};

}  // namespace

// An explicit stack instead of recursion: paths from callers may be deep.
template <class E>
void write_path(E& e, const Path& root) {
  std::vector<PathFrame> stack;
  auto open = [&](const Path& p) {
    switch (p.kind()) {
      case PathKind::Id:
        e.name("Id");
        return;
      case PathKind::Pred:
        write_tagged(e, "Pred", [&] { write_iri(e, p.iri()); });
        return;
      case PathKind::Inverse:
      case PathKind::Star:
        e.begin_object();
        e.key(p.kind() == PathKind::Inverse ? "Inverse" : "Star");
        break;
      case PathKind::Seq:
      case PathKind::Alt:
        e.begin_object();
        e.key(p.kind() == PathKind::Seq ? "Seq" : "Alt");
        e.begin_array();
        break;
    }
    stack.push_back({&p, 0});
  };

  open(root);
  while (!stack.empty()) {
    PathFrame& top = stack.back();
    const Path& p = *top.path;
    if (p.kind() == PathKind::Inverse || p.kind() == PathKind::Star) {
      // With a single operand, next is just a flag: 0 means the operand is still to be written, 1
      // that only the closing brace is left.
      if (top.next == 0) {
        top.next = 1;
        open(p.inner());  // may grow the stack: top is not used after this
      } else {
        e.end_object();
        stack.pop_back();
      }
      continue;
    }
    const std::vector<Path>& parts = p.parts();
    if (top.next < parts.size()) {
      if (top.next > 0) e.comma();
      // The index moves on before open(), which may reallocate the stack and leave top dangling.
      // part refers into the path itself, so it stays valid.
      const Path& part = parts[top.next++];
      open(part);
    } else {
      e.end_array();
      e.end_object();
      stack.pop_back();
    }
  }
}

namespace {

struct ExprFrame {
  const NodeExpr* expr;
  std::size_t next;
};

}  // namespace

template <class E>
void write_node_expr(E& e, const NodeExpr& root) {
  std::vector<ExprFrame> stack;
  auto open = [&](const NodeExpr& x) {
    switch (x.kind()) {
      case NodeExprKind::This:
        e.name("This");
        return;
      case NodeExprKind::Constant:
        write_tagged(e, "Constant", [&] { write_term(e, x.term()); });
        return;
      case NodeExprKind::Path:
        // The nested write_path keeps its own stack and does not call back into this function, so
        // expression depth adds no call depth.
        write_tagged(e, "Path", [&] { write_path(e, x.path()); });
        return;
      case NodeExprKind::Filter:
        e.begin_object();
        e.key("Filter");
        e.begin_object();
        e.key("input");
        break;
      case NodeExprKind::Intersection:
      case NodeExprKind::Union:
        e.begin_object();
        e.key(x.kind() == NodeExprKind::Intersection ? "Intersection" : "Union");
        e.begin_array();
        break;
      case NodeExprKind::Function:
        e.begin_object();
        e.key("Function");
        e.begin_object();
        e.key("iri");
        write_iri(e, x.function_iri());
        e.comma();
        e.key("args");
        e.begin_array();
        break;
    }
    stack.push_back({&x, 0});
  };

  open(root);
  while (!stack.empty()) {
    ExprFrame& top = stack.back();
    const NodeExpr& x = *top.expr;
    if (x.kind() == NodeExprKind::Filter) {
      if (top.next == 0) {
        top.next = 1;
        open(x.input());
      } else {
        // Reached once the input is complete. A Filter with input This and shape 4 ends up as
        // {"Filter":{"input":"This","shape":4}}, and the two closes match the two begin_object
        // calls in open().
        e.comma();
        e.key("shape");
        e.unsigned_number(x.shape());
        e.end_object();
        e.end_object();
        stack.pop_back();
      }
      continue;
    }
    const std::vector<NodeExpr>& members = x.members();
    if (top.next < members.size()) {
      if (top.next > 0) e.comma();
      const NodeExpr& member = members[top.next++];
      open(member);
      continue;
    }
    e.end_array();
    // Only Function opened an inner object, the one around iri and args, so only it needs this
    // extra close. With no members the array closes at once as [].
    if (x.kind() == NodeExprKind::Function) e.end_object();
    e.end_object();
    stack.pop_back();
  }
}

VZ_JSON_INSTANTIATE(write_path, const Path&);
VZ_JSON_INSTANTIATE(write_node_expr, const NodeExpr&);

}  // namespace vezuzo::algebra::json
