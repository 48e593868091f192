#pragma once
// Relational witnesses: for an Eq, Disj, Lt, Le or UniqueLang shape that
// failed at a node, both value lists with their supports and the offending
// values or pairs. Offending pairs count against the tree budget, so a
// cross product over many values ends in the budget's error.

#include "algebra/shape.h"
#include "base/result.h"
#include "engine/dataset/access.h"
#include "engine/evidence/evidence.h"
#include "engine/evidence/explain/limits.h"
#include "rdf/term.h"

namespace vezuzo::evidence {

// Always the Relational variant; shape must be one of the five relational
// kinds (anything else is an internal error).
base::Result<evidence::Failure> relational_witness(const dataset::GraphAccess& graph,
                                                   const rdf::Term& node, algebra::ShapeId id,
                                                   const algebra::Shape& shape, TreeBudget& budget,
                                                   const EvidenceLimits& limits = {});

// Whether two language tags are equal ignoring ASCII case.
bool same_language_tag(std::string_view a, std::string_view b);

}  // namespace vezuzo::evidence
