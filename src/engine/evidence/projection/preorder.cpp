// The pre-order walk every projection rests on. Trees follow data chains, so
// the walk keeps its own stack; children are pushed in reverse so that they
// come off in field order.

#include <type_traits>
#include <variant>

#include "engine/evidence/projection/projection.h"

namespace vezuzo::evidence {

namespace {

namespace failure = evidence::failure;
namespace satisfaction = evidence::satisfaction;

// The overload fixes the polarity, so a Failure is paired with Fail and a null satisfaction
// pointer, and the reverse for a Satisfaction. The reference keeps the address of its argument,
// which must therefore outlive it.
EvidenceNodeRef ref_of(const Failure& f) { return {EvaluationStatus::Fail, &f, nullptr}; }
EvidenceNodeRef ref_of(const Satisfaction& s) { return {EvaluationStatus::Pass, nullptr, &s}; }

// The child nodes a walk visits below one node, in order. Supports are not
// nodes of the walk.
template <class Emit>
void walk_children(const Failure& node, Emit&& emit) {
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, failure::Not>) {
          // A null inner adds no child, and the Not node is then a leaf of the walk.
          if (a.inner) emit(*a.inner);
        } else if constexpr (std::is_same_v<T, failure::All>) {
          for (const auto& c : a.failed) emit(c);
        } else if constexpr (std::is_same_v<T, failure::Any>) {
          for (const auto& c : a.branches) emit(c);
        } else if constexpr (std::is_same_v<T, failure::CountLow>) {
          // This one node has children of both kinds: satisfactions first, then failures. Emit
          // must accept either type, hence the generic lambda in walk_from.
          for (const auto& m : a.qualifying_matches) emit(m.satisfaction);
          for (const auto& c : a.rejected_candidates) emit(c.failure);
        } else if constexpr (std::is_same_v<T, failure::CountHigh>) {
          for (const auto& entry : a.per_value) emit(entry.second);
        }
      },
      node.value);
}

// An alternative not named in this chain compiles silently and counts as a leaf. A new alternative
// that holds nodes needs a branch here, or its subtree drops out of every projection.
template <class Emit>
void walk_children(const Satisfaction& node, Emit&& emit) {
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, satisfaction::AllHeld>) {
          for (const auto& c : a.children) emit(c);
        } else if constexpr (std::is_same_v<T, satisfaction::AnyHeld>) {
          for (const auto& c : a.satisfied) emit(c);
        } else if constexpr (std::is_same_v<T, satisfaction::CountHeld>) {
          for (const auto& m : a.matches) emit(m.satisfaction);
        } else if constexpr (std::is_same_v<T, satisfaction::ForAllHeld>) {
          for (const auto& m : a.values) emit(m.satisfaction);
        } else if constexpr (std::is_same_v<T, satisfaction::NotHeld>) {
          if (a.inner_fails) emit(*a.inner_fails);
        }
      },
      node.value);
}

// With children A and B, the stack receives B then A. A comes off first and its own children land
// above B, so the whole subtree of A is output before B.
void walk_from(EvidenceNodeRef root, std::vector<EvidenceNodeRef>& out) {
  std::vector<EvidenceNodeRef> stack{root};
  std::vector<EvidenceNodeRef> children;
  while (!stack.empty()) {
    // Taken by value, because pop_back destroys the stack slot.
    EvidenceNodeRef top = stack.back();
    stack.pop_back();
    out.push_back(top);
    children.clear();
    auto emit = [&](const auto& child) { children.push_back(ref_of(child)); };
    if (top.failure != nullptr) {
      walk_children(*top.failure, emit);
    } else {
      walk_children(*top.satisfaction, emit);
    }
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
}

}  // namespace

// Entries already in out stay in front; nothing is cleared.
void append_preorder(const Failure& node, std::vector<EvidenceNodeRef>& out) {
  walk_from(ref_of(node), out);
}

void append_preorder(const Satisfaction& node, std::vector<EvidenceNodeRef>& out) {
  walk_from(ref_of(node), out);
}

// The result points into evidence, so the tree must stay alive and unmoved while the references
// are used.
std::vector<EvidenceNodeRef> evidence_preorder(const Evidence& evidence) {
  std::vector<EvidenceNodeRef> out;
  std::visit([&](const auto& root) { append_preorder(root, out); }, evidence.verdict);
  return out;
}

}  // namespace vezuzo::evidence
