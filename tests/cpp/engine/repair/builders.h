/*
 * Builds the inputs the repair tests share: terms and paths, one-triple supports, evidence trees
 * and a fixed shape arena. Terms and supports go in at the bottom, the atom and count helpers wrap
 * them into a leaf, and the negation helpers nest a satisfaction inside a failure or the reverse.
 * Nested evidence is moved into a heap node the parent owns, so a tree is built from the inside
 * out. The shape ids stored in the evidence are plain indexes that mean something only beside the
 * arena built here.
 */
#pragma once
// Small evidence trees and a shape arena for the repair tests: terms are
// <urn:NAME>, the arena's ids are fixed below.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "algebra/shape_arena.h"
#include "engine/evidence/evidence.h"

namespace vezuzo::repair::testing {

using namespace evidence;

inline rdf::Term iri(std::string_view local) { return rdf::Term::iri("urn:" + std::string(local)); }
inline algebra::Path pred(std::string_view local) { return algebra::Path::pred(iri(local)); }
inline algebra::Path inv(std::string_view local) { return algebra::Path::make_inverse(pred(local)); }
inline rdf::Term integer(std::string_view lexical) {
  return rdf::Term::typed_literal(lexical, "http://www.w3.org/2001/XMLSchema#integer");
}
inline PathSupport edge(const rdf::Term& s, std::string_view p, const rdf::Term& o) {
  return PathSupport::make_edge(rdf::Triple{s, iri(p), o});
}

// Ids of the shapes in test_arena().
enum : ShapeId { kTop = 0, kInteger = 1, kConstC = 2, kIriKind = 3, kNode = 4, kOther = 5 };

// The pushes must stay in the order of the enum above, since the And and Or shapes refer to their
// parts by those numbers. A shape inserted in the middle would shift every later id.
inline algebra::ShapeArena test_arena() {
  algebra::ShapeArena arena;
  arena.push(algebra::Shape::Top{});
  arena.push(algebra::Shape::TestType{algebra::ValueType(algebra::ValueType::Datatype{
      rdf::Term::iri("http://www.w3.org/2001/XMLSchema#integer")})});
  arena.push(algebra::Shape::TestConst{iri("c")});
  arena.push(algebra::Shape::TestKind{algebra::NodeKindSet{true, false, false}});
  arena.push(algebra::Shape::And{{kInteger, kConstC}});
  arena.push(algebra::Shape::Or{{kInteger, kIriKind}});
  return arena;
}

// node fills two fields, so it is copied; only the support is moved.
inline Failure atom_fail(ShapeId shape, rdf::Term node, std::optional<PathSupport> by) {
  return Failure(failure::Atom{shape, node, {node}, algebra::Shape(), algebra::Path::id(),
                               std::move(by)});
}
inline Satisfaction atom_held(ShapeId shape, rdf::Term node, PathSupport by) {
  return Satisfaction(satisfaction::Atom{shape, node, {node}, algebra::Shape(),
                                         algebra::Path::id(), std::move(by)});
}
inline Failure not_fail(rdf::Term node, Satisfaction inner) {
  return Failure(failure::Not{kOther, std::move(node), std::make_unique<Satisfaction>(std::move(inner))});
}
inline Satisfaction not_held(rdf::Term node, Failure inner) {
  return Satisfaction(satisfaction::NotHeld{kOther, std::move(node),
                                            std::make_unique<Failure>(std::move(inner))});
}
inline Failure count_low(rdf::Term node, algebra::Path path, std::uint64_t have, std::uint64_t min,
                         ShapeId qualifier = kTop, std::vector<ShapeId> siblings = {}) {
  failure::CountLow low{kOther, std::move(node), std::move(path), qualifier, have, min, {}, {},
                        std::move(siblings)};
  return Failure(std::move(low));
}
// Every value goes into matched, and those from index max on are repeated as excess: three values
// with max 1 leave the second and third. With max at or above the count, excess stays empty. The
// support edges use predicate p whatever path is passed.
inline Failure count_high(rdf::Term node, algebra::Path path, std::vector<rdf::Term> values,
                          std::uint64_t max) {
  failure::CountHigh high{kOther, node, std::move(path), kTop, {}, max, {}, {}};
  for (const rdf::Term& v : values) high.matched.emplace_back(v, edge(node, "p", v));
  for (std::size_t i = max; i < values.size(); ++i) high.excess_values.push_back(high.matched[i]);
  return Failure(std::move(high));
}
inline SupportedSatisfaction held_value(rdf::Term value, PathSupport support, Satisfaction why) {
  return SupportedSatisfaction{std::move(value), std::move(support), std::move(why)};
}

}  // namespace vezuzo::repair::testing
