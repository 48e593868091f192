#pragma once
// The graph-pattern algebra: one GraphPattern holds one operator node. Nodes
// are plain structs, children are Boxes, so a pattern copies deeply, compares
// structurally, changes in place (get<Join>() etc.) and rebuilds node by node.
// A sub-SELECT is a Project (under its Distinct/Reduced/Slice/OrderBy) inside
// the tree. Solution modifiers of the query itself are nodes of the same tree.
// Copying and == recurse along the tree: the parser refuses trees deeper than
// kMaxAlgebraDepth, and code that builds deeper ones must not copy or compare
// them (destroying them is safe at any depth, see box.h).

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "sparql/algebra/box.h"
#include "sparql/algebra/expression.h"
#include "sparql/algebra/property_path.h"
#include "sparql/algebra/variable.h"

namespace vezuzo::sparql {

struct GraphPattern;
using PatternBox = Box<GraphPattern>;

struct Bgp {
  std::vector<TriplePattern> triples;
  friend bool operator==(const Bgp&, const Bgp&) = default;
};
struct PathPattern {
  TermPattern subject;
  PropertyPath path;
  TermPattern object;
  friend bool operator==(const PathPattern&, const PathPattern&) = default;
};
struct Join {
  PatternBox left, right;
  friend bool operator==(const Join&, const Join&) = default;
};
// Right side evaluated once per solution of the left, with its bindings.
struct Lateral {
  PatternBox left, right;
  friend bool operator==(const Lateral&, const Lateral&) = default;
};
struct LeftJoin {
  PatternBox left, right;
  std::optional<Expression> expression;
  friend bool operator==(const LeftJoin&, const LeftJoin&) = default;
};
struct Filter {
  Expression expression;
  PatternBox inner;
  friend bool operator==(const Filter&, const Filter&) = default;
};
struct Union {
  PatternBox left, right;
  friend bool operator==(const Union&, const Union&) = default;
};
// name: an IRI or a variable.
struct Graph {
  TermPattern name;
  PatternBox inner;
  friend bool operator==(const Graph&, const Graph&) = default;
};
struct Extend {
  PatternBox inner;
  Variable variable;
  Expression expression;
  friend bool operator==(const Extend&, const Extend&) = default;
};
struct Minus {
  PatternBox left, right;
  friend bool operator==(const Minus&, const Minus&) = default;
};
// Rows have one slot per variable; nullopt is UNDEF.
struct Values {
  std::vector<Variable> variables;
  std::vector<std::vector<std::optional<rdf::Term>>> rows;
  friend bool operator==(const Values&, const Values&) = default;
};
struct OrderCondition {
  Expression expression;
  bool descending = false;
  friend bool operator==(const OrderCondition&, const OrderCondition&) = default;
};
struct OrderBy {
  PatternBox inner;
  std::vector<OrderCondition> conditions;
  friend bool operator==(const OrderBy&, const OrderBy&) = default;
};
struct Project {
  PatternBox inner;
  std::vector<Variable> variables;
  friend bool operator==(const Project&, const Project&) = default;
};
struct Distinct {
  PatternBox inner;
  friend bool operator==(const Distinct&, const Distinct&) = default;
};
struct Reduced {
  PatternBox inner;
  friend bool operator==(const Reduced&, const Reduced&) = default;
};
struct Slice {
  PatternBox inner;
  std::uint64_t start = 0;
  std::optional<std::uint64_t> length;
  friend bool operator==(const Slice&, const Slice&) = default;
};
struct AggregateBinding {
  Variable variable;
  Aggregate aggregate;
  friend bool operator==(const AggregateBinding&, const AggregateBinding&) = default;
};
struct Group {
  PatternBox inner;
  std::vector<Variable> variables;
  std::vector<AggregateBinding> aggregates;
  friend bool operator==(const Group&, const Group&) = default;
};
// name: an IRI or a variable. Kept for completeness; nothing here runs it.
struct Service {
  TermPattern name;
  PatternBox inner;
  bool silent = false;
  friend bool operator==(const Service&, const Service&) = default;
};

enum class PatternKind : std::uint8_t {
  Bgp, Path, Join, Lateral, LeftJoin, Filter, Union, Graph, Extend, Minus,
  Values, OrderBy, Project, Distinct, Reduced, Slice, Group, Service,
};

struct GraphPattern {
  using Node = std::variant<Bgp, PathPattern, Join, Lateral, LeftJoin, Filter, Union, Graph,
                            Extend, Minus, Values, OrderBy, Project, Distinct, Reduced, Slice,
                            Group, Service>;
  Node node;

