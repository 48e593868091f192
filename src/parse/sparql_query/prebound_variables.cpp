/*
 * Checks a parsed query against the restrictions on variables bound in advance, walking its
 * algebra with one stack of pending items. The loop pops an item and hands it to one of three
 * kinds of handler: check for the query's own patterns, search for patterns inside EXISTS, and
 * expression for expressions. Handlers push the children and record a failure in status_, which
 * stops the loop. The entry function first works out which names matter for projection, then
 * builds a checker for a single run.
 */
#include "parse/sparql_query/prebound_variables.h"

#include <set>
#include <string_view>
#include <type_traits>
#include <variant>

#include "sparql/algebra/scope.h"

namespace vezuzo::parse::sparql_query {

namespace {

using sparql::Expression;
using sparql::GraphPattern;

// One pending piece of the walk. Patterns met inside expressions (EXISTS) are
// searched for SERVICE only: the other restrictions apply to the query's own
// patterns, but no SERVICE may hide anywhere, since nothing here may reach
// out to the network.
struct Item {
  enum Kind { Pattern, ExistsPattern, Expr } kind;
  // kind decides the type behind this pointer: GraphPattern for the two pattern kinds, Expression
  // for Expr. The push helpers pair them, and the casts in run rely on that pairing.
  const void* node;
  bool in_projection = false;  // Pattern only: inside the query's own projection
};

class PreboundChecker {
 public:
  PreboundChecker(const std::vector<std::string>& prebound, std::set<std::string> potential)
      : prebound_(prebound.begin(), prebound.end()), potential_(std::move(potential)) {}

  base::Status run(const sparql::Query& query) {
    // A SELECT has an outer projection of its own, so it starts with false and the first Project
    // on the way down is let off. Other forms start with true, so the first Project met already
    // counts as a subquery.
    push_pattern(query.pattern, query.form != sparql::QueryForm::Select);
    while (!stack_.empty() && status_.ok()) {
      Item item = stack_.back();
      stack_.pop_back();
      switch (item.kind) {
        case Item::Pattern:
          // Handlers read flag_ when they push children, so it must be set before the visit. Each
          // item carries its own value because items from inside and outside a projection can wait
          // on the stack together.
          flag_ = item.in_projection;
          std::visit([this](const auto& n) { check(n); },
                     static_cast<const GraphPattern*>(item.node)->node);
          break;
        case Item::ExistsPattern:
          std::visit([this](const auto& n) { search(n); },
                     static_cast<const GraphPattern*>(item.node)->node);
          break;
        case Item::Expr: expression(*static_cast<const Expression*>(item.node)); break;
      }
    }
    return status_;
  }

 private:
  void push_pattern(const GraphPattern& p, bool in_projection) {
    stack_.push_back({Item::Pattern, &p, in_projection});
  }
  void push_exists(const GraphPattern& p) { stack_.push_back({Item::ExistsPattern, &p}); }
  void push_expr(const Expression& e) { stack_.push_back({Item::Expr, &e}); }
  // Children are visited left first; expressions after the patterns beside them.
  void inner(const GraphPattern& p) { push_pattern(p, flag_); }
  // Right is pushed first so that left is popped first. The order shows in the result, as the
  // first failure wins: with MINUS on the left and VALUES on the right, MINUS is reported.
  void sides(const GraphPattern& left, const GraphPattern& right) {
    push_pattern(right, flag_);
    push_pattern(left, flag_);
  }
  void fail(std::string message) { status_ = base::fail(std::move(message)); }

