#pragma once
// Building blocks of the JSON readers, shared with readers of records that
// embed algebra values: the read context (value tree or buffered content,
// nesting depth), scalar readers, visit_json_list, pairs, records by key or
// position, and externally tagged enumerations. Every reader consumes its
// node (strings are moved out) and returns the value or the first error.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "algebra/json/json_value.h"
#include "algebra/json/read/read_errors.h"
#include "base/result.h"

namespace vezuzo::algebra::json {

// Where the node comes from: a JSON value tree, or buffered content captured
// inside an evidence record (which also accepts positional struct variants
// and {} as the payload of a variant without one).
enum class ReadSource : std::uint8_t { Tree, Content };

class ReadContext {
 public:
  explicit ReadContext(ReadSource source, std::size_t max_depth = kMaxJsonDepth)
      : source_(source), max_depth_(max_depth) {}

  bool from_content() const { return source_ == ReadSource::Content; }

  // The same position and depth, read as buffered content (the content of a
  // tagged record met before its tag).
  ReadContext as_content() const {
    ReadContext content(ReadSource::Content, max_depth_);
    content.depth_ = depth_;
    return content;
  }

  // One level of nesting; fails past the limit. Pair with leave().
  base::Status enter() {
    if (depth_ >= max_depth_) return nesting_too_deep(max_depth_);
    ++depth_;
    return {};
  }
  void leave() { --depth_; }

 private:
  ReadSource source_;
  std::size_t max_depth_;
  std::size_t depth_ = 0;
};

// Leaves the level entered by VZ_JSON_ENTER when the scope ends.
class DepthExit {
 public:
  explicit DepthExit(ReadContext& ctx) : ctx_(ctx) {}
  DepthExit(const DepthExit&) = delete;
  DepthExit& operator=(const DepthExit&) = delete;
  ~DepthExit() { ctx_.leave(); }

