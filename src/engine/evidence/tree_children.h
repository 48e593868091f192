#pragma once
// The nested evidence nodes (Failure, Satisfaction, PathSupport) that one
// node holds directly, in field order. Copying, comparing and destroying
// trees, and the JSON writers, walk trees through this with their own
// explicit stacks, so no operation recurses once per level of a tree.

#include <type_traits>
#include <variant>

#include "engine/evidence/evidence.h"

namespace vezuzo::evidence {

namespace walk_detail {

template <class A, class V>
void failure_children(A& a, V& visit) {
  using T = std::remove_const_t<A>;
  if constexpr (std::is_same_v<T, failure::Atom>) {
    if (a.produced_by) visit(*a.produced_by);
  } else if constexpr (std::is_same_v<T, failure::Relational>) {
    for (auto& entry : a.lhs) visit(entry.second);
    for (auto& entry : a.rhs) visit(entry.second);
  } else if constexpr (std::is_same_v<T, failure::Not>) {
    if (a.inner) visit(*a.inner);
  } else if constexpr (std::is_same_v<T, failure::All>) {
    for (auto& child : a.failed) visit(child);
  } else if constexpr (std::is_same_v<T, failure::Any>) {
    for (auto& child : a.branches) visit(child);
  } else if constexpr (std::is_same_v<T, failure::CountLow>) {
    for (auto& m : a.qualifying_matches) {
      visit(m.path_support);
      visit(m.satisfaction);
    }
    for (auto& c : a.rejected_candidates) {
      visit(c.path_support);
      visit(c.failure);
    }
  } else if constexpr (std::is_same_v<T, failure::CountHigh>) {
    for (auto& entry : a.matched) visit(entry.second);
    for (auto& entry : a.excess_values) visit(entry.second);
    for (auto& entry : a.per_value) visit(entry.second);
  }
  // Closed and Opaque hold no nested evidence.
}

template <class A, class V>
void satisfaction_children(A& a, V& visit) {
  using T = std::remove_const_t<A>;
  if constexpr (std::is_same_v<T, satisfaction::Atom>) {
    visit(a.produced_by);
  } else if constexpr (std::is_same_v<T, satisfaction::AllHeld>) {
    for (auto& child : a.children) visit(child);
  } else if constexpr (std::is_same_v<T, satisfaction::AnyHeld>) {
    for (auto& child : a.satisfied) visit(child);
  } else if constexpr (std::is_same_v<T, satisfaction::CountHeld>) {
    for (auto& m : a.matches) {
      visit(m.support);
      visit(m.satisfaction);
    }
  } else if constexpr (std::is_same_v<T, satisfaction::ForAllHeld>) {
    for (auto& m : a.values) {
      visit(m.support);
      visit(m.satisfaction);
    }
  } else if constexpr (std::is_same_v<T, satisfaction::NotHeld>) {
    if (a.inner_fails) visit(*a.inner_fails);
  }
}

}  // namespace walk_detail

// Calls visit(child) for every evidence node held directly by node; node may
// be const or not, and the children have the same constness.
template <class N, class V>
  requires std::is_same_v<std::remove_const_t<N>, Failure>
void for_each_child(N& node, V&& visit) {
  std::visit([&](auto& alt) { walk_detail::failure_children(alt, visit); }, node.value);
}

template <class N, class V>
  requires std::is_same_v<std::remove_const_t<N>, Satisfaction>
void for_each_child(N& node, V&& visit) {
  std::visit([&](auto& alt) { walk_detail::satisfaction_children(alt, visit); }, node.value);
}

template <class N, class V>
  requires std::is_same_v<std::remove_const_t<N>, PathSupport>
void for_each_child(N& node, V&& visit) {
  for (auto& child : node.children) visit(child);
}

}  // namespace vezuzo::evidence
