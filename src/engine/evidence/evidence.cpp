// Copy, equality and destruction of evidence trees with explicit stacks
// (destruction recurses over a tree's top levels first, see
// destroy_children). Each operation handles one node at a time: its own fields ("shallow"
// part, with empty placeholders where nested nodes go) and then the pairs of
// nested nodes, which go on a heap-allocated stack.

#include <utility>
#include <variant>
#include <vector>

#include "engine/evidence/evidence.h"
#include "engine/evidence/tree_children.h"

namespace vezuzo::evidence {

namespace {

using ConstRef = std::variant<const Failure*, const Satisfaction*, const PathSupport*>;
using MutRef = std::variant<Failure*, Satisfaction*, PathSupport*>;
using Owned = std::variant<Failure, Satisfaction, PathSupport>;

// Appends the addresses of a node's direct children in the order for_each_child visits them. The
// pointers go stale as soon as a container holding those children is resized, cleared or replaced.
template <class N, class Ref>
void collect_children(N& node, std::vector<Ref>& out) {
  for_each_child(node, [&](auto& child) { out.push_back(&child); });
}

template <class Ref>
void collect_ref(const Ref& ref, std::vector<Ref>& out) {
  std::visit([&](auto* node) { collect_children(*node, out); }, ref);
}

// ---- shallow copies: own fields copied, nested nodes left as placeholders.

std::vector<TermSupport> placeholder_supports(const std::vector<TermSupport>& from) {
  // Keeps the terms, their order and their count, and gives each an empty support. The real
  // supports are filled in later by copy_nested.
  std::vector<TermSupport> out;
  out.reserve(from.size());
  for (const auto& entry : from) out.emplace_back(entry.first, PathSupport());
  return out;
}

// The same idea for matches: the value is the entry's own field, while the rest of each entry
// stays default-constructed until copy_nested reaches it.
std::vector<SupportedSatisfaction> placeholder_matches(
    const std::vector<SupportedSatisfaction>& from) {
  std::vector<SupportedSatisfaction> out(from.size());
  for (std::size_t i = 0; i < from.size(); ++i) out[i].value = from[i].value;
  return out;
}

// The result must offer for_each_child as many nested nodes as the source, of the same types and
// in the same order, because copy_nested pairs the two sides by position. An All with three failed
// branches becomes an All with three default Failures. A new field holding nested nodes needs a
// placeholder here, a presence or size test in shallow_equal and a line in the matching clear
// function.
Failure::Variant shallow(const Failure::Variant& v) {
  return std::visit(
      [](const auto& a) -> Failure::Variant {
        using T = std::decay_t<decltype(a)>;
        // The optional is engaged exactly when the source's is; an engaged placeholder for a
        // missing support would put the two child lists out of step.
        if constexpr (std::is_same_v<T, failure::Atom>) {
          return failure::Atom{a.shape,      a.node,       a.observed,
                               a.expected,   a.reached_by,
                               a.produced_by ? std::optional<PathSupport>(PathSupport())
                                             : std::nullopt};
        } else if constexpr (std::is_same_v<T, failure::Relational>) {
          return failure::Relational{a.shape, a.node, a.kind, placeholder_supports(a.lhs),
                                     placeholder_supports(a.rhs), a.offending};
        } else if constexpr (std::is_same_v<T, failure::Closed> ||
                             std::is_same_v<T, failure::Opaque>) {
          // These hold no nested nodes, so a plain copy is already complete.
          return a;
        } else if constexpr (std::is_same_v<T, failure::Not>) {
          // A null inner stays null, which keeps the child count equal to the source's.
          return failure::Not{a.shape, a.node,
                              a.inner ? std::make_unique<Satisfaction>() : nullptr};
        } else if constexpr (std::is_same_v<T, failure::All>) {
          return failure::All{a.shape, a.node, std::vector<Failure>(a.failed.size())};
        } else if constexpr (std::is_same_v<T, failure::Any>) {
          return failure::Any{a.shape, a.node, std::vector<Failure>(a.branches.size())};
        } else if constexpr (std::is_same_v<T, failure::CountLow>) {
          failure::CountLow c{a.shape, a.node, a.path, a.qualifier, a.have, a.min,
                              {},      {},     a.sibling_qualifiers};
          // Both lists get their final size before any nested node is visited, so pointers later
          // taken to their entries stay valid while the copy is filled in.
          c.qualifying_matches.resize(a.qualifying_matches.size());
          for (std::size_t i = 0; i < a.qualifying_matches.size(); ++i) {
            c.qualifying_matches[i].value = a.qualifying_matches[i].value;
          }
          c.rejected_candidates.resize(a.rejected_candidates.size());
          for (std::size_t i = 0; i < a.rejected_candidates.size(); ++i) {
            c.rejected_candidates[i].value = a.rejected_candidates[i].value;
          }
          return c;
        } else {
          // Reached by elimination. An alternative added to the variant without a branch of its
          // own stops the build here instead of being handled as a CountHigh.
          static_assert(std::is_same_v<T, failure::CountHigh>);
          failure::CountHigh c{a.shape, a.node, a.path, a.qualifier,
                               placeholder_supports(a.matched), a.max,
                               placeholder_supports(a.excess_values), {}};
          c.per_value.reserve(a.per_value.size());
          // The term is this node's own field; the Failure beside it is an empty Any until
          // copy_nested overwrites it.
          for (const auto& entry : a.per_value) c.per_value.emplace_back(entry.first, Failure());
          return c;
        }
      },
      v);
}

// Follows the same rule as the Failure overload: own fields are copied and the child list keeps
// its length and order.
Satisfaction::Variant shallow(const Satisfaction::Variant& v) {
  return std::visit(
      [](const auto& a) -> Satisfaction::Variant {
        using T = std::decay_t<decltype(a)>;
        // No nested nodes in these three, so copying the alternative finishes the job.
        if constexpr (std::is_same_v<T, satisfaction::Irrefutable> ||
                      std::is_same_v<T, satisfaction::Blocked> ||
                      std::is_same_v<T, satisfaction::Coinductive>) {
          return a;
        } else if constexpr (std::is_same_v<T, satisfaction::Atom>) {
          // The support here is a plain member, not an optional as in the failure Atom, so one
          // placeholder is made without a presence test.
          return satisfaction::Atom{a.shape,    a.node,       a.observed,
                                    a.expected, a.reached_by, PathSupport()};
        } else if constexpr (std::is_same_v<T, satisfaction::AllHeld>) {
          return satisfaction::AllHeld{a.shape, a.node,
                                       std::vector<Satisfaction>(a.children.size())};
        } else if constexpr (std::is_same_v<T, satisfaction::AnyHeld>) {
          return satisfaction::AnyHeld{a.shape, a.node,
                                       std::vector<Satisfaction>(a.satisfied.size())};
        } else if constexpr (std::is_same_v<T, satisfaction::CountHeld>) {
          return satisfaction::CountHeld{a.shape,
                                         a.node,
                                         a.path,
                                         a.qualifier,
                                         placeholder_matches(a.matches),
                                         a.observed_count,
                                         a.min,
                                         a.max};
        } else if constexpr (std::is_same_v<T, satisfaction::ForAllHeld>) {
          return satisfaction::ForAllHeld{a.shape, a.node, a.path, a.qualifier,
                                          placeholder_matches(a.values)};
        } else {
          // As above, a new alternative has to get its own branch before this compiles.
          static_assert(std::is_same_v<T, satisfaction::NotHeld>);
          return satisfaction::NotHeld{a.shape, a.node,
                                       a.inner_fails ? std::make_unique<Failure>() : nullptr};
        }
      },
      v);
}

// Replaces the whole variant, so pointers into the target's former children become invalid.
// Callers therefore collect the target's children after this call.
void copy_shallow(const Failure& from, Failure& to) { to.value = shallow(from.value); }
void copy_shallow(const Satisfaction& from, Satisfaction& to) { to.value = shallow(from.value); }
void copy_shallow(const PathSupport& from, PathSupport& to) {
  to.kind = from.kind;
  to.edge = from.edge;
  // Emptied first so that resize fills the list with fresh placeholders and no earlier child
  // survives at a low index.
  to.children.clear();
  to.children.resize(from.children.size());
}

// Copies the nested nodes of from into the placeholders of to, which already
// holds from's own fields.
template <class N>
void copy_nested(const N& from, N& to) {
  // These two lists run in parallel: index i in one is the counterpart of index i in the other.
  // That holds because the shallow copy reproduces the source's child list.
  std::vector<ConstRef> sources;
  std::vector<MutRef> targets;
  collect_children(from, sources);
  collect_children(to, targets);
  std::vector<std::pair<ConstRef, MutRef>> pending;
  // Pushed in reverse so that the first child is popped first: children 0, 1, 2 go on as 2, 1, 0.
  for (std::size_t i = sources.size(); i-- > 0;) pending.emplace_back(sources[i], targets[i]);
  while (!pending.empty()) {
    auto [source, target] = pending.back();
    pending.pop_back();
    // Marks where this node's children will begin in both lists, which have equal length here.
    // With a root of three children the mark is 3; a node with two children fills slots 3 and 4,
    // they are pushed as 4 then 3, and both lists are cut back to 3.
    std::size_t first_source = sources.size();
    std::visit(
        [&](const auto* s) {
          using T = std::remove_cv_t<std::remove_pointer_t<decltype(s)>>;
          // Requires the target to be the same node type as the source; std::get throws if the
          // pairing ever slips.
          T* t = std::get<T*>(target);
          // Has to come before the target's children are collected: until now the target is an
          // empty placeholder, and this call creates the slots whose addresses are taken next.
          copy_shallow(*s, *t);
          collect_children(*s, sources);
          collect_children(*t, targets);
        },
        source);
    for (std::size_t i = sources.size(); i-- > first_source;) {
      pending.emplace_back(sources[i], targets[i]);
    }
    // The lists serve as scratch space and their capacity is reused; the pairs on the pending
    // stack hold their own copies of the pointers.
    sources.resize(first_source);
    targets.resize(first_source);
  }
}

// ---- shallow equality: own fields, and the same shape of nested nodes.

bool same_terms(const std::vector<TermSupport>& a, const std::vector<TermSupport>& b) {
  // Compares the terms position by position and leaves the supports to tree_equal, which stacks
  // them as children. The same terms in another order count as different.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].first != b[i].first) return false;
  }
  return true;
}

template <class R>
bool same_values(const std::vector<R>& a, const std::vector<R>& b) {
  // The size test also keeps b[i] in range in the loop.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].value != b[i].value) return false;
  }
  return true;
}

