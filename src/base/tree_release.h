#pragma once
// Frees trees whose nodes are values holding their children in a vector,
// without recursion: nodes are detached onto one list and die childless, so
// trees of any depth free on any stack. Freeing must not fail, yet the list
// grows: when it cannot (memory ran out), the rest is freed in place, each
// round walking down last children to a leaf and dropping it (time then
// grows with the depth of the tree).

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

namespace vezuzo::base {

namespace tree_release_detail {

template <class Node>
void release_in_place(std::vector<Node>& roots, std::vector<Node> Node::*children) noexcept {
  while (!roots.empty()) {
    std::vector<Node>* parent = &roots;
    while (!(parent->back().*children).empty()) parent = &(parent->back().*children);
    parent->pop_back();
  }
}

}  // namespace tree_release_detail

// Frees the trees of roots (a node's children, moved out of it).
template <class Node>
void release_trees(std::vector<Node> roots, std::vector<Node> Node::*children) noexcept {
  while (!roots.empty()) {
    Node last = std::move(roots.back());
    roots.pop_back();
    std::vector<Node>& below = last.*children;
    if (below.size() > roots.capacity() - roots.size()) {
      try {
        roots.reserve(std::max(roots.size() + below.size(), 2 * roots.capacity()));
      } catch (const std::bad_alloc&) {
        tree_release_detail::release_in_place(below, children);
        tree_release_detail::release_in_place(roots, children);
        return;
      }
    }
    for (Node& child : below) roots.push_back(std::move(child));
    below.clear();
  }
}

}  // namespace vezuzo::base
