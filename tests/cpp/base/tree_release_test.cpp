// Trees free without recursion, and free whole when the list they are
// detached onto cannot grow: the destructor that calls release_trees must
// neither throw (it is noexcept: the process would end) nor leak.

#include "base/tree_release.h"

#include <gtest/gtest.h>

#include <vector>

#include "failing_allocations.h"

namespace vezuzo::base {
namespace {

struct Node {
  static inline long live = 0;
  std::vector<Node> children;

  Node() { ++live; }
  Node(Node&& other) noexcept : children(std::move(other.children)) { ++live; }
  Node& operator=(Node&&) = delete;
  ~Node() {
    if (!children.empty()) release_trees(std::move(children), &Node::children);
    --live;
  }
};

// A chain as deep as depth, each link with a few leaves beside it, and one
// link with many children (the list then has to grow).
Node tree(int depth) {
  Node root;
  Node* at = &root;
  for (int level = 0; level < depth; ++level) {
    at->children.resize(level == depth / 2 ? 3000 : 3);
    at->children.emplace_back();
    at = &at->children.back();
  }
  return root;
}

TEST(TreeRelease, FreesDeepTreesWithoutRecursion) {
  {
    Node root = tree(200000);  // far deeper than a recursive destructor could go
  }
  EXPECT_EQ(Node::live, 0);
}

TEST(TreeRelease, FreesWholeWhenMemoryRunsOut) {
  bool fell_back = false;
  for (long n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    {
      Node root = tree(500);
      allocations::fail_nth(n);
    }
    fell_back = fell_back || allocations::failed();
    allocations::fail_nth(0);
    EXPECT_EQ(Node::live, 0);
  }
  EXPECT_TRUE(fell_back);
}

}  // namespace
}  // namespace vezuzo::base
