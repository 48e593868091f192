#pragma once
// Folds over algebra paths with an explicit stack: whether a path can match
// without taking a step, its static cost, and the visit of every predicate
// with the parity of the inversions above it. Nothing fails.

#include <cstdint>
#include <functional>

#include "algebra/path.h"
#include "rdf/term.h"

namespace vezuzo::opt {

// Id and Star: true; Pred: false; Inverse: its inner path; Seq: every part
// (empty: true); Alt: some part (empty: false).
bool path_is_nullable(const algebra::Path& path);

// Id 0, Pred 1, each Inverse +1, Seq/Alt the sum of the parts (1 when 0),
// Star 10 x inner + 10; unsigned arithmetic that wraps.
std::uint64_t path_static_cost(const algebra::Path& path);

// Calls visit for every predicate in order, with whether an odd number of
// inversions (counting the starting flag) lies above it, and zero_length once
// for each Id or Star met.
void visit_path_steps(const algebra::Path& path, bool inverse,
                      const std::function<void(const rdf::Term&, bool inverse)>& visit,
                      const std::function<void()>& zero_length);

}  // namespace vezuzo::opt
