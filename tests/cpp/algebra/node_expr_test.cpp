/*
 * Treats node expressions as values: gathers the shape ids held by their filters, compares and
 * hashes them, copies very deep ones and renders them as compact text. Expressions are built from
 * the inside out, with finished children moved into a vector that is then moved into the parent.
 * Shapes appear as bare ids, so no arena is needed.
 */
#include "algebra/node_expr.h"

#include <gtest/gtest.h>

#include "algebra/render/compact_notation.h"
#include "fixtures.h"

namespace vezuzo::algebra {
namespace {

using testing::ex;
using testing::ex_prefixes;
using testing::pred;

TEST(NodeExpr, CollectShapeRefsInPreOrder) {
  std::vector<NodeExpr> members;
  members.push_back(NodeExpr::make_filter(NodeExpr::make_this(), 5));
  members.push_back(NodeExpr::make_constant(ex("c")));
  NodeExpr e = NodeExpr::make_filter(NodeExpr::make_union(std::move(members)), 2);
  // The list starts with a 2 to show that collecting appends and neither clears the list nor skips
  // duplicates. The result 2, 2, 5 is that entry, then the outer filter, then the filter inside
  // the union.
  std::vector<ShapeId> refs{2};
  e.collect_shape_refs(refs);
  EXPECT_EQ(refs, (std::vector<ShapeId>{2, 2, 5}));

  std::vector<NodeExpr> args;
  args.push_back(NodeExpr::make_filter(NodeExpr::make_path(pred("p")), 7));
  args.push_back(NodeExpr::make_intersection({}));
  refs.clear();
  NodeExpr::make_function(ex("f"), std::move(args)).collect_shape_refs(refs);
  EXPECT_EQ(refs, (std::vector<ShapeId>{7}));
}

TEST(NodeExpr, EqualityAndHashCoverEveryField) {
  // Builds the same tree with just the shape id or the path's name changed, both two levels down,
  // so equality has to look below the outer function.
  auto build = [](ShapeId shape, const char* local) {
    std::vector<NodeExpr> args;
    args.push_back(NodeExpr::make_filter(NodeExpr::make_path(pred(local)), shape));
    args.push_back(NodeExpr::make_constant(rdf::Term::literal("x")));
    return NodeExpr::make_function(ex("f"), std::move(args));
  };
  EXPECT_EQ(build(1, "p"), build(1, "p"));
  EXPECT_EQ(build(1, "p").hash(), build(1, "p").hash());
  EXPECT_NE(build(1, "p"), build(2, "p"));
  EXPECT_NE(build(1, "p"), build(1, "q"));
  // With no members on either side, only the kind can tell these two apart.
  EXPECT_NE(NodeExpr::make_union({}), NodeExpr::make_intersection({}));
}

TEST(NodeExpr, DeepValuesDoNotExhaustTheStack) {
  constexpr int kDepth = 100000;
  NodeExpr deep = NodeExpr::make_this();
  for (int i = 0; i < kDepth; ++i) {
    // Even steps add a filter whose id is the step number, odd steps a function. That makes 50,000
    // ids, and the last step, 99,999, leaves a function outermost with filter 99,998 right below
    // it, which is why that id is collected first.
    if (i % 2 == 0) {
      deep = NodeExpr::make_filter(std::move(deep), static_cast<ShapeId>(i));
    } else {
      std::vector<NodeExpr> args;
      args.push_back(std::move(deep));
      deep = NodeExpr::make_function(ex("f"), std::move(args));
    }
  }
  NodeExpr copy = deep;
  EXPECT_EQ(copy, deep);
  EXPECT_EQ(copy.hash(), deep.hash());
  std::vector<ShapeId> refs;
  deep.collect_shape_refs(refs);
  EXPECT_EQ(refs.size(), static_cast<std::size_t>(kDepth / 2));
  EXPECT_EQ(refs.front(), static_cast<ShapeId>(kDepth - 2));
  std::string text = render_node_expr_by_id(deep, ex_prefixes());
  // rfind with start 0 can match only at the beginning, so this is a prefix test that does not
  // search the long text.
  EXPECT_EQ(text.rfind("ex:f(filter(", 0), 0u);
}

TEST(NodeExpr, CompactNotation) {
  std::vector<NodeExpr> parts;
  parts.push_back(NodeExpr::make_path(Path::make_inverse(pred("p"))));
  parts.push_back(NodeExpr::make_constant(rdf::Term::lang_literal("a b", "en")));
  std::vector<NodeExpr> members;
  members.push_back(NodeExpr::make_filter(NodeExpr::make_this(), 3));
  members.push_back(NodeExpr::make_intersection(std::move(parts)));
  std::vector<NodeExpr> args;
  args.push_back(NodeExpr::make_union(std::move(members)));
  args.push_back(NodeExpr::make_this());
  NodeExpr e = NodeExpr::make_function(ex("f"), std::move(args));
  // The intersection stands inside the union without brackets, the literal is shown without
  // quotes, and a shape is its id after an @ sign.
  EXPECT_EQ(render_node_expr_by_id(e, ex_prefixes()), "ex:f(filter(this, @3) ∪ ^ex:p ∩ a b@en, this)");
}

}  // namespace
}  // namespace vezuzo::algebra
