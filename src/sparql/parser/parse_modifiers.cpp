// Solution modifiers of a query level (GROUP BY, HAVING, ORDER BY, LIMIT,
// OFFSET, VALUES) and the algebra they stack over the WHERE pattern, with the
// checks on grouped and projected variables.
#include <algorithm>
#include <charconv>
#include <string>
#include <unordered_set>

#include "sparql/algebra/scope.h"
#include "sparql/parser/parser_state.h"

namespace vezuzo::sparql::detail {

namespace {

// Free variables of an expression outside EXISTS patterns.
void collect_variables(const Expression& e, std::vector<Variable>& out) {
  // An explicit stack keeps deeply nested expressions off the call stack. Only operands are
  // followed, and a variable used twice is listed twice.
  std::vector<const Expression*> stack{&e};
  while (!stack.empty()) {
    const Expression* x = stack.back();
    stack.pop_back();
    if (x->kind == ExprKind::Variable || x->kind == ExprKind::Bound) out.push_back(x->variable);
    for (const auto& o : x->operands) stack.push_back(o.get());
  }
}

using NameSet = std::unordered_set<std::string>;

bool contains(const NameSet& names, const Variable& v) { return names.count(v.name) != 0; }

// Repeated variables collapse into one name.
NameSet names_of(const std::vector<Variable>& vs) {
  NameSet out;
  for (const auto& v : vs) out.insert(v.name);
  return out;
}

base::Result<std::uint64_t> read_count(const Token& t, const Parser& p) {
  // The lexer keeps signs, so +5 arrives as an Integer and has to be turned away here.
  if (t.kind != TokenKind::Integer || t.text[0] == '+' || t.text[0] == '-')
    return p.error_at(t, "expected an unsigned integer");
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), v);
  // Digits beyond 18446744073709551615, the largest 64-bit value, set ec. The test on end makes
  // sure that the whole token was used.
  if (ec != std::errc() || end != t.text.data() + t.text.size())
    return p.error_at(t, "number too large");
  return v;
}

}  // namespace

