/*
 * Holds the readers that need no template: scalars, which check the stored JSON type and then the
 * range without converting between types, and the steps for enumerations. A variant is read by
 * open_variant, then variant_index, then the payload check for its kind, which must pass before
 * the payload pointer is dereferenced. Where the accepted form or the error text depends on the
 * source, the context decides.
 */
#include "algebra/json/read/reader_support.h"

#include <limits>

namespace vezuzo::algebra::json {

namespace {

// Compares the exact type because the library's is_number_integer() is also true for unsigned
// values.
bool is_signed_integer(const JsonValue& node) {
  return node.type() == JsonValue::value_t::number_integer;
}

// Integers: unsigned values and signed values; anything else is a type error
// against expected ("u32", "u64", "i64").
template <class T>
base::Result<T> read_unsigned(JsonValue& node, std::string_view expected) {
  if (node.is_number_unsigned()) {
    std::uint64_t v = node.get<std::uint64_t>();
    if (v > std::numeric_limits<T>::max()) {
      return invalid_value("integer `" + std::to_string(v) + "`", expected);
    }
    return static_cast<T>(v);
  }
  // The parser stores non-negative integers as unsigned, but a tree built in code can hold a
  // signed 5, which is accepted too.
  if (is_signed_integer(node)) {
    std::int64_t v = node.get<std::int64_t>();
    // The sign is tested before the cast: -1 would become the largest 64-bit value and pass as a
    // u64.
    if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<T>::max()) {
      return invalid_value("integer `" + std::to_string(v) + "`", expected);
    }
    return static_cast<T>(v);
  }
  // Floats end here even when whole, so 1.0 is refused.
  return invalid_type(node, expected);
}

}  // namespace

base::Result<bool> read_bool(JsonValue& node) {
  if (!node.is_boolean()) return invalid_type(node, "a boolean");
  return node.get<bool>();
}

base::Result<std::string> read_string(JsonValue& node) {
  if (!node.is_string()) return invalid_type(node, "a string");
  // Moves the text out, so the node's string must not be read again.
  return std::move(node.get_ref<std::string&>());
}

base::Result<std::uint32_t> read_u32(JsonValue& node) {
  return read_unsigned<std::uint32_t>(node, "u32");
}

base::Result<std::uint64_t> read_u64(JsonValue& node) {
  return read_unsigned<std::uint64_t>(node, "u64");
}

base::Result<std::int64_t> read_i64(JsonValue& node) {
  if (is_signed_integer(node)) return node.get<std::int64_t>();
  if (node.is_number_unsigned()) {
    std::uint64_t v = node.get<std::uint64_t>();
    // 9223372036854775808 is the first value refused.
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return invalid_value("integer `" + std::to_string(v) + "`", "i64");
    }
    return static_cast<std::int64_t>(v);
  }
  return invalid_type(node, "i64");
}

base::Error record_too_long(const ReadContext& ctx, std::size_t n, std::size_t fields) {
  if (ctx.from_content()) {
    return invalid_length(n, std::to_string(fields) + " elements in sequence");
  }
  return invalid_length(n, "fewer elements in array");
}

base::Result<VariantInput> open_variant(JsonValue& node) {
  // The name is a view into the node, here its string and below its key, so it is valid only while
  // the node lives and that text is unchanged.
  if (node.is_string()) return VariantInput{node.get_ref<const std::string&>(), nullptr};
  if (node.is_object()) {
    auto& entries = node.get_ref<JsonValue::object_t&>();
    // Refuses {} as well as maps with two or more keys.
    if (entries.size() != 1) return invalid_value("map", "map with a single key");
    auto it = entries.begin();
    return VariantInput{it->first, &it->second};
  }
  return invalid_type(node, "string or map");
}

// Compares exactly, including case. The result is always below names.size(), so callers can cast
// it to their enum.
base::Result<std::size_t> variant_index(std::string_view name,
                                        std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return unknown_variant(name, names);
}

base::Status read_unit_payload(const ReadContext& ctx, const JsonValue* payload) {
  if (payload == nullptr || payload->is_null()) return {};
  // From a value tree the same {} fails with "invalid type: map, expected unit".
  if (ctx.from_content() && payload->is_object() && payload->empty()) return {};
  return invalid_type(*payload, "unit");
}

// Checks presence only: {"Pred":null} passes, and its null is left to the payload's reader.
base::Status require_newtype_payload(const JsonValue* payload) {
  if (payload == nullptr) return invalid_type_text("unit variant", "newtype variant");
  return {};
}

base::Status require_struct_payload(const JsonValue* payload) {
  if (payload == nullptr) return invalid_type_text("unit variant", "struct variant");
  return {};
}

}  // namespace vezuzo::algebra::json
