/*
 * Keeps the names of a shape as a sorted vector without duplicates, so the smallest name is simply
 * the first element. Both lookups go through find, so asking about an unknown id adds no map
 * entry.
 */
#include "algebra/schema.h"

#include <algorithm>

namespace vezuzo::algebra {

void Schema::add_name(ShapeId id, std::string name) {
  std::vector<std::string>& list = names[id];
  // std::string compares as unsigned bytes (char_traits<char>::lt).
  auto it = std::lower_bound(list.begin(), list.end(), name);
  if (it != list.end() && *it == name) return;
  list.insert(it, std::move(name));
}

std::optional<std::string> Schema::shape_name(ShapeId id) const {
  auto it = names.find(id);
  if (it == names.end() || it->second.empty()) return std::nullopt;
  return it->second.front();
}

std::vector<std::string> Schema::shape_names(ShapeId id) const {
  auto it = names.find(id);
  if (it == names.end()) return {};
  return it->second;
}

}  // namespace vezuzo::algebra
