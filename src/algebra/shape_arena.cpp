/*
 * Appends shapes to a vector and hands out their positions as ids, simplifying while it builds.
 * Each combinator looks at its direct operands as they are at that moment, so a later set on a
 * pending id does not redo a simplification. Operands must therefore exist in the arena before
 * they are combined.
 */
#include "algebra/shape_arena.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace vezuzo::algebra {

void ShapeArena::check_id(ShapeId id) const {
  if (id >= shapes_.size()) {
    std::string what = "shape id " + std::to_string(id) + " out of range for an arena of " +
                       std::to_string(shapes_.size()) + " shapes";
    base::invariant_failed(what.c_str(), __FILE__, __LINE__);
  }
}

// The reference points into the vector, so a later push may invalidate it; copy what is needed
// before appending.
const Shape& ShapeArena::at(ShapeId id) const {
  check_id(id);
  return shapes_[id];
}

ShapeId ShapeArena::push(Shape shape) {
  // The new id equals the current size, so the check must precede the append.
  VZ_CHECK(shapes_.size() <= std::numeric_limits<ShapeId>::max(),
           "shape arena is full: ids are 32-bit");
  shapes_.push_back(std::move(shape));
  return static_cast<ShapeId>(shapes_.size() - 1);
}

ShapeId ShapeArena::top() { return push(Shape::Top{}); }

ShapeId ShapeArena::bottom() {
  ShapeId t = top();
  return push(Shape::Not{t});
}

ShapeId ShapeArena::pending() { return push(Shape::Pending{}); }

void ShapeArena::set(ShapeId id, Shape shape) {
  check_id(id);
  shapes_[id] = std::move(shape);
}

ShapeId ShapeArena::not_(ShapeId x) {
  if (auto* n = at(x).get<Shape::Not>()) return n->shape;
  return push(Shape::Not{x});
}

ShapeId ShapeArena::and_(std::vector<ShapeId> members) {
  std::vector<ShapeId> out;
  out.reserve(members.size());
  for (ShapeId id : members) {
    const Shape& s = at(id);
    // Top is neutral in a conjunction and can be dropped; if nothing remains, the result is Top
    // itself.
    if (s.is<Shape::Top>()) continue;
    if (auto* a = s.get<Shape::And>()) {
      out.insert(out.end(), a->members.begin(), a->members.end());
      continue;
    }
    out.push_back(id);
  }
  if (out.empty()) return top();
  if (out.size() == 1) return out[0];
  return push(Shape::And{std::move(out)});
}

ShapeId ShapeArena::or_(std::vector<ShapeId> members) {
  std::vector<ShapeId> out;
  out.reserve(members.size());
  for (ShapeId id : members) {
    if (auto* o = at(id).get<Shape::Or>()) {
      out.insert(out.end(), o->members.begin(), o->members.end());
      continue;
    }
    out.push_back(id);
  }
  // An empty disjunction can never hold, hence bottom.
  if (out.empty()) return bottom();
  if (out.size() == 1) return out[0];
  return push(Shape::Or{std::move(out)});
}

base::Result<ShapeId> ShapeArena::xone(std::vector<ShapeId> members) {
  if (members.size() > kXoneMaxMembers) {
    return base::fail("exactly-one-of over " + std::to_string(members.size()) +
                      " shapes exceeds the limit of " + std::to_string(kXoneMaxMembers));
  }
  std::vector<ShapeId> alternatives;
  alternatives.reserve(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    std::vector<ShapeId> conjuncts;
    conjuncts.reserve(members.size());
    // Each alternative takes one member and negates the others: for a and b the result is
    // Or(And(a, Not b), And(b, Not a)). A single member comes back as its own id, and an empty
    // list yields bottom.
    conjuncts.push_back(members[i]);
    for (std::size_t j = 0; j < members.size(); ++j) {
      if (j != i) conjuncts.push_back(not_(members[j]));
    }
    alternatives.push_back(and_(std::move(conjuncts)));
  }
  return or_(std::move(alternatives));
}

ShapeId ShapeArena::count(Path path, std::optional<std::uint64_t> min,
                          std::optional<std::uint64_t> max, ShapeId qualifier) {
  // A max of 0 is a real constraint and is kept, whereas a min of 0 without a max holds trivially.
  if (max || (min && *min != 0)) {
    return push(Shape::Count{std::move(path), min, max, qualifier});
  }
  return top();
}

}  // namespace vezuzo::algebra