// Whether a support is present is part of the node's own shape; its contents are compared later as
// a separate pair. Without the presence test the two child stacks could differ in length.
bool shallow_equal(const failure::Atom& a, const failure::Atom& b) {
  return a.shape == b.shape && a.node == b.node && a.observed == b.observed &&
         a.expected == b.expected && a.reached_by == b.reached_by &&
         a.produced_by.has_value() == b.produced_by.has_value();
}
bool shallow_equal(const failure::Relational& a, const failure::Relational& b) {
  return a.shape == b.shape && a.node == b.node && a.kind == b.kind && same_terms(a.lhs, b.lhs) &&
         same_terms(a.rhs, b.rhs) && a.offending == b.offending;
}
// With nothing nested, this result settles the whole comparison for such a node, as it does for
// Opaque, Blocked, Coinductive and Irrefutable.
bool shallow_equal(const failure::Closed& a, const failure::Closed& b) {
  return a.shape == b.shape && a.node == b.node && a.offenders == b.offenders;
}
// Two null inners match, and so do two non-null ones at this stage; one of each is a difference.
bool shallow_equal(const failure::Not& a, const failure::Not& b) {
  return a.shape == b.shape && a.node == b.node && (a.inner == nullptr) == (b.inner == nullptr);
}
// Equal sizes suffice here, since the branches themselves are compared as pairs of their own.
bool shallow_equal(const failure::All& a, const failure::All& b) {
  return a.shape == b.shape && a.node == b.node && a.failed.size() == b.failed.size();
}
bool shallow_equal(const failure::Any& a, const failure::Any& b) {
  return a.shape == b.shape && a.node == b.node && a.branches.size() == b.branches.size();
}
bool shallow_equal(const failure::CountLow& a, const failure::CountLow& b) {
  return a.shape == b.shape && a.node == b.node && a.path == b.path &&
         a.qualifier == b.qualifier && a.have == b.have && a.min == b.min &&
         same_values(a.qualifying_matches, b.qualifying_matches) &&
         same_values(a.rejected_candidates, b.rejected_candidates) &&
         a.sibling_qualifiers == b.sibling_qualifiers;
}
bool shallow_equal(const failure::CountHigh& a, const failure::CountHigh& b) {
  // Sizes are checked before the loop indexes both lists. The terms are compared here and the
  // Failures beside them later, as children.
  if (a.per_value.size() != b.per_value.size()) return false;
  for (std::size_t i = 0; i < a.per_value.size(); ++i) {
    if (a.per_value[i].first != b.per_value[i].first) return false;
  }
  return a.shape == b.shape && a.node == b.node && a.path == b.path &&
         a.qualifier == b.qualifier && same_terms(a.matched, b.matched) && a.max == b.max &&
         same_terms(a.excess_values, b.excess_values);
}
bool shallow_equal(const failure::Opaque& a, const failure::Opaque& b) {
  return a.shape == b.shape && a.node == b.node && a.messages == b.messages &&
         a.diagnostic == b.diagnostic;
}

