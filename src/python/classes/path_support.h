#pragma once
// PathSupport: how a value was reached along a path, as a tree of edges,
// chains and alternatives; each object keeps its kind, the edge's triple
// text, its JSON text (written once) and its sub-supports.

#include <optional>
#include <string>
#include <vector>

#include "engine/evidence/evidence.h"
#include "python/frame/class_table.h"
#include "python/frame/py_ref.h"

namespace vezuzo::python::classes {

struct PathSupportRecord {
  std::string kind;  // "empty", "edge", "chain" or "alt"
  std::optional<std::string> triple;
  std::string json;
  std::vector<frame::PyRef> children;
};

extern frame::ClassDef path_support_class;

// A new PathSupport object for the support and, depth first, its
// sub-supports; on a failure the objects made so far are released.
frame::Result<frame::PyRef> render_path_support(evidence::PathSupport support);

}  // namespace vezuzo::python::classes
