/*
 * Gives repair trees their copying and comparison, and the queries and text rendering that run
 * over them. A Repeat owns its child through a pointer, so copies are made deep and equality
 * compares the pointed-to nodes. The collecting functions share one preorder walk and differ only
 * in what they pick up at each node. Rendering recurses instead, because it has to write closing
 * brackets after the children.
 */
#include "engine/repair/repair_tree.h"

#include <algorithm>
#include <set>

namespace vezuzo::repair {

namespace node {

Repeat::Repeat(std::uint64_t min_count, std::optional<std::uint64_t> max_count, RepairNode inner)
    : min(min_count), max(max_count), child(std::make_unique<RepairNode>(std::move(inner))) {}

// A Repeat without a child is a valid state, and its copy has none either.
Repeat::Repeat(const Repeat& other)
    : min(other.min),
      max(other.max),
      child(other.child ? std::make_unique<RepairNode>(*other.child) : nullptr) {}

Repeat& Repeat::operator=(const Repeat& other) {
  // The deep copy is finished before this object changes, so a failed allocation leaves it as it
  // was. The temporary must reach a move assignment; otherwise this line would call itself without
  // end.
  if (this != &other) *this = Repeat(other);
  return *this;
}

// The unique_ptr can destroy the child only where RepairNode is a complete type, as it is here.
Repeat::~Repeat() = default;

// The cheap bounds are compared before the subtrees. Two nodes without a child are equal, one with
// and one without are not.
bool operator==(const Repeat& a, const Repeat& b) {
  if (a.min != b.min || a.max != b.max) return false;
  if (!a.child || !b.child) return !a.child && !b.child;
  return *a.child == *b.child;
}

// Children are compared in list order, so the same alternatives in another order make a different
// node.
bool operator==(const All& a, const All& b) { return a.children == b.children; }
bool operator==(const Any& a, const Any& b) { return a.children == b.children; }

}  // namespace node

namespace {

// Calls visit on every node of the subtree, parent before children, children
// in list order, with an explicit stack.
template <class Visit>
void walk_nodes(const RepairNode& root, Visit&& visit) {
  // The stack holds pointers into the tree, so visit must not change the tree during the walk.
  std::vector<const RepairNode*> stack{&root};
  while (!stack.empty()) {
    const RepairNode* n = stack.back();
    stack.pop_back();
    visit(*n);
    if (const auto* all = n->get<RepairNode::All>()) {
      // Pushing in reverse makes the first child come off the stack first: for a, b, c the pushes
      // are c, b, a.
      for (auto it = all->children.rbegin(); it != all->children.rend(); ++it) stack.push_back(&*it);
    } else if (const auto* any = n->get<RepairNode::Any>()) {
      for (auto it = any->children.rbegin(); it != any->children.rend(); ++it) stack.push_back(&*it);
    } else if (const auto* rep = n->get<RepairNode::Repeat>()) {
      if (rep->child) stack.push_back(rep->child.get());
    }
  }
}

}  // namespace

// The set makes the ids unique and ascending. instantiate_repair_tree depends on that order when
// it takes the last one as the highest.
std::vector<HoleId> collect_hole_ids(const RepairNode& root) {
  std::set<HoleId> ids;
  walk_nodes(root, [&](const RepairNode& n) {
    const auto* edits = n.get<RepairNode::Edits>();
    if (!edits) return;
    for (const Hole& h : edits->holes) ids.insert(h.id);
    for (const RepairEdit& e : edits->edits) {
      for (const TermOrHole* pos : {&e.subject, &e.object}) {
        if (pos->is_hole()) ids.insert(std::get<HoleId>(pos->value));
      }
    }
  });
  return std::vector<HoleId>(ids.begin(), ids.end());
}

std::vector<NodeId> collect_node_ids(const RepairNode& root) {
  std::vector<NodeId> ids;
  walk_nodes(root, [&](const RepairNode& n) { ids.push_back(n.id); });
  return ids;
}

// Duplicates stay, unlike in collect_hole_ids: a hole declared by two Edits nodes is returned
// twice, each time with the constraint given there.
std::vector<Hole> tree_holes(const RepairNode& root) {
  std::vector<Hole> holes;
  walk_nodes(root, [&](const RepairNode& n) {
    if (const auto* edits = n.get<RepairNode::Edits>()) {
      holes.insert(holes.end(), edits->holes.begin(), edits->holes.end());
    }
  });
  return holes;
}

// Covers the whole tree, including choices below Any branches that a plan may never take. The ids
// are those that RepairPlan uses as keys for branches and counts.
std::vector<NodeId> tree_choices(const RepairNode& root) {
  std::vector<NodeId> ids;
  walk_nodes(root, [&](const RepairNode& n) {
    if (n.is<RepairNode::Any>() || n.is<RepairNode::Repeat>()) ids.push_back(n.id);
  });
  return ids;
}

namespace {

void render_position(std::string& out, const TermOrHole& pos) {
  if (pos.is_hole()) {
    out += '?';
    out += std::to_string(std::get<HoleId>(pos.value));
  } else {
    const rdf::Term& t = std::get<rdf::Term>(pos.value);
    // A null term gets a marker of its own instead of being serialized.
    out += t.is_null() ? std::string("(null)") : t.to_ntriples();
  }
}

std::string render_blocker(const RepairBlocker& b) {
  switch (b.kind) {
    case BlockerKind::OpaqueSparql: return "opaque";
    case BlockerKind::CannotMutateIdentity: return "identity";
    case BlockerKind::Coinductive: return "coinductive";
    case BlockerKind::Unsupported: return "unsupported: " + b.text;
  }
  return "?";
}

void render_node(std::string& out, const RepairNode& n);

void render_children(std::string& out, const std::vector<RepairNode>& children) {
  out += '(';
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (i) out += ", ";
    render_node(out, children[i]);
  }
  out += ')';
}

// Writes kind, id and contents on one line, as in Any#1(Edits#2[- <s> <p> <o>], Noop#3). Recursion
// goes through render_children, which is why the function is declared ahead of it.
void render_node(std::string& out, const RepairNode& n) {
  const std::string id = "#" + std::to_string(n.id);
  if (n.is<RepairNode::Noop>()) {
    out += "Noop" + id;
  } else if (const auto* b = n.get<RepairNode::Blocked>()) {
    out += "Blocked" + id + "(" + render_blocker(b->blocker) + ")";
  } else if (const auto* e = n.get<RepairNode::Edits>()) {
    out += "Edits" + id + "[";
    for (std::size_t i = 0; i < e->edits.size(); ++i) {
      const RepairEdit& edit = e->edits[i];
      if (i) out += ", ";
      out += edit.op == EditOp::Add ? "+ " : "- ";
      render_position(out, edit.subject);
      out += ' ';
      render_position(out, edit.predicate);
      out += ' ';
      render_position(out, edit.object);
    }
    out += "]";
    // Constraints follow the edits in braces, as in Edits#2[+ ?0 <p> ?1]{?1 fresh}; without
    // declared holes the braces are dropped.
    if (!e->holes.empty()) {
      out += "{";
      for (std::size_t i = 0; i < e->holes.size(); ++i) {
        if (i) out += ", ";
        out += "?" + std::to_string(e->holes[i].id) + " " +
               render_hole_constraint(e->holes[i].constraint);
      }
      out += "}";
    }
  } else if (const auto* all = n.get<RepairNode::All>()) {
    out += "All" + id;
    render_children(out, all->children);
  } else if (const auto* any = n.get<RepairNode::Any>()) {
    out += "Any" + id;
    render_children(out, any->children);
  } else if (const auto* rep = n.get<RepairNode::Repeat>()) {
    out += "Repeat" + id + "<" + std::to_string(rep->min) + "..";
    // A missing maximum leaves the upper end blank, so at least one without a limit reads <1..>.
    if (rep->max) out += std::to_string(*rep->max);
    out += ">(";
    if (rep->child) render_node(out, *rep->child);
    out += ")";
  }
}

}  // namespace

