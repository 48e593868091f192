#pragma once
// Sessions over small Turtle documents and a plain driver that takes a
// repair tree to a complete plan: the first branch (or the one asked for),
// each Repeat's minimum, each hole's first candidate from the data graph.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/shape_eval/preparation.h"
#include "engine/repair/hole_candidates.h"
#include "engine/repair/instantiate.h"
#include "engine/repair/synthesis.h"
#include "engine/repair/gate.h"
#include "engine/repair/session_failures.h"
#include "engine/session/session.h"
#include "support/turtle_fixture.h"

namespace vezuzo::repair::testing {

using test_support::turtle;

inline shape_eval::SharedPreparation prepare(std::string_view shapes) {
  shape_eval::CompileResult r = shape_eval::compile_preparation(turtle(shapes));
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error->text());
  return r.preparation;
}

inline session::SessionPtr open_on(const shape_eval::SharedPreparation& prep, rdf::Graph data,
                                   session::SessionOptions options = {}) {
  session::Opened opened =
      session::EvaluationSession::open(prep, session::SessionInput::separate(std::move(data)), options);
  EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error->text());
  return std::move(opened.session);
}

inline session::SessionPtr open_session(const shape_eval::SharedPreparation& prep,
                                        std::string_view data,
                                        session::SessionOptions options = {}) {
  return open_on(prep, turtle(data).graph, options);
}

inline const RepairNode* find_node(const RepairNode& root, NodeId id) {
  if (root.id == id) return &root;
  if (const auto* all = root.get<RepairNode::All>()) {
    for (const RepairNode& c : all->children) {
      if (const RepairNode* n = find_node(c, id)) return n;
    }
  } else if (const auto* any = root.get<RepairNode::Any>()) {
    for (const RepairNode& c : any->children) {
      if (const RepairNode* n = find_node(c, id)) return n;
    }
  } else if (const auto* rep = root.get<RepairNode::Repeat>()) {
    if (rep->child) return find_node(*rep->child, id);
  }
  return nullptr;
}

struct DrivenRepair {
  RepairPlan plan;
  Instantiated result;
};

// Fills the plan until nothing is open; a hole no candidate fits stays open.
// accept, when given, must hold for a candidate to be bound.
inline base::Result<DrivenRepair> drive(
    const RepairTree& tree, const rdf::Graph& data, std::uint64_t branch = 0,
    const std::function<bool(const Hole&, const rdf::Term&)>& accept = nullptr) {
  DrivenRepair d;
  for (int round = 0; round < 8; ++round) {
    VZ_ASSIGN_OR_RETURN(d.result, instantiate_repair_tree(tree, d.plan));
    if (d.result.open_choices.empty() && d.result.open_holes.empty()) break;
    for (NodeId id : d.result.open_choices) {
      const RepairNode* n = find_node(tree.root, id);
      if (n && n->is<RepairNode::Any>()) d.plan.branches[id] = branch;
      if (n && n->is<RepairNode::Repeat>()) d.plan.counts[id] = n->get<RepairNode::Repeat>()->min;
    }
    for (const Hole& h : d.result.open_holes) {
      for (const rdf::Term& candidate : hole_candidates(h.constraint, data)) {
        if (accept && !accept(h, candidate)) continue;
        d.plan.bindings[h.id] = candidate;
        break;
      }
    }
  }
  return d;
}

inline session::RepairDelta delta_of(const Instantiated& in) {
  return session::RepairDelta{in.add, in.remove};
}

}  // namespace vezuzo::repair::testing
