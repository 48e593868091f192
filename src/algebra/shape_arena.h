#pragma once
// ShapeArena: the list of shapes of a schema, addressed by ShapeId, and the
// builder every shape is made through. Shapes are only appended (set
// overwrites in place, for recursion through pending ids). The builder
// simplifies one level deep only and never sorts, deduplicates or shares.
// Errors: an id not below the arena's length is a broken invariant (throws
// the internal error naming the length and the id); xone refuses member lists
// longer than kXoneMaxMembers with an error value.

#include <cstddef>
#include <optional>
#include <vector>

#include "algebra/path.h"
#include "algebra/shape.h"
#include "algebra/shape_id.h"
#include "base/result.h"

namespace vezuzo::algebra {

// xone of n members appends about n*n shapes (256 members: 65,537 shapes,
// about 11 MB); longer lists are refused rather than exhausting memory.
inline constexpr std::size_t kXoneMaxMembers = 256;

class ShapeArena {
 public:
  std::size_t size() const { return shapes_.size(); }
  bool empty() const { return shapes_.empty(); }
  const std::vector<Shape>& shapes() const { return shapes_; }
  // The shape at an id; an id out of range is a broken invariant.
  const Shape& at(ShapeId id) const;

  ShapeId push(Shape shape);
  ShapeId top();
  // Appends Top, then Not of it; returns the Not.
  ShapeId bottom();
  ShapeId pending();
  void set(ShapeId id, Shape shape);

  // Not of x, or y when x is already Not of y.
  ShapeId not_(ShapeId x);
  ShapeId and_(std::vector<ShapeId> members);
  ShapeId or_(std::vector<ShapeId> members);
  // Exactly one of the members holds, as an Or of conjunctions.
  base::Result<ShapeId> xone(std::vector<ShapeId> members);
  // Count over the path; Top when neither a max nor a non-zero min is given.
  ShapeId count(Path path, std::optional<std::uint64_t> min, std::optional<std::uint64_t> max,
                ShapeId qualifier);

  friend bool operator==(const ShapeArena&, const ShapeArena&) = default;

 private:
  void check_id(ShapeId id) const;

  std::vector<Shape> shapes_;
};

}  // namespace vezuzo::algebra
