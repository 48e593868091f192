#pragma once
// RepairTree: the repair space synthesised for one failing (focus, statement)
// pair, with shares of the schema its shape ids refer to and of the evaluated
// graph its holes draw candidates from. Hole objects are made from hole
// records with the same two handles (a tree's static holes, an
// instantiation's open holes). Nothing here fails but object creation.

#include <memory>
#include <string_view>
#include <vector>

#include "algebra/schema.h"
#include "engine/evidence/evidence.h"
#include "engine/repair/repair_tree.h"
#include "python/frame/class_table.h"
#include "python/py.h"
#include "python/labels/session_labels.h"
#include "rdf/graph.h"

namespace vezuzo::python::repair_tree {

using SchemaHandle = std::shared_ptr<const algebra::Schema>;
using GraphHandle = std::shared_ptr<const rdf::Graph>;

struct RepairTreeRecord {
  repair::RepairTree tree;
  SchemaHandle schema;  // the arena and prefixes the tree's shape ids refer to
  GraphHandle graph;    // the evaluated data graph, for hole candidates
  labels::Shared labels;  // the session's, for fresh candidates
};

// A new RepairTree owning the tree; the lock stays held.
frame::Result<frame::PyRef> new_repair_tree(repair::RepairTree tree, SchemaHandle schema, GraphHandle graph,
                                            labels::Shared labels);

// Synthesises the tree of a witness over the schema's arena with the
// interpreter lock released, then makes the RepairTree (Failure.repair_tree).
frame::Result<frame::PyRef> synthesize_repair_tree(const evidence::FocusFailure& witness, SchemaHandle schema,
                                                   GraphHandle graph, labels::Shared labels);

// A RepairTree argument, borrowed (shared) for the rest of the call; any
// other object is the TypeError naming the parameter.
frame::Result<frame::ClassArgument<RepairTreeRecord>> repair_tree_argument(std::string_view name, PyObject* slot);

// A new Hole object (its constraint text rendered now) and a new list of them.
frame::Result<frame::PyRef> new_hole(const repair::Hole& hole, const SchemaHandle& schema, const GraphHandle& graph,
                                     const labels::Shared& labels);
frame::Result<frame::PyRef> new_hole_list(const std::vector<repair::Hole>& holes, const SchemaHandle& schema,
                                          const GraphHandle& graph, const labels::Shared& labels);

}  // namespace vezuzo::python::repair_tree

namespace vezuzo::python::repair_session {

// The body of RepairTree.instantiate: folds `plan` (a RepairPlan; any other
// object is the TypeError for "plan") into the tree and returns a new
// Instantiated. Defined beside RepairPlan, in the repair session folder;
// RepairTree lists the method once that definition exists.
frame::Result<frame::PyRef> instantiate_tree(const repair_tree::RepairTreeRecord& tree, PyObject* plan);

}  // namespace vezuzo::python::repair_session