bool shallow_equal(const satisfaction::Irrefutable& a, const satisfaction::Irrefutable& b) {
  return a.shape == b.shape;
}
// The support needs no mention: it is a plain member, present on both sides, and is compared as a
// child.
bool shallow_equal(const satisfaction::Atom& a, const satisfaction::Atom& b) {
  return a.shape == b.shape && a.node == b.node && a.observed == b.observed &&
         a.expected == b.expected && a.reached_by == b.reached_by;
}
bool shallow_equal(const satisfaction::AllHeld& a, const satisfaction::AllHeld& b) {
  return a.shape == b.shape && a.node == b.node && a.children.size() == b.children.size();
}
bool shallow_equal(const satisfaction::AnyHeld& a, const satisfaction::AnyHeld& b) {
  return a.shape == b.shape && a.node == b.node && a.satisfied.size() == b.satisfied.size();
}
bool shallow_equal(const satisfaction::CountHeld& a, const satisfaction::CountHeld& b) {
  return a.shape == b.shape && a.node == b.node && a.path == b.path &&
         a.qualifier == b.qualifier && same_values(a.matches, b.matches) &&
         a.observed_count == b.observed_count && a.min == b.min && a.max == b.max;
}
bool shallow_equal(const satisfaction::ForAllHeld& a, const satisfaction::ForAllHeld& b) {
  return a.shape == b.shape && a.node == b.node && a.path == b.path &&
         a.qualifier == b.qualifier && same_values(a.values, b.values);
}
bool shallow_equal(const satisfaction::NotHeld& a, const satisfaction::NotHeld& b) {
  return a.shape == b.shape && a.node == b.node &&
         (a.inner_fails == nullptr) == (b.inner_fails == nullptr);
}
bool shallow_equal(const satisfaction::Blocked& a, const satisfaction::Blocked& b) {
  return a.shape == b.shape && a.node == b.node && a.reason == b.reason;
}
bool shallow_equal(const satisfaction::Coinductive& a, const satisfaction::Coinductive& b) {
  return a.shape == b.shape && a.node == b.node;
}

