#pragma once
// RepairPlan (a driver's choices over a repair tree: Any branches, Repeat
// counts, hole bindings, keyed by node and hole id; the only mutable object
// of the repair classes) and Instantiated (a plan folded into a tree: the
// delta so far and what is still open).
//
// Folding checks what a plan asks for: a Repeat count outside its node's
// bounds or above the instantiation limit, more instances or triples than
// the limits allow, fresh hole ids past the 32-bit range, and an edit whose
// bound terms form no RDF triple are each a ValueError naming the node.

#include <memory>
#include <string_view>

#include "algebra/schema.h"
#include "engine/repair/instantiate.h"
#include "engine/repair/repair_tree.h"
#include "python/frame/class_table.h"
#include "python/repair_tree/repair_tree.h"
#include "python/py.h"
#include "python/labels/session_labels.h"
#include "rdf/graph.h"

namespace vezuzo::python::repair_session {

using SharedSchema = std::shared_ptr<const algebra::Schema>;
using SharedGraph = std::shared_ptr<const rdf::Graph>;

struct RepairPlanRecord {
  repair::RepairPlan plan;
};

struct InstantiatedRecord {
  std::vector<rdf::Triple> add;
  std::vector<rdf::Triple> remove;
  std::vector<repair::Hole> open_holes;
  std::vector<repair::NodeId> open_choices;
  SharedSchema schema;
  SharedGraph graph;
  labels::Shared labels;
};

// A RepairPlan argument, borrowed (shared) for the rest of the call; any
// other object is the downcast TypeError naming the parameter.
frame::Result<frame::ClassArgument<RepairPlanRecord>> plan_argument(std::string_view name, PyObject* slot);

// RepairTree.instantiate (declared with RepairTree) is defined here: the
// fold runs without the interpreter lock, the plan borrowed meanwhile so
// nothing can change it; the Instantiated shares the tree's handles.

}  // namespace vezuzo::python::repair_session
