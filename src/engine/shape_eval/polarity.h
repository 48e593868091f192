#pragma once
// The polarity of each shape inside its recursive component: the component's
// members two-coloured by the signs of their uses of each other (a negation
// or an upper count bound flips the sign), with +1 on the first annotated
// member (a shape of the shapes graph) or, without one, on the lowest id.
// Shapes outside recursive components get 0. Coinductive evaluation assumes
// a re-entered pair sits on the +1 side. A component that cannot be coloured
// (recursion through negation, refused at compile time) keeps the first
// colour each member got. Nothing fails; walks use explicit stacks.
#include <cstdint>
#include <vector>

#include "algebra/shape_arena.h"

namespace vezuzo::shape_eval {

std::vector<std::int8_t> recursive_polarity(const algebra::ShapeArena& arena);

}  // namespace vezuzo::shape_eval