std::string render_repair_node(const RepairNode& node) {
  std::string out;
  render_node(out, node);
  return out;
}

// std::visit needs an overload for each alternative, so a new kind of constraint does not compile
// until it is given a text here.
std::string render_hole_constraint(const HoleConstraint& constraint) {
  struct Render {
    std::string operator()(const hole::AnyNode&) const { return "any"; }
    std::string operator()(const hole::FreshNode&) const { return "fresh"; }
    std::string operator()(const hole::Equals& e) const { return "= " + e.term.to_ntriples(); }
    std::string operator()(const hole::MatchesValueType&) const { return "value type"; }
    std::string operator()(const hole::MatchesNodeKind& k) const {
      std::string out = "kind";
      if (k.kinds.iri) out += " iri";
      if (k.kinds.blank) out += " blank";
      if (k.kinds.literal) out += " literal";
      return out;
    }
    std::string operator()(const hole::OneOf& o) const {
      std::string out = "one of";
      for (const rdf::Term& t : o.terms) out += " " + t.to_ntriples();
      return out;
    }
    std::string operator()(const hole::ConformsTo& c) const {
      return "conforms " + std::to_string(c.shape);
    }
    std::string operator()(const hole::ConformsToAll& c) const {
      std::string out = "conforms";
      for (std::size_t i = 0; i < c.shapes.size(); ++i) {
        // The first shape follows a space and later ones a comma: shapes 3 and 5 read "conforms
        // 3,5", and an empty list gives just "conforms".
        out += (i ? "," : " ") + std::to_string(c.shapes[i]);
      }
      return out;
    }
  };
  return std::visit(Render{}, constraint.value);
}

}  // namespace vezuzo::repair
