#pragma once
// The one path-walking algorithm, generic over how a graph takes a single
// step. Steps is any type with
//   void forward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const;
//   void backward(const rdf::Term& node, const rdf::Term& predicate, NodeSet& out) const;
// adding the objects of (node, predicate) or the subjects of (predicate,
// node) to out. The walk runs a set at a time on an explicit frame stack, so
// neither long data chains nor paths nested to any depth deepen the call
// stack; a closure expands each reached node once, so cycles end. A closure
// whose operand holds another closure keeps its result per start node for
// the rest of the walk: without that, closures nested k deep would re-walk
// their operands a number of times exponential in k.

#include "base/flat_hash_table.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "algebra/path.h"
#include "engine/dataset/access.h"
#include "rdf/term.h"

namespace vezuzo::checks {

using NodeSet = dataset::TermSet;

namespace detail {

struct WalkFrame {
  const algebra::Path* path = nullptr;
  bool backward = false;
  NodeSet input;
  NodeSet reached;   // Seq: the current set; Alt: the union; Star: the closure
  NodeSet frontier;  // Star: the nodes reached last round
  std::size_t next = 0;
  // A closure's operand with directly nested closures skipped (x** is x*).
  const algebra::Path* body = nullptr;
  // Closures computed one start node at a time (see the header note).
  bool per_node = false;
  bool active = false;
  std::vector<rdf::Term> starts;
  std::size_t start = 0;
  rdf::Term current;
  NodeSet result;
};

struct ClosureKey {
  const algebra::Path* star;
  bool backward;
  rdf::Term node;
  friend bool operator==(const ClosureKey&, const ClosureKey&) = default;
  template <class H>
  friend H AbslHashValue(H h, const ClosureKey& k) {
    return H::combine(std::move(h), k.star, k.backward, k.node.hash());
  }
};

// The closures below root whose operand (nested closures skipped) holds
// another closure.
base::FlatHashSet<const algebra::Path*> closures_with_nested_closures(const algebra::Path& root);

const algebra::Path& closure_body(const algebra::Path& star);

template <class Steps>
class PathWalk {
 public:
  PathWalk(const Steps& steps, const algebra::Path& root) : steps_(steps), root_(root) {}

  NodeSet run(NodeSet from, bool backward) {
    using algebra::PathKind;
    push(&root_, backward, std::move(from));
    while (!stack_.empty()) {
      WalkFrame& frame = stack_.back();
      const algebra::Path& p = *frame.path;
      switch (p.kind()) {
        case PathKind::Id:
          returned_ = std::move(frame.input);
          stack_.pop_back();
          break;
        case PathKind::Pred:
          returned_.clear();
          take_step(frame.input, p.iri(), frame.backward, returned_);
          stack_.pop_back();
          break;
        case PathKind::Inverse:
          if (frame.next++ == 0) {
            push(&p.inner(), !frame.backward, std::move(frame.input));
          } else {
            stack_.pop_back();  // the operand's result is this frame's result
          }
          break;
        case PathKind::Seq:
          seq_step(frame);
          break;
        case PathKind::Alt:
          alt_step(frame);
          break;
        case PathKind::Star:
          if (frame.body == nullptr) {
            frame.body = &closure_body(p);
            frame.per_node = needs_per_node_closure(p, *frame.body);
            if (frame.per_node) frame.starts.assign(frame.input.begin(), frame.input.end());
          }
          if (frame.per_node) {
            per_node_star_step(frame);
          } else {
            star_step(frame);
          }
          break;
      }
    }
    return std::move(returned_);
  }

 private:
  // Every push is the last use of the current frame: push may move the stack.
  void push(const algebra::Path* path, bool backward, NodeSet input) {
    WalkFrame& frame = stack_.emplace_back();
    frame.path = path;
    frame.backward = backward;
    frame.input = std::move(input);
  }

  void take_step(const NodeSet& from, const rdf::Term& predicate, bool backward, NodeSet& out) {
    for (const rdf::Term& node : from) {
      if (backward) {
        steps_.backward(node, predicate, out);
      } else {
        steps_.forward(node, predicate, out);
      }
    }
  }

  void seq_step(WalkFrame& frame) {
    const auto& parts = frame.path->parts();
    frame.reached = frame.next == 0 ? std::move(frame.input) : std::move(returned_);
    if (frame.next == parts.size() || frame.reached.empty()) {
      returned_ = std::move(frame.reached);
      stack_.pop_back();
      return;
    }
    std::size_t index = frame.backward ? parts.size() - 1 - frame.next : frame.next;
    ++frame.next;
    push(&parts[index], frame.backward, std::move(frame.reached));
  }

