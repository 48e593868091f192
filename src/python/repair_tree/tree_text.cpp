/*
 * Turns a repair tree into indented display lines and pulls out its choice points and declared
 * holes. The three jobs share one pre-order walk, which asks children_of for each node's children,
 * so text, choices and holes come out in the same node order. Results are appended to vectors the
 * caller owns, without clearing them; repair_tree_text is the exception, since it fills its own
 * vector and joins it. A hole shows as ?id inside an edit and again as "?id : constraint" below
 * the edits of that node, which lets a reader match the two.
 */
#include "python/repair_tree/tree_text.h"

#include <unordered_set>
#include <utility>

#include "algebra/render/compact_notation.h"
#include "algebra/render/description.h"
#include "base/quoted_text.h"
#include "python/frame/shown_term.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::repair_tree {
namespace {

using repair::RepairNode;

// Merges the call operators of several lambdas into one overload set, so std::visit picks the
// branch by the alternative's type. Neither visit below has a catch-all lambda, so a new
// alternative without a branch that accepts it fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets Overloaded{...} deduce its bases from the lambdas, whose types cannot be written out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Three kinds are told by name alone; Unsupported also carries the blocker's own text, quoted. The
// switch has no default, so a kind without a case would also end at the Unsupported return.
std::string blocker_text(const repair::RepairBlocker& blocker) {
  switch (blocker.kind) {
    case repair::BlockerKind::OpaqueSparql:
      return "OpaqueSparql";
    case repair::BlockerKind::CannotMutateIdentity:
      return "CannotMutateIdentity";
    case repair::BlockerKind::Coinductive:
      return "Coinductive";
    case repair::BlockerKind::Unsupported:
      break;
  }
  return "Unsupported(" + base::quote_text(blocker.text) + ")";
}

// Writes its own leading space, so calls can follow one another without a separator: hole 3 adds "
// ?3".
void append_slot(std::string& out, const repair::TermOrHole& slot) {
  out += ' ';
  if (const auto* hole = std::get_if<repair::HoleId>(&slot.value)) {
    out += '?';
    out += std::to_string(*hole);
  } else {
    // std::get throws on a mismatch, so this relies on a slot being either a hole id or a term.
    rdf::append_term(out, std::get<rdf::Term>(slot.value), rdf::LiteralEscapes::Full);
  }
}

// Every op other than Add reads as "del". An Add whose slots are holes 0, 1 and 2 gives "add ?0 ?1
// ?2".
std::string edit_text(const repair::RepairEdit& edit) {
  std::string out = edit.op == repair::EditOp::Add ? "add" : "del";
  append_slot(out, edit.subject);
  append_slot(out, edit.predicate);
  append_slot(out, edit.object);
  return out;
}

// The children of a node in stored order (a Repeat's body is its one child).
std::vector<const RepairNode*> children_of(const RepairNode& node) {
  // These point into the tree rather than copy it, so they hold only while the tree is alive and
  // unchanged. Noop, Blocked and Edits nodes leave the list empty.
  std::vector<const RepairNode*> children;
  if (const auto* all = node.get<RepairNode::All>()) {
    for (const RepairNode& child : all->children) children.push_back(&child);
  } else if (const auto* any = node.get<RepairNode::Any>()) {
    for (const RepairNode& child : any->children) children.push_back(&child);
  } else if (const auto* repeat = node.get<RepairNode::Repeat>()) {
    // A Repeat without a body counts as a leaf, which keeps null pointers off the walk's stack.
    if (repeat->child) children.push_back(repeat->child.get());
  }
  return children;
}

// Calls visit(node, depth) for every node in pre-order.
template <class Visit>
void walk_pre_order(const RepairNode& root, Visit&& visit) {
  // Each entry carries its depth because there are no call frames to count it; the root starts at
  // 0.
  std::vector<std::pair<const RepairNode*, std::size_t>> stack{{&root, 0}};
  while (!stack.empty()) {
    // Taken by value: a reference into the stack would dangle after pop_back.
    auto [node, depth] = stack.back();
    stack.pop_back();
    visit(*node, depth);
    std::vector<const RepairNode*> children = children_of(*node);
    // Pushed last to first so that the first child ends on top. For children A and B the stack
    // receives B, then A, and everything below A is visited before B.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(*it, depth + 1);
  }
}

}  // namespace

