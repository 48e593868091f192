#include "engine/session/owner_map.h"

#include <algorithm>
#include <vector>

#include "base/flat_hash_table.h"
#include "parse/lower/reading.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::session {
namespace {

using algebra::Shape;
using algebra::ShapeId;

// The ids a shape refers to, pushed so that the first one is taken next.
void push_references(const Shape& shape, std::vector<ShapeId>& stack) {
  auto push_members = [&](const std::vector<ShapeId>& members) {
    for (auto it = members.rbegin(); it != members.rend(); ++it) stack.push_back(*it);
  };
  if (const auto* annotated = shape.get<Shape::Annotated>()) {
    stack.push_back(annotated->shape);
  } else if (const auto* negated = shape.get<Shape::Not>()) {
    stack.push_back(negated->shape);
  } else if (const auto* all = shape.get<Shape::And>()) {
    push_members(all->members);
  } else if (const auto* any = shape.get<Shape::Or>()) {
    push_members(any->members);
  } else if (const auto* count = shape.get<Shape::Count>()) {
    stack.push_back(count->qualifier);
  }
}

}  // namespace

bool is_property_shape_node(const parse::ParsedRdf& shapes_document, const rdf::Term& node) {
  if (!node.is_iri() && !node.is_blank()) return false;
  return parse::lower::single_object(shapes_document, node, parse::lower::vocabulary().path).has_value();
}

PropertyShapeOwners property_shape_owners(const algebra::Schema& source,
                                          const parse::ParsedRdf& shapes_document) {
  const std::size_t arena_size = source.arena.size();
  // Ascending ids, so that the owner of a shape reached from several
  // property shapes does not change from run to run.
  std::vector<ShapeId> property_shapes;
  for (const auto& [id, node] : source.sources) {
    if (id < arena_size && is_property_shape_node(shapes_document, node)) property_shapes.push_back(id);
  }
  std::sort(property_shapes.begin(), property_shapes.end());
  const base::FlatHashSet<ShapeId> is_property(property_shapes.begin(), property_shapes.end());

  PropertyShapeOwners owners;
  owners.reserve(property_shapes.size());
  std::vector<ShapeId> stack;
  base::FlatHashSet<ShapeId> visited;
  for (ShapeId owner : property_shapes) {
    visited.clear();
    stack.assign(1, owner);
    while (!stack.empty()) {
      ShapeId id = stack.back();
      stack.pop_back();
      // A dangling reference is left out rather than read past the arena.
      if (id >= arena_size || !visited.insert(id).second) continue;
      if (id != owner && is_property.contains(id)) continue;
      owners.try_emplace(id, owner);
      push_references(source.arena.at(id), stack);
    }
  }
  return owners;
}

}  // namespace vezuzo::session
