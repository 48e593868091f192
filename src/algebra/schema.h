#pragma once
// Schema: a lowered or normalised shapes graph: the arena, the statements
// (selector + shape), the rules, the names and source nodes of shapes, and
// the prefix declarations. Names are kept per shape sorted ascending by byte
// order without duplicates. Nothing here fails.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "algebra/node_expr.h"
#include "algebra/prefixes.h"
#include "algebra/selector.h"
#include "algebra/shape_arena.h"
#include "algebra/sparql_constraint.h"
#include "rdf/term.h"
#include "xsd/decimal.h"

namespace vezuzo::algebra {

struct Statement {
  Selector selector;
  ShapeId shape = 0;
  friend bool operator==(const Statement&, const Statement&) = default;
};

namespace rule_head {
struct Triple {
  NodeExpr subject;
  NodeExpr predicate;
  NodeExpr object;
  friend bool operator==(const Triple&, const Triple&) = default;
};
struct Sparql {
  SparqlConstruct construct;
  friend bool operator==(const Sparql&, const Sparql&) = default;
};
}  // namespace rule_head

struct RuleHead {
  using Triple = rule_head::Triple;
  using Sparql = rule_head::Sparql;
  using Variant = std::variant<Triple, Sparql>;

  Variant node;

  RuleHead() = default;
  template <class T>
    requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::decay_t<T>, RuleHead>)
  RuleHead(T&& alternative) : node(std::forward<T>(alternative)) {}

  template <class T>
  const T* get() const {
    return std::get_if<T>(&node);
  }
  friend bool operator==(const RuleHead& a, const RuleHead& b) { return a.node == b.node; }
};

struct Rule {
  Selector selector;
  std::vector<ShapeId> conditions;
  RuleHead head;
  // sh:order by its exact value: any decimal.
  std::optional<xsd::Decimal> order;
  bool deactivated = false;
  friend bool operator==(const Rule&, const Rule&) = default;
};

struct Schema {
  ShapeArena arena;
  std::vector<Statement> statements;
  std::vector<Rule> rules;
  std::unordered_map<ShapeId, std::vector<std::string>> names;
  std::unordered_map<ShapeId, rdf::Term> sources;
  Prefixes prefixes;

  // Inserts the name in byte order; a name already present is dropped.
  void add_name(ShapeId id, std::string name);
  // The smallest name of the shape, if any.
  std::optional<std::string> shape_name(ShapeId id) const;
  std::vector<std::string> shape_names(ShapeId id) const;

  friend bool operator==(const Schema&, const Schema&) = default;
};

}  // namespace vezuzo::algebra
