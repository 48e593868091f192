#pragma once
// Selector: how a statement or rule picks its focus nodes (HasOut, HasIn,
// IsConst, HasPath, Sparql). A class target is HasPath along the class path
// rdf:type/rdfs:subClassOf* with a TestConst of the class as its shape.

#include <cstddef>
#include <optional>
#include <variant>

#include "algebra/path.h"
#include "algebra/shape_id.h"
#include "algebra/sparql_constraint.h"
#include "rdf/term.h"

namespace vezuzo::algebra {

class ShapeArena;

using rdf::kRdfType;
inline constexpr std::string_view kRdfsSubClassOf =
    "http://www.w3.org/2000/01/rdf-schema#subClassOf";

// The class path: Seq of Pred rdf:type and Star of Pred rdfs:subClassOf.
Path class_membership_path();
// Structural test for the class path (exact IRIs, exactly two parts).
bool is_class_path(const Path& path);

namespace selector {
struct HasOut {
  rdf::Term iri;
  friend bool operator==(const HasOut&, const HasOut&) = default;
};
struct HasIn {
  rdf::Term iri;
  friend bool operator==(const HasIn&, const HasIn&) = default;
};
struct IsConst {
  rdf::Term term;
  friend bool operator==(const IsConst&, const IsConst&) = default;
};
struct HasPath {
  Path path;
  ShapeId shape = 0;
  friend bool operator==(const HasPath&, const HasPath&) = default;
};
struct Sparql {
  SparqlTarget target;
  friend bool operator==(const Sparql&, const Sparql&) = default;
};
}  // namespace selector

struct Selector {
  using HasOut = selector::HasOut;
  using HasIn = selector::HasIn;
  using IsConst = selector::IsConst;
  using HasPath = selector::HasPath;
  using Sparql = selector::Sparql;
  using Variant = std::variant<HasOut, HasIn, IsConst, HasPath, Sparql>;

  Variant node;

  Selector() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::decay_t<T>, Selector>)
  Selector(T&& alternative) : node(std::forward<T>(alternative)) {}

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(node);
  }
  template <class T>
  const T* get() const {
    return std::get_if<T>(&node);
  }

  // The class of a class target (HasPath along the class path whose shape is
  // a TestConst), or nothing.
  std::optional<rdf::Term> class_target(const ShapeArena& arena) const;

  friend bool operator==(const Selector& a, const Selector& b) { return a.node == b.node; }
  std::size_t hash() const;
};

}  // namespace vezuzo::algebra
