#pragma once
// Shape: one node of the shape algebra, a variant of eighteen alternatives
// (Annotated ... Expression, numbered in declaration order). Shapes refer to
// each other only by ShapeId; copying, comparing and hashing a shape never
// follow those ids, so cyclic arenas are ordinary data. Build shapes through
// ShapeArena, which applies the local simplifications.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

#include "algebra/node_expr.h"
#include "algebra/path.h"
#include "algebra/severity.h"
#include "algebra/shape_id.h"
#include "algebra/sparql_constraint.h"
#include "algebra/value_type.h"
#include "rdf/term.h"

namespace vezuzo::algebra {

// The messages of an Annotated shape: one read-only list shared by copies.
// A null pointer reads as the empty list.
using Messages = std::shared_ptr<const std::vector<rdf::Term>>;

Messages make_messages(std::vector<rdf::Term> messages);

namespace shape {
struct Annotated {
  Severity severity;
  Messages messages;
  ShapeId shape = 0;
  const std::vector<rdf::Term>& message_list() const;
};
// Messages compare by content; sharing is not part of equality.
bool operator==(const Annotated& a, const Annotated& b);
struct Top {
  friend bool operator==(const Top&, const Top&) = default;
};
struct Pending {
  friend bool operator==(const Pending&, const Pending&) = default;
};
struct TestConst {
  rdf::Term term;
  friend bool operator==(const TestConst&, const TestConst&) = default;
};
struct TestType {
  ValueType value_type;
  friend bool operator==(const TestType&, const TestType&) = default;
};
struct TestKind {
  NodeKindSet kinds;
  friend bool operator==(const TestKind&, const TestKind&) = default;
};
struct Closed {
  // Allowed predicates, ascending by IRI text, no duplicates.
  std::vector<rdf::Term> iris;
  // Sorts and deduplicates the given IRIs.
  static Closed of(std::vector<rdf::Term> iris);
  friend bool operator==(const Closed&, const Closed&) = default;
};
// Eq, Disj, Lt and Le: the values along path compared with those of iri.
struct Eq {
  Path path;
  rdf::Term iri;
  friend bool operator==(const Eq&, const Eq&) = default;
};
struct Disj {
  Path path;
  rdf::Term iri;
  friend bool operator==(const Disj&, const Disj&) = default;
};
struct Lt {
  Path path;
  rdf::Term iri;
  friend bool operator==(const Lt&, const Lt&) = default;
};
struct Le {
  Path path;
  rdf::Term iri;
  friend bool operator==(const Le&, const Le&) = default;
};
struct UniqueLang {
  Path path;
  friend bool operator==(const UniqueLang&, const UniqueLang&) = default;
};
struct Not {
  ShapeId shape = 0;
  friend bool operator==(const Not&, const Not&) = default;
};
struct And {
  std::vector<ShapeId> members;
  friend bool operator==(const And&, const And&) = default;
};
struct Or {
  std::vector<ShapeId> members;
  friend bool operator==(const Or&, const Or&) = default;
};
struct Count {
  Path path;
  std::optional<std::uint64_t> min;
  std::optional<std::uint64_t> max;
  ShapeId qualifier = 0;
  friend bool operator==(const Count&, const Count&) = default;
};
struct Sparql {
  SparqlConstraint constraint;
  friend bool operator==(const Sparql&, const Sparql&) = default;
};
struct Expression {
  NodeExpr expr;
  friend bool operator==(const Expression&, const Expression&) = default;
};
}  // namespace shape

// The variant numbers of Shape, in declaration order.
enum class ShapeTag : std::uint8_t {
  Annotated = 0,
  Top,
  Pending,
  TestConst,
  TestType,
  TestKind,
  Closed,
  Eq,
  Disj,
  Lt,
  Le,
  UniqueLang,
  Not,
  And,
  Or,
  Count,
  Sparql,
  Expression,
};

struct Shape {
  using Annotated = shape::Annotated;
  using Top = shape::Top;
  using Pending = shape::Pending;
  using TestConst = shape::TestConst;
  using TestType = shape::TestType;
  using TestKind = shape::TestKind;
  using Closed = shape::Closed;
  using Eq = shape::Eq;
  using Disj = shape::Disj;
  using Lt = shape::Lt;
  using Le = shape::Le;
  using UniqueLang = shape::UniqueLang;
  using Not = shape::Not;
  using And = shape::And;
  using Or = shape::Or;
  using Count = shape::Count;
  using Sparql = shape::Sparql;
  using Expression = shape::Expression;
  using Variant = std::variant<Annotated, Top, Pending, TestConst, TestType, TestKind, Closed, Eq,
                               Disj, Lt, Le, UniqueLang, Not, And, Or, Count, Sparql, Expression>;

  Variant node;

  Shape() : node(Top{}) {}
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::decay_t<T>, Shape>)
  Shape(T&& alternative) : node(std::forward<T>(alternative)) {}

  ShapeTag tag() const { return static_cast<ShapeTag>(node.index()); }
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

  friend bool operator==(const Shape& a, const Shape& b) { return a.node == b.node; }
  std::size_t hash() const;
};

struct ShapeHash {
  std::size_t operator()(const Shape& s) const { return s.hash(); }
};

}  // namespace vezuzo::algebra