 private:
  ReadContext& ctx_;
};

#define VZ_JSON_ENTER(ctx)   \
  VZ_TRY((ctx).enter());     \
  ::vezuzo::algebra::json::DepthExit VZ_CONCAT(vz_depth_exit_, __LINE__)(ctx)

// Scalars.
base::Result<bool> read_bool(JsonValue& node);
base::Result<std::string> read_string(JsonValue& node);
base::Result<std::uint32_t> read_u32(JsonValue& node);
base::Result<std::uint64_t> read_u64(JsonValue& node);
base::Result<std::int64_t> read_i64(JsonValue& node);

// The upper bound of an up-front reservation: an announced count alone never
// allocates more than this.
inline constexpr std::size_t kMaxReserveBytes = std::size_t{1} << 20;

// Reads an array element by element with read(ctx, element).
template <class T, class F>
base::Result<std::vector<T>> visit_json_list(ReadContext& ctx, JsonValue& node, F&& read) {
  if (!node.is_array()) return invalid_type(node, "a sequence");
  VZ_JSON_ENTER(ctx);
  auto& elements = node.get_ref<JsonValue::array_t&>();
  std::vector<T> out;
  out.reserve(std::min(elements.size(), kMaxReserveBytes / sizeof(T)));
  for (JsonValue& element : elements) {
    base::Result<T> value = read(ctx, element);
    if (!value.ok()) return value.take_error();
    out.push_back(std::move(value).value());
  }
  return out;
}

// A two-element array read as (first, second).
template <class A, class B, class FA, class FB>
base::Result<std::pair<A, B>> read_pair(ReadContext& ctx, JsonValue& node, FA&& read_first,
                                        FB&& read_second) {
  if (!node.is_array()) return invalid_type(node, "a tuple of size 2");
  VZ_JSON_ENTER(ctx);
  auto& elements = node.get_ref<JsonValue::array_t&>();
  if (elements.size() < 2) {
    if (!elements.empty()) {
      base::Result<A> first = read_first(ctx, elements[0]);
      if (!first.ok()) return first.take_error();
    }
    return invalid_length(elements.size(), "a tuple of size 2");
  }
  base::Result<A> first = read_first(ctx, elements[0]);
  if (!first.ok()) return first.take_error();
  base::Result<B> second = read_second(ctx, elements[1]);
  if (!second.ok()) return second.take_error();
  if (elements.size() > 2) {
    return invalid_length(elements.size(), ctx.from_content() ? "2 elements in sequence"
                                                              : "fewer elements in array");
  }
  return std::pair<A, B>(std::move(first).value(), std::move(second).value());
}

// Records: fields in declaration (and positional) order.
enum class FieldMode : std::uint8_t {
  Required,   // a missing key is an error
  Optional,   // a missing key reads as absent; null is absent
  Defaulted,  // a missing key (or missing trailing position) reads as empty
};

struct RecordField {
  std::string_view key;
  FieldMode mode;
};

struct RecordTexts {
  // Expected when the node is neither a map nor an accepted sequence:
  // "struct Bound", or "struct variant" for a variant's named fields.
  std::string_view expected;
  // Expected when a position is missing: "struct Bound with 2 elements".
  std::string_view positional;
  // Whether the sequence form is read at all (struct variants: only from
  // buffered content).
  bool accepts_sequence = true;
};

base::Error record_too_long(const ReadContext& ctx, std::size_t n, std::size_t fields);

// Reads a record by key (map) or by position (sequence), calling
// read_field(index, node) for each field present; returns a field missing
// that must be present as an error. Unknown keys are skipped.
template <std::size_t N, class F>
base::Status read_record(ReadContext& ctx, JsonValue& node,
                         const std::array<RecordField, N>& fields, const RecordTexts& texts,
                         F&& read_field) {
  if (node.is_object()) {
    VZ_JSON_ENTER(ctx);
    std::array<bool, N> seen{};
    for (auto& [key, value] : node.get_ref<JsonValue::object_t&>()) {
      std::size_t i = 0;
      while (i < N && fields[i].key != key) ++i;
      if (i == N) continue;
      if (seen[i]) return duplicate_field(key);
      seen[i] = true;
      VZ_TRY(read_field(i, value));
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (!seen[i] && fields[i].mode == FieldMode::Required) return missing_field(fields[i].key);
    }
    return {};
  }
  if (node.is_array() && texts.accepts_sequence) {
    VZ_JSON_ENTER(ctx);
    auto& elements = node.get_ref<JsonValue::array_t&>();
    for (std::size_t i = 0; i < N; ++i) {
      if (i < elements.size()) {
        VZ_TRY(read_field(i, elements[i]));
      } else if (fields[i].mode != FieldMode::Defaulted) {
        return invalid_length(i, texts.positional);
      }
    }
    if (elements.size() > N) return record_too_long(ctx, elements.size(), N);
    return {};
  }
  return invalid_type(node, texts.expected);
}

// Enumerations: a bare string names a variant without payload; a map with
// exactly one entry names the variant by its key, the value is the payload.
struct VariantInput {
  std::string_view name;
  JsonValue* payload = nullptr;  // null for the bare-string form
};

base::Result<VariantInput> open_variant(JsonValue& node);
// The index of name among names, or the unknown-variant error.
base::Result<std::size_t> variant_index(std::string_view name,
                                        std::span<const std::string_view> names);

// Payload checks by kind of variant.
base::Status read_unit_payload(const ReadContext& ctx, const JsonValue* payload);
base::Status require_newtype_payload(const JsonValue* payload);
base::Status require_struct_payload(const JsonValue* payload);

// Two positional values; variant_text names the variant ("tuple variant
// Shape::Eq"), and " with 2 elements" is added where a position is missing.
template <class A, class B, class FA, class FB>
base::Result<std::pair<A, B>> read_tuple_variant(ReadContext& ctx, JsonValue* payload,
                                                 std::string_view variant_text, FA&& read_first,
                                                 FB&& read_second) {
  if (payload == nullptr) return invalid_type_text("unit variant", "tuple variant");
  if (!payload->is_array()) return invalid_type(*payload, "tuple variant");
  VZ_JSON_ENTER(ctx);
  auto& elements = payload->get_ref<JsonValue::array_t&>();
  auto with_two = [&] { return std::string(variant_text) + " with 2 elements"; };
  if (elements.empty()) {
    // A value tree reports an empty array as a missing unit (null).
    if (ctx.from_content()) return invalid_length(0, with_two());
    return invalid_type_text("null", variant_text);
  }
  base::Result<A> first = read_first(ctx, elements[0]);
  if (!first.ok()) return first.take_error();
  if (elements.size() == 1) return invalid_length(1, with_two());
  base::Result<B> second = read_second(ctx, elements[1]);
  if (!second.ok()) return second.take_error();
  if (elements.size() > 2) {
    return invalid_length(elements.size(), ctx.from_content() ? "2 elements in sequence"
                                                              : "fewer elements in array");
  }
  return std::pair<A, B>(std::move(first).value(), std::move(second).value());
}

// Assigns a Result's value to out or returns its error as a Status.
template <class T, class U>
base::Status assign(T& out, base::Result<U>&& result) {
  if (!result.ok()) return result.take_error();
  out = std::move(result).value();
  return {};
}

// An optional field's value: null is absent, anything else is read with
// read(ctx, node).
template <class T, class F>
base::Result<std::optional<T>> optional_field_from_json(ReadContext& ctx, JsonValue& node,
                                                        F&& read) {
  if (node.is_null()) return std::optional<T>();
  base::Result<T> value = read(ctx, node);
  if (!value.ok()) return value.take_error();
  return std::optional<T>(std::move(value).value());
}

template <class T, class F>
base::Status assign_optional(std::optional<T>& out, ReadContext& ctx, JsonValue& node, F&& read) {
  return assign(out, optional_field_from_json<T>(ctx, node, std::forward<F>(read)));
}

}  // namespace vezuzo::algebra::json
