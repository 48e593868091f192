/*
 * Computes properties of a path tree without recursion. fold walks in post-order and hands each
 * node the values of its children, and the nullability and cost functions differ only in the leaf
 * and combine callbacks they pass to it. The step visitor needs context from above instead, the
 * parity of inversions, so it walks in pre-order and carries that flag down with each stack entry.
 */
#include "opt/path_folds.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace vezuzo::opt {

using algebra::Path;
using algebra::PathKind;

namespace {

std::size_t child_count(const Path& p) {
  if (p.is(PathKind::Inverse) || p.is(PathKind::Star)) return 1;
  return p.parts().size();
}

// Must treat the same kinds as single-child as child_count does, since fold uses that count as the
// bound for i.
const Path& child_at(const Path& p, std::size_t i) {
  if (p.is(PathKind::Inverse) || p.is(PathKind::Star)) return p.inner();
  return p.parts()[i];
}

// Post-order fold: leaf gives a value for Id and Pred, combine folds a node's
// children values in order.
template <class T, class Leaf, class Combine>
T fold(const Path& root, Leaf leaf, Combine combine) {
  struct Frame {
    const Path* path;
    std::size_t next;
    std::vector<T> done;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&root, 0, {}});
  while (true) {
    Frame& f = stack.back();
    T value;
    if (f.path->is(PathKind::Id) || f.path->is(PathKind::Pred)) {
      value = leaf(*f.path);
    } else if (f.next < child_count(*f.path)) {
      // The index is advanced before the push, which may reallocate the stack and invalidate f.
      const Path* child = &child_at(*f.path, f.next++);
      stack.push_back(Frame{child, 0, {}});
      continue;
    } else {
      value = combine(*f.path, f.done);
    }
    stack.pop_back();
    if (stack.empty()) return value;
    stack.back().done.push_back(value);
  }
}

}  // namespace

bool path_is_nullable(const Path& path) {
  // char keeps the child results in a plain vector, where bool would select the packed
  // specialisation.
  return fold<char>(
      path, [](const Path& p) -> char { return p.is(PathKind::Id); },
      [](const Path& p, const std::vector<char>& parts) -> char {
        switch (p.kind()) {
          case PathKind::Star: return true;
          case PathKind::Inverse: return parts[0];
          case PathKind::Seq:
            for (char c : parts) {
              if (!c) return false;
            }
            return true;
          case PathKind::Alt:
            for (char c : parts) {
              if (c) return true;
            }
            return false;
          default: return false;
        }
      });
}

std::uint64_t path_static_cost(const Path& path) {
  return fold<std::uint64_t>(
      path, [](const Path& p) -> std::uint64_t { return p.is(PathKind::Pred) ? 1 : 0; },
      [](const Path& p, const std::vector<std::uint64_t>& parts) -> std::uint64_t {
        switch (p.kind()) {
          case PathKind::Inverse: return parts[0] + 1;
          // For a star over a sequence of two predicates the inner cost is 2 and the result 10 * 2
          // + 10 = 30.
          case PathKind::Star: return 10 * parts[0] + 10;
          case PathKind::Seq:
          case PathKind::Alt: {
            std::uint64_t sum = 0;
            for (std::uint64_t c : parts) sum += c;
            // An empty sequence, or one made only of Id parts, would sum to 0 and is raised to 1.
            return sum == 0 ? 1 : sum;
          }
          default: return 0;
        }
      });
}

void visit_path_steps(const Path& path, bool inverse,
                      const std::function<void(const rdf::Term&, bool)>& visit,
                      const std::function<void()>& zero_length) {
  // Pre-order with children pushed in reverse, so steps come in path order.
  std::vector<std::pair<const Path*, bool>> stack;
  stack.push_back({&path, inverse});
  while (!stack.empty()) {
    // Copied out by value, because the entry is popped before its children are pushed.
    auto [p, inv] = stack.back();
    stack.pop_back();
    switch (p->kind()) {
      case PathKind::Id: zero_length(); break;
      case PathKind::Pred: visit(p->iri(), inv); break;
      // Flipping the flag only marks direction: parts of an inverted sequence are still visited in
      // written order.
      case PathKind::Inverse: stack.push_back({&p->inner(), !inv}); break;
      case PathKind::Star:
        zero_length();
        stack.push_back({&p->inner(), inv});
        break;
      case PathKind::Seq:
      case PathKind::Alt:
        for (std::size_t i = p->parts().size(); i-- > 0;) stack.push_back({&p->parts()[i], inv});
        break;
    }
  }
}

}  // namespace vezuzo::opt
