// Value hashing and equality for the hash-consing tables. Object members are
// visited in the tree's key order, so equal objects hash alike whatever order
// they were built in.

#include "engine/evidence/compact/compact_table.h"

#include <bit>
#include <functional>
#include <string_view>

#include "base/result.h"

namespace vezuzo::evidence {

namespace {

// The result depends on the order of the calls, so the same parts in another sequence normally
// hash differently.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h * 0xff51afd7ed558ccdull;
}

}  // namespace

// Values are visited in pre-order, parent before children. Equal values must give equal hashes; a
// collision between different ones is harmless, because compact_table_insert confirms each match
// with same_json_value.
std::uint64_t json_value_hash(const JsonValue& value) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  std::vector<const JsonValue*> stack{&value};
  while (!stack.empty()) {
    const JsonValue* v = stack.back();
    stack.pop_back();
    h = mix(h, static_cast<std::uint64_t>(v->type()));
    switch (v->type()) {
      case JsonValue::value_t::boolean:
        h = mix(h, v->get<bool>() ? 1 : 0);
        break;
      case JsonValue::value_t::number_unsigned:
        h = mix(h, v->get<std::uint64_t>());
        break;
      case JsonValue::value_t::number_integer:
        h = mix(h, static_cast<std::uint64_t>(v->get<std::int64_t>()));
        break;
      case JsonValue::value_t::number_float: {
        double d = v->get<double>();
        if (d == 0.0) d = 0.0;  // -0.0 equals 0.0
        h = mix(h, std::bit_cast<std::uint64_t>(d));
        break;
      }
      case JsonValue::value_t::string:
        h = mix(h, std::hash<std::string_view>{}(v->get_ref<const std::string&>()));
        break;
      case JsonValue::value_t::array:
        // The size marks where nesting ends. Without it [[1],2] and [[1,2]] would both feed in
        // array, array, 1, 2 and collide.
        h = mix(h, v->size());
        // Pushed in reverse so that the first element is popped first.
        for (auto it = v->rbegin(); it != v->rend(); ++it) stack.push_back(&*it);
        break;
      case JsonValue::value_t::object:
        // Keys are mixed as they are met; values wait on the stack, so the
        // sequence stays a function of the value.
        h = mix(h, v->size());
        for (auto it = v->begin(); it != v->end(); ++it) {
          h = mix(h, std::hash<std::string_view>{}(it.key()));
        }
        for (auto it = v->rbegin(); it != v->rend(); ++it) stack.push_back(&*it);
        break;
      default:
        break;
    }
  }
  return h;
}

bool same_json_value(const JsonValue& a, const JsonValue& b) {
  std::vector<std::pair<const JsonValue*, const JsonValue*>> stack{{&a, &b}};
  while (!stack.empty()) {
    auto [x, y] = stack.back();
    stack.pop_back();
    // This test must precede the scalar comparison, since nlohmann's own equality treats 1 and 1.0
    // as equal.
    if (x->type() != y->type()) return false;
    switch (x->type()) {
      case JsonValue::value_t::array:
        if (x->size() != y->size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i) stack.emplace_back(&(*x)[i], &(*y)[i]);
        break;
      case JsonValue::value_t::object: {
        if (x->size() != y->size()) return false;
        auto xi = x->begin();
        auto yi = y->begin();
        // Both objects iterate in key order, so equal ones pair up member by member. The size
        // check above keeps yi from running past its end.
        for (; xi != x->end(); ++xi, ++yi) {
          if (xi.key() != yi.key()) return false;
          stack.emplace_back(&xi.value(), &yi.value());
        }
        break;
      }
      default:
        // Scalars of one kind: nlohmann compares them by value.
        if (*x != *y) return false;
        break;
    }
  }
  return true;
}

std::pair<std::uint32_t, bool> compact_table_insert(CompactTable& table, JsonValue value) {
  std::uint64_t h = json_value_hash(value);
  // Each hash maps to a list of positions, so colliding values sit side by side and are told apart
  // by comparison. A hash not met before starts with an empty list.
  std::vector<std::uint32_t>& positions = table.index[h];
  for (std::uint32_t position : positions) {
    if (same_json_value(table.values[position], value)) return {position, false};
  }
  VZ_CHECK(table.values.size() < UINT32_MAX, "compact table positions fit 32 bits");
  // The position is the size before the append, so the first value gets 0. A duplicate returns
  // earlier and its copy is dropped.
  auto position = static_cast<std::uint32_t>(table.values.size());
  table.values.push_back(std::move(value));
  positions.push_back(position);
  return {position, true};
}

}  // namespace vezuzo::evidence
