// Expressions: operator precedence levels, built-in calls, aggregates and
// custom function calls.
#include "base/text.h"
#include "sparql/parser/parser_state.h"

namespace vezuzo::sparql::detail {

namespace {

// Parses expressions by recursive descent, one method per precedence level: "||" is loosest, then
// "&&", comparisons, sums, products, unary signs and primaries, and a bracket or an argument leads
// back to expression. Calls branch off at the primary level, where at_builtin and at_iri choose
// between builtin_call and iri_or_function. An aggregate does not stay in the tree: it is appended
// to the bindings behind aggregates_ and an internal variable takes its place, which
// solution_modifiers later computes with a Group. aggregates_ and in_aggregate_ together decide
// where an aggregate may stand.
std::optional<AggregateFunction> find_aggregate(const Token& t) {
  if (t.kind != TokenKind::Word) return std::nullopt;
  static constexpr AggregateFunction kAll[] = {
      AggregateFunction::Count, AggregateFunction::Sum,    AggregateFunction::Min,
      AggregateFunction::Max,   AggregateFunction::Avg,    AggregateFunction::Sample,
      AggregateFunction::GroupConcat};
  for (auto f : kAll) {
    bool same = base::ascii_equal_ignoring_case(aggregate_name(f), t.text);
    if (same) return f;
  }
  return std::nullopt;
}

// The sign belongs to the number token, so "?a -1" offers additive_expression no "-" operator to
// find; this test is how it notices such a term.
bool is_signed_number(const Token& t) {
  return (t.kind == TokenKind::Integer || t.kind == TokenKind::Decimal ||
          t.kind == TokenKind::Double) &&
         (t.text[0] == '+' || t.text[0] == '-');
}

}  // namespace

base::Result<Expression> Parser::expression() {
  // Brackets and arguments recurse through here, so enter gets a chance to refuse each further
  // nesting; leave undoes it on success.
  VZ_TRY(enter());
  VZ_ASSIGN_OR_RETURN(Expression left, and_expression());
  while (accept_punct("||")) {
    VZ_ASSIGN_OR_RETURN(Expression right, and_expression());
    // Wrapping the tree built so far makes the operator left-associative: a || b || c becomes
    // Or(Or(a, b), c).
    left = Expression::binary(ExprKind::Or, std::move(left), std::move(right));
  }
  leave();
  return left;
}

base::Result<Expression> Parser::and_expression() {
  // Each operand of "||" is a whole "&&" chain, so a || b && c becomes Or(a, And(b, c)).
  VZ_ASSIGN_OR_RETURN(Expression left, relational_expression());
  while (accept_punct("&&")) {
    VZ_ASSIGN_OR_RETURN(Expression right, relational_expression());
    left = Expression::binary(ExprKind::And, std::move(left), std::move(right));
  }
  return left;
}

base::Result<Expression> Parser::relational_expression() {
  VZ_ASSIGN_OR_RETURN(Expression left, additive_expression());
  static constexpr std::pair<std::string_view, ExprKind> kOps[] = {
      {"=", ExprKind::Equal},         {"<", ExprKind::Less},
      {">", ExprKind::Greater},       {"<=", ExprKind::LessOrEqual},
      {">=", ExprKind::GreaterOrEqual}};
  // Whole tokens are compared, so "<" cannot match the start of "<=" and the table order does not
  // matter. At most one comparison is read: in ?a < ?b < ?c the second "<" is left to the caller.
  for (const auto& [text, kind] : kOps) {
    if (accept_punct(text)) {
      VZ_ASSIGN_OR_RETURN(Expression right, additive_expression());
      return Expression::binary(kind, std::move(left), std::move(right));
    }
  }
  if (accept_punct("!=")) {
    VZ_ASSIGN_OR_RETURN(Expression right, additive_expression());
    return Expression::not_equal(std::move(left), std::move(right));
  }
  if (accept_word("IN")) {
    VZ_ASSIGN_OR_RETURN(auto list, expression_list());
    return Expression::in(std::move(left), std::move(list));
  }
  // Both words are checked before either is taken, so a NOT without IN stays unread. ?x NOT IN (1,
  // 2) becomes Not(In(?x, [1, 2])).
  if (is_word("NOT") && is_word("IN", 1)) {
    take();
    take();
    VZ_ASSIGN_OR_RETURN(auto list, expression_list());
    return Expression::unary(ExprKind::Not, Expression::in(std::move(left), std::move(list)));
  }
  return left;
}

base::Result<Expression> Parser::additive_expression() {
  VZ_ASSIGN_OR_RETURN(Expression left, multiplicative_expression());
  // Terms are folded from the left: 10 - 4 - 3 is Subtract(Subtract(10, 4), 3), which is 3 and not
  // 9.
  while (true) {
    if (is_punct("+") || is_punct("-")) {
      ExprKind kind = take().text == "+" ? ExprKind::Add : ExprKind::Subtract;
      VZ_ASSIGN_OR_RETURN(Expression right, multiplicative_expression());
      left = Expression::binary(kind, std::move(left), std::move(right));
    } else if (is_signed_number(peek())) {
      // "?a -1" is ?a plus the literal -1, times whatever follows it.
      VZ_ASSIGN_OR_RETURN(rdf::Term number, literal());
      Expression right = Expression::constant(std::move(number));
      // The signed number was taken as a bare literal, so multiplicative_expression never saw it
      // and its factors must be gathered here. ?a -1 * 2 becomes Add(?a, Multiply(-1, 2)); without
      // this loop the "*" would stay unread.
      while (is_punct("*") || is_punct("/")) {
        ExprKind kind = take().text == "*" ? ExprKind::Multiply : ExprKind::Divide;
        VZ_ASSIGN_OR_RETURN(Expression factor, unary_expression());
        right = Expression::binary(kind, std::move(right), std::move(factor));
      }
      // Add is right for both signs, because a minus is already part of the literal.
      left = Expression::binary(ExprKind::Add, std::move(left), std::move(right));
    } else {
      return left;
    }
  }
}

base::Result<Expression> Parser::multiplicative_expression() {
  VZ_ASSIGN_OR_RETURN(Expression left, unary_expression());
  while (is_punct("*") || is_punct("/")) {
    ExprKind kind = take().text == "*" ? ExprKind::Multiply : ExprKind::Divide;
    VZ_ASSIGN_OR_RETURN(Expression right, unary_expression());
    left = Expression::binary(kind, std::move(left), std::move(right));
  }
  return left;
}

// The operand is a primary, so a sign binds tighter than any binary operator: !?a = ?b is
// Equal(Not(?a), ?b). A second operator directly after the first, as in !!?a, is rejected by
// primary_expression.
base::Result<Expression> Parser::unary_expression() {
  ExprKind kind;
  if (is_punct("!")) {
    kind = ExprKind::Not;
  } else if (is_punct("+")) {
    kind = ExprKind::UnaryPlus;
  } else if (is_punct("-")) {
    kind = ExprKind::UnaryMinus;
  } else {
    return primary_expression();
  }
  take();
  VZ_TRY(enter());
  VZ_ASSIGN_OR_RETURN(Expression operand, primary_expression());
  leave();
  return Expression::unary(kind, std::move(operand));
}

base::Result<Expression> Parser::primary_expression() {
  if (is_punct("(")) return bracketted_expression();
  if (at_builtin()) return builtin_call();
  if (at_iri()) return iri_or_function();
  if (at_literal()) {
    VZ_ASSIGN_OR_RETURN(rdf::Term t, literal());
    return Expression::constant(std::move(t));
  }
  if (peek().kind == TokenKind::Var) return Expression::var(Variable(take().text));
  return unexpected("an expression");
}

base::Result<Expression> Parser::bracketted_expression() {
  VZ_TRY(expect_punct("("));
  VZ_ASSIGN_OR_RETURN(Expression e, expression());
  VZ_TRY(expect_punct(")"));
  return e;
}

// The narrower form that FILTER, HAVING and ORDER BY take: a bare variable, literal or IRI is
// refused here, though primary_expression would accept it.
base::Result<Expression> Parser::constraint() {
  if (is_punct("(")) return bracketted_expression();
  if (at_builtin()) return builtin_call();
  if (at_iri()) {
    if (!(is_punct("(", 1) || is_punct("()", 1))) {
      // Moves past the IRI first, so the parser stands at the token where "(" was expected when
      // the error is made.
      take();
      return unexpected("'(' after the function IRI");
    }
    return iri_or_function();
  }
  return unexpected("'(' or a function call");
}

// Looks ahead without taking anything. NOT counts only when EXISTS follows, and builtin_call
// relies on that check.
bool Parser::at_builtin() const {
  const Token& t = peek();
  if (t.kind != TokenKind::Word) return false;
  if (find_aggregate(t) || find_function(t.text)) return true;
  return is_word("BOUND") || is_word("IF") || is_word("COALESCE") || is_word("EXISTS") ||
         is_word("sameTerm") || (is_word("NOT") && is_word("EXISTS", 1));
}

base::Result<std::vector<Expression>> Parser::expression_list() {
  std::vector<Expression> list;
  // The lexer delivers an empty list as the single token "()", so it must be tried before "(".
  if (accept_punct("()")) return list;
  VZ_TRY(expect_punct("("));
  do {
    VZ_ASSIGN_OR_RETURN(Expression e, expression());
    list.push_back(std::move(e));
  } while (accept_punct(","));
  VZ_TRY(expect_punct(")"));
  return list;
}

base::Result<std::vector<Expression>> Parser::arg_list(bool* distinct) {
  std::vector<Expression> list;
  if (accept_punct("()")) return list;
  VZ_TRY(expect_punct("("));
  // With a null pointer DISTINCT is not accepted. The flag is only ever set to true, so the caller
  // must initialise it to false.
  if (distinct && accept_word("DISTINCT")) *distinct = true;
  do {
    VZ_ASSIGN_OR_RETURN(Expression e, expression());
    list.push_back(std::move(e));
  } while (accept_punct(","));
  VZ_TRY(expect_punct(")"));
  return list;
}

base::Result<Expression> Parser::builtin_call() {
  // This reference is still read after take() and after the arguments are parsed, so the token
  // must stay in place while the parser moves on.
  const Token& name = peek();
  // Nothing has been taken yet, because aggregate() takes the name itself.
  if (find_aggregate(name)) return aggregate();
  take();
  if (name.kind == TokenKind::Word) {
    // Reads the whole list and then checks its length, so the callers may index args[0] to args[n
    // - 1]. The error points at the function name.
    auto fixed = [&](std::size_t n) -> base::Result<std::vector<Expression>> {
      VZ_ASSIGN_OR_RETURN(auto args, expression_list());
      if (args.size() != n)
        return error_at(name, name.text + " takes " + std::to_string(n) + " arguments");
      return args;
    };
    auto same = [&](std::string_view w) { return base::ascii_equal_ignoring_case(name.text, w); };
    if (same("BOUND")) {
      VZ_TRY(expect_punct("("));
      VZ_ASSIGN_OR_RETURN(Variable v, var());
      VZ_TRY(expect_punct(")"));
      return Expression::bound(std::move(v));
    }
    if (same("IF")) {
      VZ_ASSIGN_OR_RETURN(auto args, fixed(3));
      return Expression::if_then_else(std::move(args[0]), std::move(args[1]), std::move(args[2]));
    }
    if (same("COALESCE")) {
      VZ_ASSIGN_OR_RETURN(auto args, expression_list());
      return Expression::coalesce(std::move(args));
    }
    if (same("sameTerm")) {
      VZ_ASSIGN_OR_RETURN(auto args, fixed(2));
      return Expression::binary(ExprKind::SameTerm, std::move(args[0]), std::move(args[1]));
    }
    if (same("EXISTS") || same("NOT")) {
      bool negated = same("NOT");
      // Takes EXISTS without looking at it; at_builtin has already seen it behind NOT.
      if (negated) take();
      // An aggregate inside the pattern must not land in the bindings of the surrounding query
      // level. A null aggregates_ makes aggregate() refuse it, and the outer scope returns once
      // the pattern is read.
      AggregateScope* outer = aggregates_;
      aggregates_ = nullptr;
      VZ_ASSIGN_OR_RETURN(GraphPattern p, group_graph_pattern());
      aggregates_ = outer;
      Expression e = Expression::exists(std::move(p));
      return negated ? Expression::unary(ExprKind::Not, std::move(e)) : std::move(e);
    }
    if (auto f = find_function(name.text)) {
      VZ_ASSIGN_OR_RETURN(auto args, expression_list());
      const FunctionInfo& info = function_info(*f);
      int n = static_cast<int>(args.size());
      // A negative max_args means there is no upper limit.
      if (n < info.min_args || (info.max_args >= 0 && n > info.max_args))
        return error_at(name, "wrong number of arguments for " + std::string(info.name));
      return Expression::call(*f, std::move(args));
    }
  }
  return error_at(name, "unknown function '" + name.text + "'");
}

base::Result<Expression> Parser::aggregate() {
  const Token& name = take();
  // A null aggregates_ marks places without aggregates, such as group patterns and GROUP BY keys.
  // in_aggregate_ rules out nesting, as in SUM(COUNT(?x)).
  if (!aggregates_ || in_aggregate_)
    return error_at(name, "aggregate " + name.text + " is not allowed here");
  Aggregate agg;
  agg.function = *find_aggregate(name);
  VZ_TRY(expect_punct("("));
  agg.distinct = accept_word("DISTINCT");
  // Only COUNT takes "*". DISTINCT was read before it, so COUNT(DISTINCT *) passes, while SUM(*)
  // goes on to expression() and fails there.
  if (agg.function == AggregateFunction::Count && accept_punct("*")) {
    // COUNT(*) has no expression
  } else {
    // Set just while the argument is read, so that a later aggregate of the same expression, as in
    // SUM(?x) / COUNT(?x), is still allowed.
    in_aggregate_ = true;
    VZ_ASSIGN_OR_RETURN(Expression e, expression());
    in_aggregate_ = false;
    agg.expression = std::move(e);
    if (agg.function == AggregateFunction::GroupConcat && accept_punct(";")) {
      VZ_TRY(expect_word("SEPARATOR"));
      VZ_TRY(expect_punct("="));
      if (peek().kind != TokenKind::String) return unexpected("a separator string");
      agg.separator = take().text;
    }
  }
  VZ_TRY(expect_punct(")"));
  Variable v = fresh_internal("agg");
  // v is copied into the binding before it is moved into the result, so both carry the same name.
  // SUM(?x) + COUNT(*) leaves two bindings here and an Add of two internal variables in the tree.
  aggregates_->bindings.push_back({v, std::move(agg)});
  return Expression::var(std::move(v));
}

base::Result<Expression> Parser::iri_or_function() {
  const Token& at = peek();
  VZ_ASSIGN_OR_RETURN(rdf::Term iri_term, iri());
  // Without an argument list the IRI is a plain constant; "()" is a call with no arguments.
  if (!(is_punct("(") || is_punct("()"))) return Expression::constant(std::move(iri_term));
  bool distinct = false;
  VZ_ASSIGN_OR_RETURN(auto args, arg_list(&distinct));
  // DISTINCT is the only sign of a custom aggregate in the text. Without it the call is kept as an
  // ordinary custom function call.
  if (!distinct) return Expression::custom_call(std::move(iri_term), std::move(args));
  // A custom aggregate: only where aggregates may stand.
  if (!aggregates_ || in_aggregate_ || args.size() != 1)
    return error_at(at, "DISTINCT is only allowed in an aggregate of one argument");
  Aggregate agg;
  agg.function = AggregateFunction::Custom;
  agg.distinct = true;
  agg.custom_iri = std::move(iri_term);
  agg.expression = std::move(args[0]);
  Variable v = fresh_internal("agg");
  aggregates_->bindings.push_back({v, std::move(agg)});
  return Expression::var(std::move(v));
}

}  // namespace vezuzo::sparql::detail