// Reads the clauses in their written order first, then stacks the algebra from the inside out: key
// Extends, Group, HAVING filter, VALUES join, select Extends, OrderBy, Project, Distinct or
// Reduced, Slice. With a null select there is no projection step. Select items must be parsed
// beforehand, as their aggregates are expected in the bindings already.
base::Result<GraphPattern> Parser::solution_modifiers(GraphPattern where, SelectClause* select) {
  AggregateScope local;
  // A scope set by the caller is kept, so aggregates from the select items and those from HAVING
  // and ORDER BY end up in one Group.
  if (!aggregates_) aggregates_ = &local;
  AggregateScope& scope = *aggregates_;
  GraphPattern p = std::move(where);

  // GROUP BY: keys that are not plain variables are bound first.
  bool has_group_by = false;
  std::vector<Variable> group_vars;
  const Token& group_at = peek();
  if (is_word("GROUP")) {
    take();
    VZ_TRY(expect_word("BY"));
    has_group_by = true;
    // Keys are computed before grouping and cannot hold aggregates. The scope returns before
    // HAVING, which may.
    AggregateScope* saved = aggregates_;
    aggregates_ = nullptr;
    while (true) {
      const Token& t = peek();
      if (t.kind == TokenKind::Var) {
        take();
        group_vars.emplace_back(t.text);
      } else if (is_punct("(")) {
        take();
        VZ_TRY(enter());
        VZ_ASSIGN_OR_RETURN(Expression e, expression());
        Variable v;
        if (accept_word("AS")) {
          VZ_ASSIGN_OR_RETURN(v, var());
        } else if (e.is_variable()) {
          v = e.variable;
        } else {
          v = fresh_internal("group");
        }
        VZ_TRY(expect_punct(")"));
        leave();
        // A key that is already the variable itself needs no Extend: (?x) and (?x AS ?x) group by
        // ?x directly, while (?x + 1 AS ?y) binds ?y first. An unnamed expression gets an internal
        // variable.
        if (!(e.is_variable() && e.variable == v)) p = GraphPattern::extend(std::move(p), v, std::move(e));
        group_vars.push_back(std::move(v));
      } else if (at_builtin() || at_iri()) {
        VZ_ASSIGN_OR_RETURN(Expression e, at_iri() ? iri_or_function() : builtin_call());
        Variable v = fresh_internal("group");
        p = GraphPattern::extend(std::move(p), v, std::move(e));
        group_vars.push_back(std::move(v));
      } else {
        break;
      }
    }
    aggregates_ = saved;
    if (group_vars.empty()) return unexpected("a grouping condition");
  }

  std::optional<Expression> having;
  if (accept_word("HAVING")) {
    do {
      // Conditions may follow each other without a connective and are combined with And.
      // Aggregates in them have become variables, which is why the filter can sit above the Group.
      VZ_ASSIGN_OR_RETURN(Expression e, constraint());
      having = having ? Expression::binary(ExprKind::And, std::move(*having), std::move(e))
                      : std::move(e);
    } while (is_punct("(") || at_builtin() || at_iri());
  }

  std::vector<OrderCondition> order;
  if (is_word("ORDER")) {
    take();
    VZ_TRY(expect_word("BY"));
    while (true) {
      OrderCondition c;
      if (is_word("ASC") || is_word("DESC")) {
        c.descending = is_word("DESC");
        take();
        // ASC and DESC require brackets; without them a variable or a constraint will do.
        VZ_ASSIGN_OR_RETURN(c.expression, bracketted_expression());
      } else if (peek().kind == TokenKind::Var) {
        VZ_ASSIGN_OR_RETURN(Variable v, var());
        c.expression = Expression::var(std::move(v));
      } else if (is_punct("(") || at_builtin() || at_iri()) {
        VZ_ASSIGN_OR_RETURN(c.expression, constraint());
      } else {
        break;
      }
      order.push_back(std::move(c));
    }
    if (order.empty()) return unexpected("an order condition");
  }

  std::uint64_t offset = 0;
  std::optional<std::uint64_t> limit;
  // Tells "OFFSET 0" or "LIMIT 0" from no clause at all. An empty limit means that rows are not
  // capped.
  bool sliced = false;
  auto read_limit = [&]() -> base::Status {
    VZ_ASSIGN_OR_RETURN(limit, read_count(take(), *this));
    sliced = true;
    return {};
  };
  auto read_offset = [&]() -> base::Status {
    VZ_ASSIGN_OR_RETURN(offset, read_count(take(), *this));
    sliced = true;
    return {};
  };
  // The two clauses may come in either order, each at most once.
  if (accept_word("LIMIT")) {
    VZ_TRY(read_limit());
    if (accept_word("OFFSET")) VZ_TRY(read_offset());
  } else if (accept_word("OFFSET")) {
    VZ_TRY(read_offset());
    if (accept_word("LIMIT")) VZ_TRY(read_limit());
  }

  // Written last in the query but joined below the projection, so it has to be read before any of
  // the algebra is built.
  VZ_ASSIGN_OR_RETURN(std::optional<Values> values, values_clause());

  // Decided only now because HAVING and ORDER BY can add aggregates too: HAVING (COUNT(*) > 1)
  // alone makes the query grouped, with no keys.
  bool grouped = has_group_by || !scope.bindings.empty();
  std::vector<Variable> aggregate_vars;
  // The names are copied out before the bindings are moved into the Group.
  for (const auto& a : scope.bindings) aggregate_vars.push_back(a.variable);
  if (grouped) {
    if (select && select->star) {
      return has_group_by ? error_at(group_at, "SELECT * is not allowed with GROUP BY")
                          : base::fail("SELECT * is not allowed with aggregates");
    }
    p = GraphPattern::group(std::move(p), group_vars, std::move(scope.bindings));
  }
  if (having) p = GraphPattern::filter(std::move(*having), std::move(p));
  if (values) p = GraphPattern::join(std::move(p), std::move(*values));

  if (select) {
    std::vector<Variable> projected;
    NameSet projected_names;
    NameSet visible;  // what select expressions may read when grouped
    // After grouping, only the keys and the aggregate results still have a value for a select
    // expression to read.
    if (grouped) {
      visible = names_of(group_vars);
      for (const auto& v : aggregate_vars) visible.insert(v.name);
    }
    NameSet in_scope = select->star ? NameSet{} : names_of(in_scope_variables(p));
    for (auto& item : select->items) {
      if (item.expression) {
        // An alias must be new, both to the pattern and to the items before it, so (1 AS ?a) (2 AS
        // ?a) fails on the second.
        if (contains(in_scope, item.variable) || contains(projected_names, item.variable))
          return error_at(item.at, "variable ?" + item.variable.name + " is already in scope");
        if (grouped) {
          std::vector<Variable> used;
          collect_variables(*item.expression, used);
          for (const auto& u : used)
            if (!u.is_internal() && !contains(visible, u))
              return error_at(item.at, "variable ?" + u.name + " is not grouped");
        }
        p = GraphPattern::extend(std::move(p), item.variable, std::move(*item.expression));
        // Later items may read earlier aliases. With GROUP BY ?g, the list (SUM(?x) AS ?s) (?s * 2
        // AS ?t) passes, while (?x AS ?y) is refused because ?x is neither a key nor an alias.
        visible.insert(item.variable.name);
      } else if (grouped && !contains(visible, item.variable)) {
        return error_at(item.at, "variable ?" + item.variable.name + " is not grouped");
      }
      projected_names.insert(item.variable.name);
      projected.push_back(item.variable);
    }
    if (select->star) {
      // Variables made up by the parser must not show up in the result of SELECT *.
      for (auto& v : in_scope_variables(p))
        if (!v.is_internal()) projected.push_back(std::move(v));
    }
    // Sorting goes above the select Extends and below Project, so ORDER BY can use aliases as well
    // as variables that are not projected.
    if (!order.empty()) p = GraphPattern::order_by(std::move(p), std::move(order));
    p = GraphPattern::project(std::move(p), std::move(projected));
    if (select->distinct) p = GraphPattern::distinct(std::move(p));
    if (select->reduced) p = GraphPattern::reduced(std::move(p));
  } else if (!order.empty()) {
    p = GraphPattern::order_by(std::move(p), std::move(order));
  }
  // Slicing comes last so that it counts final rows: DISTINCT with LIMIT 2 over a, a, b gives a, b
  // and not just a.
  if (sliced) p = GraphPattern::slice(std::move(p), offset, limit);
  // local ends with this call, so the member must not keep pointing to it.
  if (aggregates_ == &local) aggregates_ = nullptr;
  return p;
}

