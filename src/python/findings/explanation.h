#pragma once
// The indented texts of evidence trees, one line per node. A failure reads as
// the steps that would repair it ("All — fix every:"), a satisfaction as the
// steps that would break it ("AllHeld — break any one:"); the two meet at
// negations. Children sit two spaces deeper than their parent, so a deep
// tree's text grows with the square of its depth: explain_text stops at a
// byte limit. Paths are written with the given prefix declarations. Trees of
// any depth are walked with an explicit stack.
//
// Error (explain_text): "explanation text exceeds the limit of {} bytes
// (max_text_bytes)".

#include <cstddef>
#include <string>
#include <vector>

#include "algebra/prefixes.h"
#include "base/result.h"
#include "engine/evidence/evidence.h"

namespace vezuzo::python::findings {

// Append the lines of the tree, its root at `indent` spaces.
void render_witness_text(const evidence::Failure& tree, const algebra::Prefixes& prefixes, std::size_t indent,
                         std::vector<std::string>& lines);
void render_satisfaction_text(const evidence::Satisfaction& tree, const algebra::Prefixes& prefixes,
                              std::size_t indent, std::vector<std::string>& lines);

struct TextLimits {
  // Bytes of the joined text, line breaks included.
  std::size_t max_text_bytes = std::size_t{256} << 20;
};

// The lines of the tree from indent 0, joined by "\n" (no final line break).
base::Result<std::string> explain_text(const evidence::Failure& tree, const algebra::Prefixes& prefixes,
                                       const TextLimits& limits = {});
base::Result<std::string> explain_text(const evidence::Satisfaction& tree, const algebra::Prefixes& prefixes,
                                       const TextLimits& limits = {});

}  // namespace vezuzo::python::findings
