/*
 * Runs two independent walks over the algebra, both with a heap-allocated stack in place of
 * recursion. The scope walk reports the variables a pattern exposes to its surroundings and stops
 * at operators that hide what lies below. The depth walk instead enters every nested pattern,
 * expression and path, and stamps each pushed item with its level. The public functions at the end
 * only seed a walk and collect its result.
 */
#include "sparql/algebra/scope.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <variant>

namespace vezuzo::sparql {

namespace {

// Walks in pre-order with an explicit stack, so any depth is safe.
class ScopeCollector {
 public:
  // Only a reference to fn is kept, so the callable must outlive the collector; for_each_in_scope
  // uses the collector as a temporary within one statement.
  explicit ScopeCollector(const std::function<void(const Variable&)>& fn) : fn_(fn) {}

  void run(const GraphPattern& root) {
    stack_.push_back(&root);
    while (!stack_.empty()) {
      const GraphPattern* p = stack_.back();
      stack_.pop_back();
      std::visit([this](const auto& n) { on(n); }, p->node);
    }
  }

 private:
  void add(const Variable& v) { fn_(v); }
  void add(const TermPattern& t) {
    if (t.is_variable()) add(t.variable());
  }
  // Children are visited in the order given.
  void then(const GraphPattern& a) { stack_.push_back(&a); }
  // The stack is last in, first out, so b goes in first; a and everything below it is then walked
  // before b.
  void then(const GraphPattern& a, const GraphPattern& b) {
    stack_.push_back(&b);
    stack_.push_back(&a);
  }

  void on(const Bgp& n) {
    for (const auto& t : n.triples) {
      add(t.subject);
      add(t.predicate);
      add(t.object);
    }
  }
  void on(const PathPattern& n) {
    add(n.subject);
    add(n.object);
  }
  void on(const Join& n) { then(*n.left, *n.right); }
  void on(const Lateral& n) { then(*n.left, *n.right); }
  void on(const LeftJoin& n) { then(*n.left, *n.right); }
  void on(const Union& n) { then(*n.left, *n.right); }
  // Variables used only in the condition, including inside an EXISTS, bind nothing and are not
  // reported.
  void on(const Filter& n) { then(*n.inner); }
  void on(const Graph& n) {
    add(n.name);
    then(*n.inner);
  }
  // The new variable is reported before the inner ones: binding ?x over { ?a ?p ?b } gives x, a,
  // p, b.
  void on(const Extend& n) {
    add(n.variable);
    then(*n.inner);
  }
  // The right side only removes solutions, so its variables never reach the outside.
  void on(const Minus& n) { then(*n.left); }
  void on(const Values& n) {
    for (const auto& v : n.variables) add(v);
  }
  // The walk ends here: inner variables that are not projected stay hidden.
  void on(const Project& n) {
    for (const auto& v : n.variables) add(v);
  }
  // As with Project, inner is not entered; only the keys and the aggregate results are visible
  // above a Group.
  void on(const Group& n) {
    for (const auto& v : n.variables) add(v);
    for (const auto& a : n.aggregates) add(a.variable);
  }
  void on(const OrderBy& n) { then(*n.inner); }
  void on(const Distinct& n) { then(*n.inner); }
  void on(const Reduced& n) { then(*n.inner); }
  void on(const Slice& n) { then(*n.inner); }
  void on(const Service& n) { then(*n.inner); }

