#pragma once
// ShapeId: the 32-bit position of a shape in the ShapeArena that issued it.
// An id means nothing outside its arena; reading an id that is not below the
// arena's length is a broken invariant (see ShapeArena::at).

#include <cstdint>

namespace vezuzo::algebra {

using ShapeId = std::uint32_t;

}  // namespace vezuzo::algebra