  void alt_step(WalkFrame& frame) {
    const auto& parts = frame.path->parts();
    if (frame.next > 0) {
      if (frame.reached.empty()) {
        frame.reached = std::move(returned_);
      } else {
        frame.reached.insert(returned_.begin(), returned_.end());
      }
    }
    if (frame.next == parts.size()) {
      returned_ = std::move(frame.reached);
      stack_.pop_back();
      return;
    }
    const algebra::Path* part = &parts[frame.next++];
    // The last alternative may take the input; the others need a copy.
    NodeSet input;
    if (frame.next == parts.size()) {
      input = std::move(frame.input);
    } else {
      input = frame.input;
    }
    push(part, frame.backward, std::move(input));
  }

  // The closure of the whole input set at once: the cheapest form when the
  // operand holds no closure of its own.
  void star_step(WalkFrame& frame) {
    if (frame.next == 0) {
      frame.reached = frame.input;
      frame.frontier = std::move(frame.input);
    } else {
      frame.frontier.clear();
      for (const rdf::Term& node : returned_)
        if (frame.reached.insert(node).second) frame.frontier.insert(node);
    }
    ++frame.next;
    if (frame.frontier.empty()) {
      returned_ = std::move(frame.reached);
      stack_.pop_back();
      return;
    }
    push(frame.body, frame.backward, std::move(frame.frontier));
  }

  void per_node_star_step(WalkFrame& frame) {
    if (frame.active) {
      frame.frontier.clear();
      for (const rdf::Term& node : returned_)
        if (frame.reached.insert(node).second) frame.frontier.insert(node);
      if (!frame.frontier.empty()) {
        push(frame.body, frame.backward, std::move(frame.frontier));
        return;
      }
      closures_.emplace(ClosureKey{frame.path, frame.backward, frame.current},
                        std::vector<rdf::Term>(frame.reached.begin(), frame.reached.end()));
      frame.result.insert(frame.reached.begin(), frame.reached.end());
      frame.active = false;
    }
    while (frame.start < frame.starts.size()) {
      const rdf::Term& node = frame.starts[frame.start++];
      auto known = closures_.find(ClosureKey{frame.path, frame.backward, node});
      if (known != closures_.end()) {
        frame.result.insert(known->second.begin(), known->second.end());
        continue;
      }
      frame.current = node;
      frame.reached = NodeSet{node};
      frame.active = true;
      push(frame.body, frame.backward, NodeSet{node});
      return;
    }
    returned_ = std::move(frame.result);
    stack_.pop_back();
  }

  bool needs_per_node_closure(const algebra::Path& star, const algebra::Path& body) {
    // A single step or the identity cannot hold a closure: skip the scan.
    if (body.is(algebra::PathKind::Pred) || body.is(algebra::PathKind::Id)) return false;
    if (!nested_scanned_) {
      nested_ = closures_with_nested_closures(root_);
      nested_scanned_ = true;
    }
    return nested_.contains(&star);
  }

  const Steps& steps_;
  const algebra::Path& root_;
  std::vector<WalkFrame> stack_;
  NodeSet returned_;  // the result of the frame popped last
  bool nested_scanned_ = false;
  base::FlatHashSet<const algebra::Path*> nested_;
  base::FlatHashMap<ClosureKey, std::vector<rdf::Term>> closures_;
};

}  // namespace detail

// The nodes reached from any of `from` along path (backward: the nodes from
// which one of `from` is reached).
template <class Steps>
NodeSet walk_path_from(const Steps& steps, NodeSet from, const algebra::Path& path, bool backward) {
  return detail::PathWalk<Steps>(steps, path).run(std::move(from), backward);
}

template <class Steps>
NodeSet walk_path_with(const Steps& steps, const rdf::Term& start, const algebra::Path& path,
                       bool backward) {
  // The common single step skips the frame stack.
  if (path.is(algebra::PathKind::Pred)) {
    NodeSet out;
    if (backward) {
      steps.backward(start, path.iri(), out);
    } else {
      steps.forward(start, path.iri(), out);
    }
    return out;
  }
  return walk_path_from(steps, NodeSet{start}, path, backward);
}

}  // namespace vezuzo::checks
