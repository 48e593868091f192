#pragma once
// The normal form of algebra paths: inversion pushed down to the predicates,
// sequences and alternatives flattened, repeated stars in a sequence and
// repeated alternatives dropped, Id removed under a star. invert_path gives
// the inverse with inversion pushed down, its parts inverted but not
// otherwise normalised. Both walk with an explicit stack; nothing fails.

#include "algebra/path.h"

namespace vezuzo::opt {

algebra::Path normalize_path(const algebra::Path& path);
algebra::Path invert_path(const algebra::Path& path);

}  // namespace vezuzo::opt