template <class V>
bool shallow_equal_variant(const V& a, const V& b) {
  // Must come first: once the indices agree, std::get<T> below cannot throw.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // Overload resolution on T picks the comparison for this alternative, so an alternative
        // without one of its own fails to compile.
        return shallow_equal(x, std::get<T>(b));
      },
      a);
}

bool shallow_equal(const Failure& a, const Failure& b) {
  return shallow_equal_variant(a.value, b.value);
}
bool shallow_equal(const Satisfaction& a, const Satisfaction& b) {
  return shallow_equal_variant(a.value, b.value);
}
// The child counts must agree here so that tree_equal can push equally many children on both
// sides.
bool shallow_equal(const PathSupport& a, const PathSupport& b) {
  return a.kind == b.kind && a.edge == b.edge && a.children.size() == b.children.size();
}

// Walks both trees in lockstep with two stacks that hold counterparts at equal positions, and
// stops at the first difference. The last child is visited first, which affects how soon a
// difference is found but not the result.
template <class N>
bool tree_equal(const N& a, const N& b) {
  std::vector<ConstRef> left;
  std::vector<ConstRef> right;
  left.push_back(&a);
  right.push_back(&b);
  while (!left.empty()) {
    ConstRef l = left.back();
    ConstRef r = right.back();
    left.pop_back();
    right.pop_back();
    // Different node types mean different trees, and ruling them out keeps the std::get in the
    // visitor from throwing.
    if (l.index() != r.index()) return false;
    bool equal = std::visit(
        [&](const auto* x) {
          using T = std::remove_cv_t<std::remove_pointer_t<decltype(x)>>;
          const T* y = std::get<const T*>(r);
          // Checked before any child is pushed: equal shallow parts have equal child counts, so
          // both stacks grow by the same amount and testing one of them for emptiness is enough.
          if (!shallow_equal(*x, *y)) return false;
          collect_children(*x, left);
          collect_children(*y, right);
          return true;
        },
        l);
    if (!equal) return false;
  }
  return true;
}

