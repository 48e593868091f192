#pragma once
// Value tests on a single node: ValueType (Any, Datatype, NumericRange,
// Length, Pattern, LangIn, And), the Bound of a range and the NodeKindSet of a
// node-kind test. Plain owned values with structural equality and hashing.
// A value type's And nests only as deep as the lowering builds it (flat in
// practice), so its copy and comparison use ordinary recursion.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "rdf/term.h"

namespace vezuzo::algebra {

struct Bound {
  rdf::Term value;  // a literal; only its lexical value is compared
  bool inclusive = false;

  friend bool operator==(const Bound&, const Bound&) = default;
};

struct NodeKindSet {
  bool iri = false;
  bool blank = false;
  bool literal = false;

  bool empty() const { return !iri && !blank && !literal; }
  friend bool operator==(const NodeKindSet&, const NodeKindSet&) = default;
};

struct ValueType;

namespace value_type {
struct Any {
  friend bool operator==(const Any&, const Any&) = default;
};
struct Datatype {
  rdf::Term iri;
  friend bool operator==(const Datatype&, const Datatype&) = default;
};
struct NumericRange {
  std::optional<Bound> lo;
  std::optional<Bound> hi;
  friend bool operator==(const NumericRange&, const NumericRange&) = default;
};
struct Length {
  std::optional<std::uint64_t> min;
  std::optional<std::uint64_t> max;
  friend bool operator==(const Length&, const Length&) = default;
};
struct Pattern {
  std::string regex;
  std::string flags;  // empty when none were given
  friend bool operator==(const Pattern&, const Pattern&) = default;
};
struct LangIn {
  std::vector<std::string> ranges;
  friend bool operator==(const LangIn&, const LangIn&) = default;
};
struct And {
  std::vector<ValueType> members;
};
bool operator==(const And& a, const And& b);
}  // namespace value_type

struct ValueType {
  using Any = value_type::Any;
  using Datatype = value_type::Datatype;
  using NumericRange = value_type::NumericRange;
  using Length = value_type::Length;
  using Pattern = value_type::Pattern;
  using LangIn = value_type::LangIn;
  using And = value_type::And;
  using Variant = std::variant<Any, Datatype, NumericRange, Length, Pattern, LangIn, And>;

  Variant node;

  ValueType() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&> &&
             (!std::is_same_v<std::decay_t<T>, ValueType>)
  ValueType(T&& alternative) : node(std::forward<T>(alternative)) {}

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(node);
  }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&node);
  }
  template <class T>
  T* get() {
    return std::get_if<T>(&node);
  }

  friend bool operator==(const ValueType& a, const ValueType& b) { return a.node == b.node; }
  std::size_t hash() const;
};

inline bool value_type::operator==(const And& a, const And& b) { return a.members == b.members; }

std::size_t hash_value(const Bound& bound);
std::size_t hash_value(const NodeKindSet& kinds);

}  // namespace vezuzo::algebra
