#pragma once
// NodeExpr: node expressions (This, Constant, Path, Filter, Intersection,
// Union, Function). Owned values; copy, equality, hashing, destruction and
// collect_shape_refs use explicit stacks, so expressions nested to any depth
// are safe. A Filter names its shape by ShapeId and the id is never followed.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "algebra/path.h"
#include "algebra/shape_id.h"
#include "rdf/term.h"

namespace vezuzo::algebra {

enum class NodeExprKind : std::uint8_t {
  This = 0,
  Constant = 1,
  Path = 2,
  Filter = 3,
  Intersection = 4,
  Union = 5,
  Function = 6,
};

class NodeExpr {
 public:
  // This.
  NodeExpr() = default;
  NodeExpr(const NodeExpr& other);
  NodeExpr(NodeExpr&& other) noexcept;
  NodeExpr& operator=(const NodeExpr& other);
  NodeExpr& operator=(NodeExpr&& other) noexcept;
  ~NodeExpr();

  static NodeExpr make_this() { return NodeExpr(); }
  static NodeExpr make_constant(rdf::Term term);
  static NodeExpr make_path(algebra::Path path);
  static NodeExpr make_filter(NodeExpr input, ShapeId shape);
  static NodeExpr make_intersection(std::vector<NodeExpr> members);
  static NodeExpr make_union(std::vector<NodeExpr> members);
  static NodeExpr make_function(rdf::Term iri, std::vector<NodeExpr> args);

  NodeExprKind kind() const { return kind_; }
  bool is(NodeExprKind kind) const { return kind_ == kind; }
  // The term of a Constant, or the function IRI of a Function.
  const rdf::Term& term() const { return term_; }
  const rdf::Term& function_iri() const { return term_; }
  const algebra::Path& path() const { return path_; }
  // The shape of a Filter.
  ShapeId shape() const { return shape_; }
  // The input of a Filter.
  const NodeExpr& input() const;
  // The members of an Intersection or Union, or the arguments of a Function.
  const std::vector<NodeExpr>& members() const { return children_; }
  const std::vector<NodeExpr>& args() const { return children_; }

  friend bool operator==(const NodeExpr& a, const NodeExpr& b);
  std::size_t hash() const;

  // Appends, in pre-order, the shape id of every Filter (no deduplication).
  void collect_shape_refs(std::vector<ShapeId>& out) const;

 private:
  void swap(NodeExpr& other) noexcept;
  void release_children() noexcept;
  void copy_node_from(const NodeExpr& other);

  NodeExprKind kind_ = NodeExprKind::This;
  rdf::Term term_;
  algebra::Path path_;
  ShapeId shape_ = 0;
  // Filter holds its input as the single child.
  std::vector<NodeExpr> children_;
};

struct NodeExprHash {
  std::size_t operator()(const NodeExpr& e) const { return e.hash(); }
};

}  // namespace vezuzo::algebra