  void check(const sparql::Bgp&) {}
  void check(const sparql::PathPattern&) {}
  void check(const sparql::Join& n) { sides(*n.left, *n.right); }
  void check(const sparql::Lateral& n) { sides(*n.left, *n.right); }
  void check(const sparql::Union& n) { sides(*n.left, *n.right); }
  void check(const sparql::LeftJoin& n) {
    if (n.expression) push_expr(*n.expression);
    sides(*n.left, *n.right);
  }
  void check(const sparql::Filter& n) {
    push_expr(n.expression);
    inner(*n.inner);
  }
  void check(const sparql::Graph& n) { inner(*n.inner); }
  void check(const sparql::OrderBy& n) {
    // Pushed in reverse, so the conditions are popped in their written order, after the inner
    // pattern that is pushed last.
    for (auto it = n.conditions.rbegin(); it != n.conditions.rend(); ++it) push_expr(it->expression);
    inner(*n.inner);
  }
  void check(const sparql::Distinct& n) { inner(*n.inner); }
  void check(const sparql::Reduced& n) { inner(*n.inner); }
  void check(const sparql::Slice& n) { inner(*n.inner); }
  void check(const sparql::Group& n) {
    for (auto it = n.aggregates.rbegin(); it != n.aggregates.rend(); ++it)
      if (it->aggregate.expression) push_expr(*it->aggregate.expression);
    inner(*n.inner);
  }
  void check(const sparql::Extend& n) {
    // The full list of given names counts here, while the projection test in Project uses only the
    // names in scope at the top of the query.
    if (prebound_.count(n.variable.name)) {
      fail("SHACL-SPARQL must not assign potentially pre-bound variable ?" + n.variable.name +
           " with AS");
      return;
    }
    push_expr(n.expression);
    inner(*n.inner);
  }
  void check(const sparql::Minus&) { fail("SHACL-SPARQL queries must not contain MINUS"); }
  void check(const sparql::Values&) { fail("SHACL-SPARQL queries must not contain VALUES"); }
  void check(const sparql::Service&) { fail("SHACL-SPARQL queries must not contain SERVICE"); }
  void check(const sparql::Project& n) {
    // With potential_ holding "this" and "value", a subquery that selects ?this and ?x lacks one,
    // and the message ends in "?value". All gaps are gathered before failing, so one message names
    // them together.
    if (flag_) {
      std::string missing;
      for (const std::string& name : potential_) {
        bool projected = false;
        for (const auto& v : n.variables) projected = projected || v.name == name;
        if (projected) continue;
        if (!missing.empty()) missing += ", ";
        missing += "?" + name;
      }
      if (!missing.empty()) {
        fail("SHACL-SPARQL subquery does not project potentially pre-bound variable(s): " +
             missing);
        return;
      }
    }
    // Passes true whatever flag_ was: everything below is now inside a projection, so a further
    // Project down there is checked as a subquery.
    push_pattern(*n.inner, true);
  }

  // Inside EXISTS: only SERVICE is refused; everything else is searched through.
  void search(const sparql::Service&) { fail("SHACL-SPARQL queries must not contain SERVICE"); }
  void search(const sparql::Bgp&) {}
  void search(const sparql::PathPattern&) {}
  void search(const sparql::Values&) {}
  template <class Binary>
    requires requires(Binary b) { b.left; b.right; }
  // The push order is free here, unlike in check: a search can fail with the SERVICE message only,
  // so it does not show which branch was met first.
  void search(const Binary& n) {
    if constexpr (std::is_same_v<Binary, sparql::LeftJoin>)
      if (n.expression) push_expr(*n.expression);
    push_exists(*n.right);
    push_exists(*n.left);
  }
  template <class Unary>
    requires requires(Unary u) { u.inner; }
  void search(const Unary& n) {
    if constexpr (std::is_same_v<Unary, sparql::Filter> || std::is_same_v<Unary, sparql::Extend>)
      push_expr(n.expression);
    if constexpr (std::is_same_v<Unary, sparql::OrderBy>)
      for (const auto& c : n.conditions) push_expr(c.expression);
    if constexpr (std::is_same_v<Unary, sparql::Group>)
      for (const auto& a : n.aggregates)
        if (a.aggregate.expression) push_expr(*a.aggregate.expression);
    push_exists(*n.inner);
  }

  void expression(const Expression& e) {
    // The pattern goes on first and the operands in reverse, so the operands are visited in their
    // written order and the pattern after them.
    if (e.pattern) push_exists(*e.pattern);
    for (auto it = e.operands.rbegin(); it != e.operands.rend(); ++it) push_expr(**it);
  }

  std::set<std::string, std::less<>> prebound_;
  std::set<std::string> potential_;  // sorted, as the subquery message lists them
  std::vector<Item> stack_;
  bool flag_ = false;
  base::Status status_;
};

}  // namespace

base::Status check_prebound_variables(const sparql::Query& query,
                                      const std::vector<std::string>& prebound_names) {
  std::set<std::string> potential;
  // Keeps the names that are both given and in scope: given "this" and "value", with ?this and ?x
  // in scope, only "this" remains. The set drops names given twice.
  for (const sparql::Variable& v : sparql::in_scope_variables(query.pattern)) {
    for (const std::string& name : prebound_names)
      if (v.name == name) potential.insert(name);
  }
  return PreboundChecker(prebound_names, std::move(potential)).run(query);
}

}  // namespace vezuzo::parse::sparql_query
