/*
 * Splits the members of an Or or an And into those that stand for a single term, indexed by that
 * term, and the rest, listed by position. The counting pass and the filling pass use the same test
 * of what is constant, so the sizes reserved fit what is stored.
 */
#include "engine/shape_eval/constant_members.h"

namespace vezuzo::shape_eval {

using algebra::Shape;

const rdf::Term* constant_member_term(const algebra::ShapeArena& arena, algebra::ShapeId member,
                                      bool in_conjunction) {
  const Shape* s = &arena.at(member);
  if (in_conjunction) {
    const auto* n = s->get<Shape::Not>();
    if (!n) return nullptr;
    s = &arena.at(n->shape);
  }
  const auto* c = s->get<Shape::TestConst>();
  return c ? &c->term : nullptr;
}

std::optional<ConstantMembers> ConstantMembers::of(const algebra::ShapeArena& arena,
                                                   algebra::ShapeId shape) {
  const Shape& s = arena.at(shape);
  const std::vector<algebra::ShapeId>* members = nullptr;
  if (const auto* o = s.get<Shape::Or>()) members = &o->members;
  if (const auto* a = s.get<Shape::And>()) members = &a->members;
  if (!members) return std::nullopt;
  const bool conjunction = s.is<Shape::And>();
  std::size_t constants = 0;
  for (algebra::ShapeId m : *members) {
    if (constant_member_term(arena, m, conjunction)) ++constants;
  }
  if (constants < 2) return std::nullopt;
  ConstantMembers out;
  out.positions_.reserve(constants);
  out.others_.reserve(members->size() - constants);
  // For an Or of [A, datatype test, B, A] the index gets A at 0 and 3 and B at 2, and the others
  // are just 1.
  for (std::uint32_t i = 0; i < members->size(); ++i) {
    if (const rdf::Term* term = constant_member_term(arena, (*members)[i], conjunction)) {
      out.positions_[*term].push_back(i);
    } else {
      out.others_.push_back(i);
    }
  }
  return out;
}

// The span views the index's own storage, so it must not outlive this object.
std::span<const std::uint32_t> ConstantMembers::naming(const rdf::Term& term) const {
  auto found = positions_.find(term);
  if (found == positions_.end()) return {};
  return {found->second.data(), found->second.size()};
}

}  // namespace vezuzo::shape_eval