// ---- destruction: nested nodes are moved out onto a stack, and the
// containers that held them emptied, before a node is destroyed, so each
// destructor sees at most one level.

template <class A>
void clear_failure_children(A& a) {
  using T = std::decay_t<A>;
  // Closed and Opaque match no branch and are left alone, as they have no children. An alternative
  // missing from this chain is not caught by the compiler, unlike in shallow.
  if constexpr (std::is_same_v<T, failure::Atom>) {
    a.produced_by.reset();
  } else if constexpr (std::is_same_v<T, failure::Relational>) {
    a.lhs.clear();
    a.rhs.clear();
  } else if constexpr (std::is_same_v<T, failure::Not>) {
    a.inner.reset();
  } else if constexpr (std::is_same_v<T, failure::All>) {
    a.failed.clear();
  } else if constexpr (std::is_same_v<T, failure::Any>) {
    a.branches.clear();
  } else if constexpr (std::is_same_v<T, failure::CountLow>) {
    a.qualifying_matches.clear();
    a.rejected_candidates.clear();
  } else if constexpr (std::is_same_v<T, failure::CountHigh>) {
    a.matched.clear();
    a.excess_values.clear();
    a.per_value.clear();
  }
}

template <class A>
void clear_satisfaction_children(A& a) {
  using T = std::decay_t<A>;
  // Irrefutable, Blocked and Coinductive hold no nested nodes and fall through unchanged.
  if constexpr (std::is_same_v<T, satisfaction::AllHeld>) {
    a.children.clear();
  } else if constexpr (std::is_same_v<T, satisfaction::AnyHeld>) {
    a.satisfied.clear();
  } else if constexpr (std::is_same_v<T, satisfaction::CountHeld>) {
    a.matches.clear();
  } else if constexpr (std::is_same_v<T, satisfaction::ForAllHeld>) {
    a.values.clear();
  } else if constexpr (std::is_same_v<T, satisfaction::NotHeld>) {
    a.inner_fails.reset();
  }
  // Atom's support was moved from, which left it without children.
}

// Used in two ways: release_nested calls it on containers whose nodes were already moved out,
// while destroy_children calls it on live children, whose destructors then run inside this call.
void clear_children(Failure& f) {
  std::visit([](auto& a) { clear_failure_children(a); }, f.value);
}
void clear_children(Satisfaction& s) {
  std::visit([](auto& a) { clear_satisfaction_children(a); }, s.value);
}
void clear_children(PathSupport& p) { p.children.clear(); }

