/*
 * Implements node expressions as owned trees whose payload fields are shared by all kinds, with
 * the kind telling which of them carry meaning. Factories start from a default expression and fill
 * in what their kind needs. Copying, comparison, hashing and reference collection keep their
 * pending nodes in a vector instead of on the call stack, and both assignments build a temporary
 * and swap with it.
 */
#include "algebra/node_expr.h"

#include <utility>

#include "algebra/hash_mix.h"
#include "base/result.h"
#include "base/tree_release.h"

namespace vezuzo::algebra {

// Copies every field except the children, which the caller must fill in; copying them here would
// bring back recursion through the vector's copy.
void NodeExpr::copy_node_from(const NodeExpr& other) {
  kind_ = other.kind_;
  term_ = other.term_;
  path_ = other.path_;
  shape_ = other.shape_;
}

NodeExpr::NodeExpr(const NodeExpr& other) {
  copy_node_from(other);
  std::vector<std::pair<const NodeExpr*, NodeExpr*>> work{{&other, this}};
  while (!work.empty()) {
    auto [src, dst] = work.back();
    work.pop_back();
    // The children are sized once, before any of their addresses enter the work list, so the
    // stored pointers stay valid while deeper levels are filled.
    dst->children_.resize(src->children_.size());
    for (std::size_t i = 0; i < src->children_.size(); ++i) {
      dst->children_[i].copy_node_from(src->children_[i]);
      if (!src->children_[i].children_.empty()) {
        work.emplace_back(&src->children_[i], &dst->children_[i]);
      }
    }
  }
}

NodeExpr::NodeExpr(NodeExpr&& other) noexcept
    : kind_(other.kind_),
      term_(std::move(other.term_)),
      path_(std::move(other.path_)),
      shape_(other.shape_),
      children_(std::move(other.children_)) {
  // The source becomes a childless This. Left as a Filter, it would have no child and fail the
  // check in input().
  other.kind_ = NodeExprKind::This;
  other.children_.clear();
}

NodeExpr& NodeExpr::operator=(const NodeExpr& other) {
  if (this != &other) {
    // The copy is finished before the old tree is touched, so a throwing copy leaves this
    // expression unchanged, and assigning an expression its own descendant works.
    NodeExpr copy(other);
    swap(copy);
  }
  return *this;
}

NodeExpr& NodeExpr::operator=(NodeExpr&& other) noexcept {
  if (this != &other) {
    NodeExpr taken(std::move(other));
    swap(taken);
  }
  return *this;
}

NodeExpr::~NodeExpr() {
  if (!children_.empty()) release_children();
}

void NodeExpr::swap(NodeExpr& other) noexcept {
  std::swap(kind_, other.kind_);
  std::swap(term_, other.term_);
  std::swap(path_, other.path_);
  std::swap(shape_, other.shape_);
  std::swap(children_, other.children_);
}

void NodeExpr::release_children() noexcept {
  // The member pointer tells the shared helper where each node keeps its children.
  base::release_trees(std::move(children_), &NodeExpr::children_);
  children_.clear();
}

NodeExpr NodeExpr::make_constant(rdf::Term term) {
  NodeExpr e;
  e.kind_ = NodeExprKind::Constant;
  e.term_ = std::move(term);
  return e;
}

NodeExpr NodeExpr::make_path(algebra::Path path) {
  NodeExpr e;
  e.kind_ = NodeExprKind::Path;
  e.path_ = std::move(path);
  return e;
}

NodeExpr NodeExpr::make_filter(NodeExpr input, ShapeId shape) {
  NodeExpr e;
  e.kind_ = NodeExprKind::Filter;
  e.shape_ = shape;
  e.children_.push_back(std::move(input));
  return e;
}

NodeExpr NodeExpr::make_intersection(std::vector<NodeExpr> members) {
  NodeExpr e;
  e.kind_ = NodeExprKind::Intersection;
  e.children_ = std::move(members);
  return e;
}

NodeExpr NodeExpr::make_union(std::vector<NodeExpr> members) {
  NodeExpr e;
  e.kind_ = NodeExprKind::Union;
  e.children_ = std::move(members);
  return e;
}

NodeExpr NodeExpr::make_function(rdf::Term iri, std::vector<NodeExpr> args) {
  NodeExpr e;
  e.kind_ = NodeExprKind::Function;
  e.term_ = std::move(iri);
  e.children_ = std::move(args);
  return e;
}

// Fails the check unless this is a Filter with exactly one child, so callers test the kind first.
const NodeExpr& NodeExpr::input() const {
  VZ_CHECK(kind_ == NodeExprKind::Filter && children_.size() == 1,
           "NodeExpr::input on an expression that is not a filter");
  return children_[0];
}

bool operator==(const NodeExpr& a, const NodeExpr& b) {
  std::vector<std::pair<const NodeExpr*, const NodeExpr*>> work{{&a, &b}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    // The same node on both sides is equal to itself, so its subtree is skipped.
    if (x == y) continue;
    // Equal child counts are established here, which makes the shared index below valid for both
    // sides. Member order matters: a Union of a and b differs from one of b and a.
    if (x->kind_ != y->kind_ || x->shape_ != y->shape_ || x->term_ != y->term_ ||
        x->children_.size() != y->children_.size() || !(x->path_ == y->path_)) {
      return false;
    }
    for (std::size_t i = 0; i < x->children_.size(); ++i) {
      work.emplace_back(&x->children_[i], &y->children_[i]);
    }
  }
  return true;
}

std::size_t NodeExpr::hash() const {
  std::size_t h = 0xe4b7;
  std::vector<const NodeExpr*> work{this};
  while (!work.empty()) {
    const NodeExpr* e = work.back();
    work.pop_back();
    h = detail::hash_mix(h, static_cast<std::size_t>(e->kind_));
    switch (e->kind_) {
      case NodeExprKind::Constant:
      case NodeExprKind::Function: h = detail::hash_mix(h, e->term_.hash()); break;
      case NodeExprKind::Path: h = detail::hash_mix(h, e->path_.hash()); break;
      case NodeExprKind::Filter: h = detail::hash_mix(h, e->shape_); break;
      default: break;
    }
    // The child count marks where each node's children end, so differently nested trees feed
    // different sequences into the hash.
    h = detail::hash_mix(h, e->children_.size());
    // Children are pushed last to first so that they are popped first to last.
    for (auto it = e->children_.rbegin(); it != e->children_.rend(); ++it) work.push_back(&*it);
  }
  return h;
}

void NodeExpr::collect_shape_refs(std::vector<ShapeId>& out) const {
  std::vector<const NodeExpr*> work{this};
  while (!work.empty()) {
    const NodeExpr* e = work.back();
    work.pop_back();
    // A filter's own id is added before those in its input: a filter by shape 3 over a filter by
    // shape 7 appends 3, then 7.
    if (e->kind_ == NodeExprKind::Filter) out.push_back(e->shape_);
    for (auto it = e->children_.rbegin(); it != e->children_.rend(); ++it) work.push_back(&*it);
  }
}

}  // namespace vezuzo::algebra
