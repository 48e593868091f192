#pragma once
// English descriptions of shapes: every child inlined, class membership and
// exactly-one-of recognised, negation pushed into the wording, atomic shapes
// in their compact notation. Cycles end at "this same shape (recursive)";
// size is cut by a 4096-character budget and nesting by a depth limit, both
// marked "…". Nothing fails; an id outside the arena is a broken invariant.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "algebra/prefixes.h"
#include "algebra/render/description_node.h"
#include "algebra/shape_arena.h"
#include "rdf/term.h"

namespace vezuzo::algebra {

inline constexpr std::size_t kDescriptionBudget = 4096;
// Nesting deeper than this reads "…", so a long chain of wrappers cannot
// exhaust the call stack (the budget alone counts no wrapper levels).
inline constexpr std::size_t kDescriptionMaxDepth = 256;

struct DescriptionContext {
  DescriptionContext(const ShapeArena& arena, const Prefixes& prefixes)
      : arena(arena), prefixes(prefixes) {}

  std::vector<ShapeId> stack;  // compound shapes being described, innermost last
  const ShapeArena& arena;
  const Prefixes& prefixes;
  std::size_t total = 0;  // characters of counted texts so far
};

std::string describe_shape(const ShapeArena& arena, ShapeId id, const Prefixes& prefixes);
std::string describe_shape_negated(const ShapeArena& arena, ShapeId id, const Prefixes& prefixes);
std::string describe_shape_wrapped(const ShapeArena& arena, ShapeId id, const Prefixes& prefixes,
                                   std::size_t width);
// "any node" for no ids; else each id described with its own context, joined " and ".
std::string describe_conjunction(const ShapeArena& arena, const std::vector<ShapeId>& ids,
                                 const Prefixes& prefixes);

DescriptionNode describe_shape_tree(DescriptionContext& ctx, ShapeId id);
DescriptionNode describe_negated_tree(DescriptionContext& ctx, ShapeId id);

// Count ≥1 along the class path with a TestConst qualifier: the class.
std::optional<rdf::Term> class_of_shape(const ShapeArena& arena, ShapeId id);
// Count with no minimum and maximum 0 along the class path: the class.
std::optional<rdf::Term> negated_class_of(const ShapeArena& arena, ShapeId id);
// The members of an Or in the form the exactly-one-of builder produces.
std::optional<std::vector<ShapeId>> match_xone(const ShapeArena& arena, ShapeId id);
// An And or Or (through Annotated) with more than one member.
bool junction_with_several_members(const ShapeArena& arena, ShapeId id);

DescriptionNode describe_atom(DescriptionContext& ctx, ShapeId id);
DescriptionNode describe_path_quantifier(DescriptionContext& ctx, const Path& path,
                                         std::optional<std::uint64_t> min,
                                         std::optional<std::uint64_t> max, ShapeId qualifier);
DescriptionNode describe_negated_count(DescriptionContext& ctx, ShapeId id);

}  // namespace vezuzo::algebra
