#pragma once
// The pieces the Failure and Satisfaction details readers share: every
// variant opens with "shape" and "node" (the counted ones go on with "path"
// and "qualifier"), atoms have the same six fields on both sides, junctions
// hold a list of subtrees, negations one boxed subtree of the other kind.
// Each helper is inlined into its variant's own (out-of-line) reader, so a
// deep tree still costs one frame per level.

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "algebra/json/read/read_errors.h"
#include "engine/evidence/json/readers.h"

namespace vezuzo::evidence::json::details {

namespace aj = algebra::json;

inline constexpr FieldMode kReq = FieldMode::Required;
inline constexpr FieldMode kOpt = FieldMode::Optional;

// Details objects come only as objects, never as sequences.
constexpr RecordTexts details_texts(std::string_view expected) {
  return RecordTexts{expected, "", false};
}

// Reads `details` into a fresh V: fields 0 and 1 are shape and node (a V
// without a node has only the shape), with
// `counted` also 2 and 3 path and qualifier; rest(value, i, json) reads the
// others.
template <class Tree, class V, bool counted = false, std::size_t N, class Rest>
[[gnu::always_inline]] inline base::Result<Tree> read_variant(
    ReadContext& ctx, JsonValue& details, const std::array<RecordField, N>& fields,
    std::string_view expected, Rest&& rest) {
  V value;
  VZ_TRY(aj::read_record(ctx, details, fields, details_texts(expected),
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           if (i == 0) return aj::assign(value.shape, aj::read_shape_id(ctx, v));
                           if constexpr (requires { value.node; }) {
                             if (i == 1) return aj::assign(value.node, aj::read_term(ctx, v));
                           }
                           if constexpr (counted) {
                             if (i == 2) return aj::assign(value.path, aj::read_path(ctx, v));
                             if (i == 3) return aj::assign(value.qualifier, aj::read_shape_id(ctx, v));
                           }
                           return rest(value, i, v);
                         }));
  return Tree(std::move(value));
}

// An atom; only the failure side may lack its producing path.
template <class Tree, class V>
[[gnu::always_inline]] inline base::Result<Tree> read_atom(ReadContext& ctx, JsonValue& details,
                                                           std::string_view expected) {
  constexpr bool optional_support = !std::is_same_v<decltype(V::produced_by), PathSupport>;
  static constexpr std::array<RecordField, 6> kFields = {{{"shape", kReq},
                                                          {"node", kReq},
                                                          {"observed", kReq},
                                                          {"expected", kReq},
                                                          {"reached_by", kReq},
                                                          {"produced_by", optional_support ? kOpt : kReq}}};
  return read_variant<Tree, V>(ctx, details, kFields, expected,
                               [&](V& a, std::size_t i, JsonValue& v) -> base::Status {
                                 switch (i) {
                                   case 2: return aj::assign(a.observed, aj::read_terms(ctx, v));
                                   case 3: return aj::assign(a.expected, aj::read_shape(ctx, v));
                                   case 4: return aj::assign(a.reached_by, aj::read_path(ctx, v));
                                   default:
                                     if constexpr (optional_support) {
                                       return aj::assign_optional(a.produced_by, ctx, v, read_path_support);
                                     } else {
                                       return aj::assign(a.produced_by, read_path_support(ctx, v));
                                     }
                                 }
                               });
}

template <class Tree>
base::Result<Tree> read_tree(ReadContext& ctx, JsonValue& node) {
  if constexpr (std::is_same_v<Tree, Failure>) {
    return read_failure(ctx, node);
  } else {
    return read_satisfaction(ctx, node);
  }
}

template <class Tree>
base::Result<std::vector<Tree>> read_trees(ReadContext& ctx, JsonValue& node) {
  return aj::visit_json_list<Tree>(ctx, node, read_tree<Tree>);
}

// A junction: shape, node and the list of subtrees under `list_key`.
template <class Tree, class V, class Child>
[[gnu::always_inline]] inline base::Result<Tree> read_junction(ReadContext& ctx, JsonValue& details,
                                                               std::string_view list_key,
                                                               std::vector<Child> V::*list,
                                                               std::string_view expected) {
  const std::array<RecordField, 3> fields = {{{"shape", kReq}, {"node", kReq}, {list_key, kReq}}};
  return read_variant<Tree, V>(ctx, details, fields, expected,
                               [&](V& j, std::size_t, JsonValue& v) -> base::Status {
                                 return aj::assign(j.*list, read_trees<Child>(ctx, v));
                               });
}

// A negation: shape, node and one subtree of the other kind under `inner_key`.
template <class Tree, class V, class Inner>
[[gnu::always_inline]] inline base::Result<Tree> read_negation(ReadContext& ctx, JsonValue& details,
                                                               std::string_view inner_key,
                                                               std::unique_ptr<Inner> V::*inner,
                                                               std::string_view expected) {
  const std::array<RecordField, 3> fields = {{{"shape", kReq}, {"node", kReq}, {inner_key, kReq}}};
  return read_variant<Tree, V>(ctx, details, fields, expected,
                               [&](V& n, std::size_t, JsonValue& v) -> base::Status {
                                 base::Result<Inner> read = read_tree<Inner>(ctx, v);
                                 if (!read.ok()) return read.take_error();
                                 n.*inner = std::make_unique<Inner>(std::move(read).value());
                                 return {};
                               });
}

}  // namespace vezuzo::evidence::json::details
