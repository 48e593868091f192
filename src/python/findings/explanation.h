#pragma once
// The indented texts of evidence trees, one line per node. A failure reads as
// the steps that would repair it ("All — fix every:"), a satisfaction as the
// steps that would break it ("AllHeld — break any one:"); the two meet at
// negations. Children sit two spaces deeper than their parent. Paths are
// written with the given prefix declarations. Trees of any depth are walked
// with an explicit stack; nothing fails.

#include <cstddef>
#include <string>
#include <vector>

#include "algebra/prefixes.h"
#include "engine/evidence/evidence.h"

namespace vezuzo::python::findings {

// Append the lines of the tree, its root at `indent` spaces.
void render_witness_text(const evidence::Failure& tree, const algebra::Prefixes& prefixes, std::size_t indent,
                         std::vector<std::string>& lines);
void render_satisfaction_text(const evidence::Satisfaction& tree, const algebra::Prefixes& prefixes,
                              std::size_t indent, std::vector<std::string>& lines);

// The lines of the tree from indent 0, joined by "\n" (no final line break).
std::string explain_text(const evidence::Failure& tree, const algebra::Prefixes& prefixes);
std::string explain_text(const evidence::Satisfaction& tree, const algebra::Prefixes& prefixes);

}  // namespace vezuzo::python::findings