std::string render_hole_constraint(const repair::HoleConstraint& constraint, const algebra::Schema& schema) {
  // std::visit needs the same return type from every branch, so those returning a bare string
  // literal state std::string explicitly.
  return std::visit(
      Overloaded{
          [](const repair::hole::AnyNode&) -> std::string { return "any node"; },
          [](const repair::hole::FreshNode&) -> std::string { return "fresh node"; },
          [](const repair::hole::Equals& equals) { return "= " + frame::shown_term(equals.term); },
          [&](const repair::hole::MatchesValueType& test) {
            return algebra::render_value_type(test.value_type, schema.prefixes);
          },
          [](const repair::hole::MatchesNodeKind&) -> std::string { return "nodeKind"; },
          [](const repair::hole::OneOf& one_of) {
            // Gives the count rather than the values, which keeps the line short for long lists:
            // three terms read "one of 3 value(s)".
            return "one of " + std::to_string(one_of.terms.size()) + " value(s)";
          },
          [&](const repair::hole::ConformsTo& conforms) {
            return algebra::describe_shape(schema.arena, conforms.shape, schema.prefixes);
          },
          [&](const repair::hole::ConformsToAll& conforms) {
            return algebra::describe_conjunction(schema.arena, conforms.shapes, schema.prefixes);
          },
      },
      constraint.value);
}

void render_repair_tree_text(const RepairNode& root, const algebra::Schema& schema, std::size_t indent,
                             std::vector<std::string>& lines) {
  // The visitor writes only the node's own lines. Children need no handling here, as the walk
  // reaches them next with a greater depth.
  walk_pre_order(root, [&](const RepairNode& node, std::size_t depth) {
    // With indent 4, a node at depth 2 starts after 4 + 2 * 2 = 8 spaces.
    std::string pad(indent + 2 * depth, ' ');
    std::visit(Overloaded{
                   [&](const RepairNode::Noop&) { lines.push_back(pad + "Noop"); },
                   [&](const RepairNode::Blocked& blocked) {
                     lines.push_back(pad + "Blocked: " + blocker_text(blocked.blocker));
                   },
                   [&](const RepairNode::Edits& edits) {
                     lines.push_back(pad + "Edits:");
                     // Edits and holes sit two spaces in, the column a child node would take; an
                     // Edits node has no children, so the two never mix.
                     for (const repair::RepairEdit& edit : edits.edits) lines.push_back(pad + "  " + edit_text(edit));
                     for (const repair::Hole& hole : edits.holes) {
                       lines.push_back(pad + "  ?" + std::to_string(hole.id) + " : " +
                                       render_hole_constraint(hole.constraint, schema));
                     }
                   },
                   [&](const RepairNode::All&) { lines.push_back(pad + "All \xE2\x80\x94 do all:"); },
                   [&](const RepairNode::Any&) { lines.push_back(pad + "Any \xE2\x80\x94 choose one:"); },
                   [&](const RepairNode::Repeat& repeat) {
                     // A missing max means unbounded and is printed as a symbol instead of a
                     // number; min 2 and max 5 give "Repeat [2..5]:".
                     std::string max = repeat.max ? std::to_string(*repeat.max) : "\xE2\x88\x9E";
                     lines.push_back(pad + "Repeat [" + std::to_string(repeat.min) + ".." + max + "]:");
                   },
               },
               node.value);
  });
}

std::string repair_tree_text(const RepairNode& root, const algebra::Schema& schema) {
  std::vector<std::string> lines;
  render_repair_tree_text(root, schema, 0, lines);
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

void collect_choices(const RepairNode& root, std::vector<ChoicePoint>& choices) {
  walk_pre_order(root, [&](const RepairNode& node, std::size_t) {
    if (const auto* any = node.get<RepairNode::Any>()) {
      // Fields are filled by position, so this must follow the declaration order of ChoicePoint.
      // Min and max share a type, and swapping them would still compile.
      choices.push_back(ChoicePoint{node.id, ChoiceKind::Any, any->children.size(), std::nullopt, std::nullopt});
    } else if (const auto* repeat = node.get<RepairNode::Repeat>()) {
      choices.push_back(ChoicePoint{node.id, ChoiceKind::Repeat, std::nullopt, repeat->min, repeat->max});
    }
  });
}

void collect_holes(const RepairNode& root, std::vector<repair::Hole>& holes) {
  std::unordered_set<repair::HoleId> listed;
  // Starting from the ids already in the vector lets a caller collect over several trees without
  // listing a hole twice.
  for (const repair::Hole& hole : holes) listed.insert(hole.id);
  walk_pre_order(root, [&](const RepairNode& node, std::size_t) {
    if (const auto* edits = node.get<RepairNode::Edits>()) {
      for (const repair::Hole& hole : edits->holes) {
        // insert reports true only for a new id, so ids 4, 7, 4 give holes 4 and 7. If a later
        // node declares the same id with another constraint, the first one stays.
        if (listed.insert(hole.id).second) holes.push_back(hole);
      }
    }
  });
}

}  // namespace vezuzo::python::repair_tree
