#pragma once
// The leaves of an evidence tree flattened into summary rows, depth first,
// the AND/OR structure dropped: failing leaves as WitnessAtom records,
// holding leaves (matched values, value tests) as SatAtom records. Paths are
// written with the given prefix declarations; a failing row's constraint
// kind is its shape's kind in the evidence schema. Trees of any depth are
// walked with an explicit stack; nothing fails.

#include <vector>

#include "algebra/prefixes.h"
#include "algebra/schema.h"
#include "engine/evidence/evidence.h"
#include "python/classes/evidence_atoms.h"

namespace vezuzo::python::findings {

void witness_summary_rows(const algebra::Schema& schema, const algebra::Prefixes& prefixes,
                          const evidence::Failure& tree, std::vector<classes::WitnessAtomRecord>& rows);

void satisfaction_summary_rows(const evidence::Satisfaction& tree, const algebra::Prefixes& prefixes,
                               std::vector<classes::SatAtomRecord>& rows);

}  // namespace vezuzo::python::findings
