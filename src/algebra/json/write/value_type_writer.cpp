/*
 * Writes value types, their bounds and node-kind sets as JSON through an emitter. A value type is
 * dispatched on the alternative held by its variant: the unconstrained one becomes a bare name,
 * and the others become a one-member object keyed by the alternative's name. Conjunctions recurse
 * through the same walker, while absent limits are written as null so that both members of a range
 * are present.
 */
#include <optional>

#include "algebra/json/write/writers.h"

namespace vezuzo::algebra::json {

namespace {

template <class E>
void write_optional_uint(E& e, const std::optional<std::uint64_t>& v) {
  // This tests presence, not the value: a stored 0 is written as 0, and only an absent limit
  // becomes null.
  if (v) {
    e.unsigned_number(*v);
  } else {
    e.null();
  }
}

template <class E>
void write_optional_bound(E& e, const std::optional<Bound>& b) {
  if (b) {
    // The call resolves through the declaration in writers.h, since the definition comes further
    // down.
    write_bound(e, *b);
  } else {
    e.null();
  }
}

}  // namespace

template <class E>
void write_bound(E& e, const Bound& bound) {
  e.begin_object();
  e.key("value");
  write_literal(e, bound.value);
  e.comma();
  e.key("inclusive");
  e.boolean(bound.inclusive);
  e.end_object();
}

template <class E>
void write_node_kinds(E& e, const NodeKindSet& kinds) {
  e.begin_object();
  e.key("iri");
  e.boolean(kinds.iri);
  e.comma();
  e.key("blank");
  e.boolean(kinds.blank);
  e.comma();
  e.key("literal");
  e.boolean(kinds.literal);
  e.end_object();
}

// Value-type conjunctions nest only as deep as the builders make them, so
// plain recursion is fine here (the readers bound what they accept).
template <class E>
void write_value_type(E& e, const ValueType& value_type) {
  // The generic lambda is compiled once per alternative, and if constexpr keeps only the matching
  // branch, so each branch may use fields that the other alternatives lack.
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ValueType::Any>) {
          e.name("Any");
        } else if constexpr (std::is_same_v<T, ValueType::Datatype>) {
          write_tagged(e, "Datatype", [&] { write_iri(e, v.iri); });
        } else if constexpr (std::is_same_v<T, ValueType::NumericRange>) {
          write_tagged(e, "NumericRange", [&] {
            e.begin_object();
            e.key("lo");
            write_optional_bound(e, v.lo);
            e.comma();
            e.key("hi");
            write_optional_bound(e, v.hi);
            e.end_object();
          });
        } else if constexpr (std::is_same_v<T, ValueType::Length>) {
          write_tagged(e, "Length", [&] {
            e.begin_object();
            e.key("min");
            write_optional_uint(e, v.min);
            e.comma();
            e.key("max");
            write_optional_uint(e, v.max);
            e.end_object();
          });
        } else if constexpr (std::is_same_v<T, ValueType::Pattern>) {
          write_tagged(e, "Pattern", [&] {
            e.begin_object();
            e.key("regex");
            e.string(v.regex);
            e.comma();
            e.key("flags");
            e.string(v.flags);
            e.end_object();
          });
        } else if constexpr (std::is_same_v<T, ValueType::LangIn>) {
          write_tagged(e, "LangIn", [&] {
            e.begin_array();
            for (std::size_t i = 0; i < v.ranges.size(); ++i) {
              // The comma goes before each element except the first, so three ranges get two
              // commas and an empty list gives an empty array.
              if (i) e.comma();
              e.string(v.ranges[i]);
            }
            e.end_array();
          });
        } else {
          // The last branch accepts only And, so a new alternative without its own branch fails to
          // compile instead of being written as a conjunction.
          static_assert(std::is_same_v<T, ValueType::And>);
          write_tagged(e, "And", [&] {
            e.begin_array();
            for (std::size_t i = 0; i < v.members.size(); ++i) {
              if (i) e.comma();
              write_value_type(e, v.members[i]);
            }
            e.end_array();
          });
        }
      },
      value_type.node);
}

// The templates are defined in this source, so callers elsewhere link against these
// instantiations.
VZ_JSON_INSTANTIATE(write_bound, const Bound&);
VZ_JSON_INSTANTIATE(write_node_kinds, const NodeKindSet&);
VZ_JSON_INSTANTIATE(write_value_type, const ValueType&);

}  // namespace vezuzo::algebra::json