  const std::function<void(const Variable&)>& fn_;
  std::vector<const GraphPattern*> stack_;
};

// One pending node of the depth walk. kind selects the type that node is cast back to, so the two
// must be set together, as pattern, expr and path do.
struct Item {
  enum Kind { Pattern, Expr, Path } kind;
  const void* node;
  std::size_t depth;
};

class DepthMeter {
 public:
  // Needs a root pushed beforehand. For a Filter of ?a = 1 over a BGP, the Filter is at 1, the
  // Equal and the BGP at 2, the variable and the constant at 3, so the result is 3.
  std::size_t measure() {
    std::size_t deepest = 0;
    while (!stack_.empty()) {
      Item item = stack_.back();
      stack_.pop_back();
      deepest = std::max(deepest, item.depth);
      // Set before the children are pushed, because the push methods read their level from depth_.
      depth_ = item.depth + 1;
      switch (item.kind) {
        case Item::Pattern:
          std::visit([this](const auto& n) { on(n); },
                     static_cast<const GraphPattern*>(item.node)->node);
          break;
        case Item::Expr: on(*static_cast<const Expression*>(item.node)); break;
        case Item::Path:
          for (const auto& o : static_cast<const PropertyPath*>(item.node)->operands) path(*o);
          break;
      }
    }
    return deepest;
  }
  void pattern(const GraphPattern& p) { stack_.push_back({Item::Pattern, &p, depth_}); }
  void expr(const Expression& e) { stack_.push_back({Item::Expr, &e, depth_}); }
  void path(const PropertyPath& p) { stack_.push_back({Item::Path, &p, depth_}); }

 private:
  void on(const Expression& e) {
    for (const auto& o : e.operands) expr(*o);
    // The box is empty in other kinds of expression, so it is tested before use. Unlike in the
    // scope walk, an EXISTS pattern counts here.
    if (e.pattern) pattern(*e.pattern);
  }
  void on(const Bgp&) {}
  void on(const PathPattern& n) { path(n.path); }
  void on(const Join& n) { both(n); }
  void on(const Lateral& n) { both(n); }
  void on(const LeftJoin& n) {
    both(n);
    if (n.expression) expr(*n.expression);
  }
  void on(const Union& n) { both(n); }
  void on(const Minus& n) { both(n); }
  void on(const Filter& n) {
    expr(n.expression);
    pattern(*n.inner);
  }
  void on(const Graph& n) { pattern(*n.inner); }
  void on(const Extend& n) {
    expr(n.expression);
    pattern(*n.inner);
  }
  void on(const Values&) {}
  void on(const OrderBy& n) {
    for (const auto& c : n.conditions) expr(c.expression);
    pattern(*n.inner);
  }
  void on(const Project& n) { pattern(*n.inner); }
  void on(const Distinct& n) { pattern(*n.inner); }
  void on(const Reduced& n) { pattern(*n.inner); }
  void on(const Slice& n) { pattern(*n.inner); }
  void on(const Group& n) {
    for (const auto& a : n.aggregates)
      if (a.aggregate.expression) expr(*a.aggregate.expression);
    pattern(*n.inner);
  }
  void on(const Service& n) { pattern(*n.inner); }
  template <class T>
  void both(const T& n) {
    pattern(*n.left);
    pattern(*n.right);
  }

  std::vector<Item> stack_;
  // Starts at 1 for the root, so a lone empty BGP has depth 1.
  std::size_t depth_ = 1;
};

}  // namespace

std::vector<Variable> in_scope_variables(const GraphPattern& pattern) {
  std::vector<Variable> result;
  std::unordered_set<std::string> seen;
  for_each_in_scope(pattern, [&](const Variable& v) {
    // insert reports whether the name is new, so only the first meeting is appended and the order
    // of the walk is kept.
    if (seen.insert(v.name).second) result.push_back(v);
  });
  return result;
}

void for_each_in_scope(const GraphPattern& pattern,
                       const std::function<void(const Variable&)>& fn) {
  ScopeCollector(fn).run(pattern);
}

std::size_t algebra_depth(const GraphPattern& pattern) {
  DepthMeter m;
  m.pattern(pattern);
  return m.measure();
}

std::size_t algebra_depth(const PropertyPath& path) {
  DepthMeter m;
  m.path(path);
  return m.measure();
}

std::size_t algebra_depth(const Query& query) { return algebra_depth(query.pattern); }

}  // namespace vezuzo::sparql
