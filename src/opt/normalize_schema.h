#pragma once
// normalize_schema: the normal form of a lowered (source) schema. Statements
// are rewritten in order (selector, then shape) and statements that become
// equal merge; rules follow, one per source rule; names carry over to the new
// ids (sorted, deduplicated), source nodes do not. Needs the source schema's
// strata (only its recursive components are read). Nothing fails.

#include <cstdint>
#include <optional>
#include <vector>

#include "algebra/schema.h"
#include "opt/strata.h"

namespace vezuzo::opt {

struct NormalizedSchema {
  algebra::Schema schema;
  // Per source statement, the index of the normalised statement it became.
  std::vector<std::uint64_t> statement_map;
  // Per source shape id, its normalised id; absent when nothing reaches it.
  std::vector<std::optional<ShapeId>> shape_map;
};

NormalizedSchema normalize_schema(const algebra::Schema& source, const Strata& strata);

}  // namespace vezuzo::opt