  GraphPattern() = default;  // the empty BGP
  GraphPattern(Bgp n) : node(std::move(n)) {}
  GraphPattern(PathPattern n) : node(std::move(n)) {}
  GraphPattern(Join n) : node(std::move(n)) {}
  GraphPattern(Lateral n) : node(std::move(n)) {}
  GraphPattern(LeftJoin n) : node(std::move(n)) {}
  GraphPattern(Filter n) : node(std::move(n)) {}
  GraphPattern(Union n) : node(std::move(n)) {}
  GraphPattern(Graph n) : node(std::move(n)) {}
  GraphPattern(Extend n) : node(std::move(n)) {}
  GraphPattern(Minus n) : node(std::move(n)) {}
  GraphPattern(Values n) : node(std::move(n)) {}
  GraphPattern(OrderBy n) : node(std::move(n)) {}
  GraphPattern(Project n) : node(std::move(n)) {}
  GraphPattern(Distinct n) : node(std::move(n)) {}
  GraphPattern(Reduced n) : node(std::move(n)) {}
  GraphPattern(Slice n) : node(std::move(n)) {}
  GraphPattern(Group n) : node(std::move(n)) {}
  GraphPattern(Service n) : node(std::move(n)) {}

  PatternKind kind() const { return static_cast<PatternKind>(node.index()); }
  template <class T> bool is() const { return std::holds_alternative<T>(node); }
  template <class T> T& get() { return std::get<T>(node); }
  template <class T> const T& get() const { return std::get<T>(node); }
  template <class T> T* get_if() { return std::get_if<T>(&node); }
  template <class T> const T* get_if() const { return std::get_if<T>(&node); }
  bool is_empty_bgp() const { return is<Bgp>() && get<Bgp>().triples.empty(); }

  static GraphPattern bgp(std::vector<TriplePattern> triples) { return Bgp{std::move(triples)}; }
  static GraphPattern path(TermPattern s, PropertyPath p, TermPattern o);
  static GraphPattern join(GraphPattern left, GraphPattern right);
  static GraphPattern lateral(GraphPattern left, GraphPattern right);
  static GraphPattern left_join(GraphPattern left, GraphPattern right,
                                std::optional<Expression> expression = std::nullopt);
  static GraphPattern filter(Expression expression, GraphPattern inner);
  static GraphPattern union_of(GraphPattern left, GraphPattern right);
  static GraphPattern graph(TermPattern name, GraphPattern inner);
  static GraphPattern extend(GraphPattern inner, Variable variable, Expression expression);
  static GraphPattern minus(GraphPattern left, GraphPattern right);
  static GraphPattern order_by(GraphPattern inner, std::vector<OrderCondition> conditions);
  static GraphPattern project(GraphPattern inner, std::vector<Variable> variables);
  static GraphPattern distinct(GraphPattern inner);
  static GraphPattern reduced(GraphPattern inner);
  static GraphPattern slice(GraphPattern inner, std::uint64_t start,
                            std::optional<std::uint64_t> length);
  static GraphPattern group(GraphPattern inner, std::vector<Variable> variables,
                            std::vector<AggregateBinding> aggregates);
  static GraphPattern service(TermPattern name, GraphPattern inner, bool silent);

  friend bool operator==(const GraphPattern&, const GraphPattern&) = default;
};

}  // namespace vezuzo::sparql