template <class N>
void release_nested(N& node) {
  // Owns the nodes waiting to be destroyed. One stack takes all three node types, because a tree
  // mixes them: a Not failure holds a Satisfaction, a NotHeld holds a Failure.
  std::vector<Owned> stack;
  auto take = [&](auto& child) {
    using T = std::decay_t<decltype(child)>;
    stack.emplace_back(std::in_place_type<T>, std::move(child));
  };
  for_each_child(node, take);
  // Follows the moves, since clearing first would destroy the children recursively. What is
  // dropped here is the emptied entries the moves left behind.
  clear_children(node);
  while (!stack.empty()) {
    // Taken off the stack before its children are pushed: growing the vector may relocate its
    // elements, so a reference to the top would dangle. At the end of the pass the node is
    // destroyed with its children already on the stack.
    Owned current = std::move(stack.back());
    stack.pop_back();
    std::visit(
        [&](auto& n) {
          for_each_child(n, take);
          clear_children(n);
        },
        current);
  }
}

// The top levels of a tree are destroyed by plain recursion, which moves no
// node; below this depth release_nested takes over, so the call stack stays
// small however deep the tree.
constexpr int kRecursiveLevels = 64;
// Counts the destroy_children calls now active on this thread. The three node types share it, so
// nesting that alternates between them is still counted; being thread-local, trees destroyed on
// other threads do not add to it.
thread_local int destroy_level = 0;

template <class N>
void destroy_children(N& node) {
  // In a chain of nested All failures the root sees 0 and its child 1. The node 63 levels down
  // still recurses, and the one 64 levels down sees 64 and switches to the explicit stack.
  if (destroy_level >= kRecursiveLevels) {
    release_nested(node);
    return;
  }
  // Raised around clear_children because the children's destructors run inside it and read the
  // counter. Lowering it afterwards lets siblings start from the same level and brings it back to
  // 0 once the outermost call ends.
  ++destroy_level;
  clear_children(node);
  --destroy_level;
}

// Asks for_each_child, so it agrees with the traversals above on what counts as a child. The
// destructor uses it to skip the level counting for nodes without any.
bool is_leaf(const Failure& f) {
  bool leaf = true;
  for_each_child(f, [&](const auto&) { leaf = false; });
  return leaf;
}
bool is_leaf(const Satisfaction& s) {
  bool leaf = true;
  for_each_child(s, [&](const auto&) { leaf = false; });
  return leaf;
}

}  // namespace

// ---- PathSupport

PathSupport PathSupport::make_edge(rdf::Triple triple) {
  PathSupport p;
  p.kind = Kind::Edge;
  p.edge = std::move(triple);
  return p;
}

// The steps keep the order given, and equality depends on that order.
PathSupport PathSupport::chain(std::vector<PathSupport> steps) {
  PathSupport p;
  p.kind = Kind::Chain;
  p.children = std::move(steps);
  return p;
}

// Differs from chain in the kind alone, so equality tells the two apart even with identical
// children.
PathSupport PathSupport::alt(std::vector<PathSupport> routes) {
  PathSupport p;
  p.kind = Kind::Alt;
  p.children = std::move(routes);
  return p;
}

PathSupport::PathSupport(const PathSupport& other) {
  copy_shallow(other, *this);
  // A support without children, such as a plain edge, is complete after the shallow copy.
  if (!children.empty()) copy_nested(other, *this);
}

PathSupport& PathSupport::operator=(const PathSupport& other) {
  if (this != &other) {
    // The full copy is made before the old value is touched. If copying throws, this object is
    // unchanged, and other may even lie inside this tree, as when a support is assigned one of its
    // own children.
    PathSupport copy(other);
    *this = std::move(copy);
  }
  return *this;
}

PathSupport::~PathSupport() {
  // Without children there is nothing that could recurse, so the members are simply destroyed.
  if (!children.empty()) destroy_children(*this);
}

