#pragma once
// Repair trees: the space of data edits that would make one failing
// (focus, statement) pair pass. Edits carry typed holes where a value must
// still be chosen; All and Any combine repairs, Repeat asks for its child a
// number of times with fresh holes, Blocked marks where no data edit helps.
// Every node records the evidence occurrence that justified it. Trees are
// plain owned values (deep copies, no sharing); their depth is bounded by
// the synthesis depth limit, so the recursive copy and destruction are safe.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "algebra/shape_id.h"
#include "algebra/value_type.h"
#include "rdf/term.h"

namespace vezuzo::repair {

using NodeId = std::uint32_t;
using HoleId = std::uint32_t;
using algebra::ShapeId;

enum class BlockerKind : std::uint8_t { OpaqueSparql, CannotMutateIdentity, Coinductive, Unsupported };

struct RepairBlocker {
  BlockerKind kind = BlockerKind::Unsupported;
  std::string text;  // Unsupported only: names the construct
  static RepairBlocker unsupported(std::string text) {
    return RepairBlocker{BlockerKind::Unsupported, std::move(text)};
  }
  friend bool operator==(const RepairBlocker&, const RepairBlocker&) = default;
};

namespace hole {
struct AnyNode {
  friend bool operator==(const AnyNode&, const AnyNode&) = default;
};
struct FreshNode {
  friend bool operator==(const FreshNode&, const FreshNode&) = default;
};
struct Equals {
  rdf::Term term;
  friend bool operator==(const Equals&, const Equals&) = default;
};
struct MatchesValueType {
  algebra::ValueType value_type;
  friend bool operator==(const MatchesValueType&, const MatchesValueType&) = default;
};
struct MatchesNodeKind {
  algebra::NodeKindSet kinds;
  friend bool operator==(const MatchesNodeKind&, const MatchesNodeKind&) = default;
};
struct OneOf {
  std::vector<rdf::Term> terms;
  friend bool operator==(const OneOf&, const OneOf&) = default;
};
struct ConformsTo {
  ShapeId shape = 0;
  friend bool operator==(const ConformsTo&, const ConformsTo&) = default;
};
struct ConformsToAll {
  std::vector<ShapeId> shapes;
  friend bool operator==(const ConformsToAll&, const ConformsToAll&) = default;
};
}  // namespace hole

// What the term bound to a hole must satisfy.
struct HoleConstraint {
  using Variant = std::variant<hole::AnyNode, hole::FreshNode, hole::Equals, hole::MatchesValueType,
                               hole::MatchesNodeKind, hole::OneOf, hole::ConformsTo,
                               hole::ConformsToAll>;
  Variant value;
  friend bool operator==(const HoleConstraint&, const HoleConstraint&) = default;
};

struct Hole {
  HoleId id = 0;
  HoleConstraint constraint;
  friend bool operator==(const Hole&, const Hole&) = default;
};

// An RDF term, or the id of a hole standing in its place.
struct TermOrHole {
  std::variant<rdf::Term, HoleId> value;
  static TermOrHole term(rdf::Term t) { return TermOrHole{std::move(t)}; }
  static TermOrHole hole(HoleId h) { return TermOrHole{h}; }
  bool is_hole() const { return value.index() == 1; }
  friend bool operator==(const TermOrHole&, const TermOrHole&) = default;
};

enum class EditOp : std::uint8_t { Add = 0, Delete = 1 };

struct RepairEdit {
  EditOp op = EditOp::Add;
  TermOrHole subject;
  TermOrHole predicate;
  TermOrHole object;
  friend bool operator==(const RepairEdit&, const RepairEdit&) = default;
};

struct RepairNode;

namespace node {
struct Noop {
  friend bool operator==(const Noop&, const Noop&) = default;
};
struct Blocked {
  RepairBlocker blocker;
  friend bool operator==(const Blocked&, const Blocked&) = default;
};
// Apply every edit; holes declares the holes these edits introduce.
struct Edits {
  std::vector<RepairEdit> edits;
  std::vector<Hole> holes;
  friend bool operator==(const Edits&, const Edits&) = default;
};
// Apply every child (two or more).
struct All {
  std::vector<RepairNode> children;
  friend bool operator==(const All&, const All&);
};
// Apply exactly one child, chosen by the driver (two or more).
struct Any {
  std::vector<RepairNode> children;
  friend bool operator==(const Any&, const Any&);
};
// Apply the child n times, min <= n <= max, each time with fresh holes.
struct Repeat {
  std::uint64_t min = 0;
  std::optional<std::uint64_t> max;  // none: unbounded
  std::unique_ptr<RepairNode> child;

  Repeat() = default;
  Repeat(std::uint64_t min, std::optional<std::uint64_t> max, RepairNode child);
  Repeat(const Repeat& other);
  Repeat(Repeat&&) noexcept = default;
  Repeat& operator=(const Repeat& other);
  Repeat& operator=(Repeat&&) noexcept = default;
  ~Repeat();
  friend bool operator==(const Repeat& a, const Repeat& b);
};
}  // namespace node

struct RepairNode {
  using Noop = node::Noop;
  using Blocked = node::Blocked;
  using Edits = node::Edits;
  using All = node::All;
  using Any = node::Any;
  using Repeat = node::Repeat;
  using Variant = std::variant<Noop, Blocked, Edits, All, Any, Repeat>;

  NodeId id = 0;
  Variant value;

  template <class T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  friend bool operator==(const RepairNode&, const RepairNode&) = default;
};

enum class EvidenceSide : std::uint8_t { Failure, Satisfaction };

// One evidence occurrence behind a repair node.
struct RepairOrigin {
  std::optional<std::uint64_t> statement_id;  // none for a witness against a bare shape
  std::vector<std::uint64_t> path;            // child positions from the root evidence node
  ShapeId constraint_id = 0;
  std::optional<rdf::Term> node;              // none for Irrefutable
  EvidenceSide side = EvidenceSide::Failure;
  std::uint8_t evidence_kind = 0;             // 0..8 satisfactions, 9..17 failures
  friend bool operator==(const RepairOrigin&, const RepairOrigin&) = default;
};

struct RepairTree {
  RepairNode root;
  // Exactly the ids of the nodes in root, ascending.
  std::map<NodeId, std::vector<RepairOrigin>> origins;

  bool is_blocked() const { return root.is<RepairNode::Blocked>(); }
  NodeId root_id() const { return root.id; }
};

// The hole ids in a subtree, ascending and distinct: declared holes and the
// holes standing in edits.
std::vector<HoleId> collect_hole_ids(const RepairNode& node);
// The ids of every node in a subtree, root first (depth first).
std::vector<NodeId> collect_node_ids(const RepairNode& node);
// Every hole declared in the tree, in walk order.
std::vector<Hole> tree_holes(const RepairNode& node);
// The decision points (Any and Repeat nodes), in walk order.
std::vector<NodeId> tree_choices(const RepairNode& node);

// A one-line rendering for explanations and tests, e.g.
// Repeat#1<2..>(Edits#0[+ <urn:f> <urn:p> ?0]{?0 any}).
std::string render_repair_node(const RepairNode& node);
std::string render_hole_constraint(const HoleConstraint& constraint);

}  // namespace vezuzo::repair