base::Result<std::optional<Values>> Parser::values_clause() {
  if (!accept_word("VALUES")) return std::optional<Values>();
  VZ_ASSIGN_OR_RETURN(Values v, data_block());
  return std::optional<Values>(std::move(v));
}

// Serves both VALUES inside a group and the one at the end of a query. Each row returned has
// exactly one entry per variable, in the order of the variables.
base::Result<Values> Parser::data_block() {
  Values v;
  auto value = [&]() -> base::Result<std::optional<rdf::Term>> {
    // UNDEF becomes an empty optional, so the row keeps its width and the variable has no value
    // there.
    if (accept_word("UNDEF")) return std::optional<rdf::Term>();
    if (at_iri()) {
      VZ_ASSIGN_OR_RETURN(rdf::Term t, iri());
      return std::optional<rdf::Term>(std::move(t));
    }
    if (at_literal()) {
      VZ_ASSIGN_OR_RETURN(rdf::Term t, literal());
      return std::optional<rdf::Term>(std::move(t));
    }
    return unexpected("an IRI, a literal or UNDEF");
  };
  // Short form for one variable, with no brackets around the values: ?x { 1 UNDEF } gives two rows
  // of one entry each.
  if (peek().kind == TokenKind::Var) {
    VZ_ASSIGN_OR_RETURN(Variable var1, var());
    v.variables.push_back(std::move(var1));
    VZ_TRY(expect_punct("{"));
    while (!accept_punct("}")) {
      VZ_ASSIGN_OR_RETURN(auto t, value());
      v.rows.push_back({std::move(t)});
    }
    return v;
  }
  if (accept_punct("()")) {
    // no variables
  } else {
    VZ_TRY(expect_punct("("));
    while (!accept_punct(")")) {
      VZ_ASSIGN_OR_RETURN(Variable x, var());
      v.variables.push_back(std::move(x));
    }
  }
  VZ_TRY(expect_punct("{"));
  while (!accept_punct("}")) {
    std::vector<std::optional<rdf::Term>> row;
    // "()" is a row without values and fits only an empty variable list: VALUES () { () } yields
    // one row that binds nothing.
    if (!accept_punct("()")) {
      const Token& open = peek();
      VZ_TRY(expect_punct("("));
      while (!accept_punct(")")) {
        VZ_ASSIGN_OR_RETURN(auto t, value());
        row.push_back(std::move(t));
      }
      // A row that is too short or too long would pair values with the wrong variables, so the
      // error points at its opening bracket.
      if (row.size() != v.variables.size())
        return error_at(open, "VALUES row has " + std::to_string(row.size()) + " values for " +
                                  std::to_string(v.variables.size()) + " variables");
    } else if (!v.variables.empty()) {
      return error_at(peek(), "VALUES row has 0 values for " +
                                  std::to_string(v.variables.size()) + " variables");
    }
    v.rows.push_back(std::move(row));
  }
  return v;
}

}  // namespace vezuzo::sparql::detail
