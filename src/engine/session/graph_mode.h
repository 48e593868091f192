#pragma once
// What a separately given data graph is evaluated with: the data graph
// alone (Data), with the shapes graph visible to lookups, paths and SPARQL
// (Union), or also to subjects-of, objects-of and every-node focus scans
// (UnionAll). Embedded shapes behave alike in all three. One byte, in this
// order, as callers pass it.

#include <cstdint>

namespace vezuzo::session {

enum class GraphMode : std::uint8_t { Data = 0, Union = 1, UnionAll = 2 };

}  // namespace vezuzo::session