// Compares kind, edge and children throughout the tree, in order, without recursing.
bool operator==(const PathSupport& a, const PathSupport& b) { return tree_equal(a, b); }

// ---- Failure

Failure::Failure() : value(failure::Any{}) {}

// The member initializer builds own fields and placeholders; the body then fills the placeholders
// from other, level by level, without recursive copy constructors.
Failure::Failure(const Failure& other) : value(shallow(other.value)) { copy_nested(other, *this); }

// Moves the variant without visiting the nodes below. Being noexcept, it lets std::vector move
// Failures instead of deep-copying them when it grows.
Failure::Failure(Failure&& other) noexcept : value(std::move(other.value)) {}

Failure& Failure::operator=(const Failure& other) {
  if (this != &other) {
    // Copies first for the same reasons as in PathSupport: a throw leaves this object intact and
    // other may be nested in it.
    Failure copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Failure& Failure::operator=(Failure&& other) noexcept {
  if (this != &other) {
    // The old tree goes through the iterative destructor.
    Failure old(std::move(*this));
    // The old tree sits in a local by now and lives until the end of the block. This matters when
    // other is a node inside it, for example when a Failure is replaced by one of its own
    // branches: other stays alive while its value is moved out.
    value = std::move(other.value);
  }
  return *this;
}

Failure::~Failure() {
  // The variant is destroyed after this body, so the children must be gone by then for deep trees;
  // otherwise its destructors would recurse once per level.
  if (!is_leaf(*this)) destroy_children(*this);
}

// Compiles as long as all alternatives have a shape member; the same holds for node below.
ShapeId Failure::shape() const {
  return std::visit([](const auto& a) { return a.shape; }, value);
}

// The reference points into the variant, so it must not be used after this Failure is assigned to,
// moved from or destroyed.
const rdf::Term& Failure::node() const {
  return std::visit([](const auto& a) -> const rdf::Term& { return a.node; }, value);
}

bool operator==(const Failure& a, const Failure& b) { return tree_equal(a, b); }

// ---- Satisfaction

Satisfaction::Satisfaction() = default;

// Works as for Failure: placeholders first, then copy_nested fills them from an explicit stack.
Satisfaction::Satisfaction(const Satisfaction& other) : value(shallow(other.value)) {
  copy_nested(other, *this);
}

// Also noexcept, so vectors of Satisfactions relocate by moving.
Satisfaction::Satisfaction(Satisfaction&& other) noexcept : value(std::move(other.value)) {}

Satisfaction& Satisfaction::operator=(const Satisfaction& other) {
  if (this != &other) {
    // Finished before this object changes, so a failed copy leaves it as it was.
    Satisfaction copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Satisfaction& Satisfaction::operator=(Satisfaction&& other) noexcept {
  if (this != &other) {
    // Takes the old tree out of the variant, so that it is torn down by the destructor below and
    // not by the variant's own assignment. It also keeps other alive if other is nested in this
    // tree.
    Satisfaction old(std::move(*this));
    value = std::move(other.value);
  }
  return *this;
}

Satisfaction::~Satisfaction() {
  // Applies the same depth limit as Failure, with the same counter, since the two types nest in
  // each other.
  if (!is_leaf(*this)) destroy_children(*this);
}

ShapeId Satisfaction::shape() const {
  return std::visit([](const auto& a) { return a.shape; }, value);
}

const rdf::Term& Satisfaction::node() const {
  // One default term shared by all calls, so that a reference can be returned even when there is
  // no node to refer to.
  static const rdf::Term kNone;
  return std::visit(
      [](const auto& a) -> const rdf::Term& {
        // Irrefutable is compared and copied by its shape and has no node to return; the constexpr
        // test keeps a.node from being compiled for it. Callers get the default term in that case.
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, satisfaction::Irrefutable>) {
          return kNone;
        } else {
          return a.node;
        }
      },
      value);
}

// Nodes of different alternatives are unequal even when their shape and node agree.
bool operator==(const Satisfaction& a, const Satisfaction& b) { return tree_equal(a, b); }

}  // namespace vezuzo::evidence
