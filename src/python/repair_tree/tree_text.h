#pragma once
// Reading a synthesised repair tree: its indented text (two spaces per
// level), the one-line text of a hole's constraint, its decision points and
// its static holes, each in pre-order (a node before the nodes below it,
// children in stored order). The walks keep their own stack, so a deep tree
// cannot exhaust the call stack. Nothing fails.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "algebra/schema.h"
#include "engine/repair/repair_tree.h"

namespace vezuzo::python::repair_tree {

enum class ChoiceKind : std::uint8_t { Any = 0, Repeat = 1 };

struct ChoicePoint {
  repair::NodeId node_id = 0;
  ChoiceKind kind = ChoiceKind::Any;
  std::optional<std::uint64_t> branches;  // Any: the number of children
  std::optional<std::uint64_t> min;       // Repeat only
  std::optional<std::uint64_t> max;       // Repeat only; none when unbounded
};

// Appends the lines of node and everything below it, the node at `indent` spaces.
void render_repair_tree_text(const repair::RepairNode& node, const algebra::Schema& schema, std::size_t indent,
                             std::vector<std::string>& lines);
// The lines of the whole tree joined by line feeds, no final one.
std::string repair_tree_text(const repair::RepairNode& root, const algebra::Schema& schema);

std::string render_hole_constraint(const repair::HoleConstraint& constraint, const algebra::Schema& schema);

// Every Any and Repeat node.
void collect_choices(const repair::RepairNode& node, std::vector<ChoicePoint>& choices);
// The holes the Edits nodes declare, each id once at its first occurrence;
// a Repeat's body is visited once.
void collect_holes(const repair::RepairNode& node, std::vector<repair::Hole>& holes);

}  // namespace vezuzo::python::repair_tree
