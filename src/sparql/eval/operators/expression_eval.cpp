// Expressions over one row, with SPARQL's error rules: an error is none; ||
// and && recover from an error on one side when the other decides; IN is an
// error only when no member matched and some comparison failed.

#include <algorithm>
#include <array>
#include <span>
#include <cctype>

#include "sparql/eval/executor.h"
#include "sparql/eval/functions/value_bridge.h"
#include "xsd/arithmetic.h"
#include "sparql/eval/functions/term_compare.h"

namespace vezuzo::sparql::eval {

namespace {

// The built-ins' names as call_builtin takes them, made once.
std::string_view builtin_name(Function f) {
  // The table is built on the first call and lives as long as the program, so the views handed out
  // below stay valid. The loop runs up to and including Custom, which gives Custom an entry of its
  // own; an enumerator placed after Custom would index past the end.
  static const auto names = [] {
    std::vector<std::string> out;
    for (std::size_t i = 0; i <= static_cast<std::size_t>(Function::Custom); ++i) {
      std::string name(function_info(static_cast<Function>(i)).name);
      // The cast to unsigned char is needed because toupper is undefined for a negative char
      // value.
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      out.push_back(std::move(name));
    }
    return out;
  }();
  return names[static_cast<std::size_t>(f)];
}

// The string operation of a built-in, when it is one.
std::optional<TextOp> text_op_of(Function f) {
  // Looking up an operation by name happens once per built-in here; afterwards the answer is a
  // plain array read, cheap enough to ask for each call on each row.
  static const auto ops = [] {
    std::array<std::optional<TextOp>, static_cast<std::size_t>(Function::Custom)> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = text_op(builtin_name(static_cast<Function>(i)));
    return out;
  }();
  // Custom's index equals the array's size, so it has to be turned away before indexing.
  return f == Function::Custom ? std::nullopt : ops[static_cast<std::size_t>(f)];
}

// Numbers without an order between them (NaN on a side) compare false.
std::optional<bool> unordered_numbers(const xsd::Value& a, const xsd::Value& b) {
  // Callers come here only after a comparison gave no order. For two numbers the answer is then
  // false, so NaN < 1 is false; for other pairs it stays an error.
  if (xsd::is_numeric(a.datatype()) && xsd::is_numeric(b.datatype())) return false;
  return std::nullopt;
}

// Past the nesting limit the run's first failure is recorded and the
// expression has no value.
bool expression_too_deep(const DepthGuard& guard, std::optional<base::Error>& failure) {
  // Only the first failure is kept: a later one, met while unwinding or in a sibling operand, must
  // not replace the cause already recorded.
  if (!guard.too_deep()) return false;
  if (!failure) failure = base::fail("expression nested too deeply");
  return true;
}

}  // namespace

// Logical operators and comparisons answer with a bool, never building a
// boolean literal only to read it back.
std::optional<bool> Executor::truth(const Expression& expr, const Row& row,
                                    const ActiveGraph& graph) {
  // This and value() divide the kinds between them: value() sends the logical and comparison kinds
  // here, and the default branch sends the rest there. A kind that each left to the other would
  // recurse until the depth limit.
  switch (expr.kind) {
    case ExprKind::Or:
    case ExprKind::And: {
      DepthGuard guard(*this);
      if (expression_too_deep(guard, failure_)) return std::nullopt;
      // One body serves both operators: is_or is also the value that decides the result, true for
      // || and false for &&.
      const bool is_or = expr.kind == ExprKind::Or;
      auto a = truth(expr.operand(0), row, graph);
      // A deciding left side ends the work, so the right side is not evaluated. An error on the
      // left does not end it: error || true goes on to find true, while error || false reaches the
      // check for a missing side and is an error.
      if (a && *a == is_or) return is_or;
      auto b = truth(expr.operand(1), row, graph);
      if (b && *b == is_or) return is_or;
      if (!a || !b) return std::nullopt;
      // Both sides have values and neither decided, so the result is the opposite of the deciding
      // value: false || false gives false, true && true gives true.
      return !is_or;
    }
    case ExprKind::Not: {
      DepthGuard guard(*this);
      if (expression_too_deep(guard, failure_)) return std::nullopt;
      auto a = truth(expr.operand(0), row, graph);
      if (!a) return std::nullopt;
      return !*a;
    }
    case ExprKind::Equal:
    case ExprKind::SameTerm:
    case ExprKind::Greater:
    case ExprKind::GreaterOrEqual:
    case ExprKind::Less:
    case ExprKind::LessOrEqual: {
      DepthGuard guard(*this);
      if (expression_too_deep(guard, failure_)) return std::nullopt;
      return compare(expr, row, graph);
    }
    default: {
      if (expr.kind == ExprKind::FunctionCall) {
        if (auto op = text_op_of(expr.function)) {
          // STRSTARTS and the like answer without a boolean term.
          DepthGuard guard(*this);
          if (expression_too_deep(guard, failure_)) return std::nullopt;
          if (is_text_test(*op)) return text_test(*op, expr, row, graph);
          // A string operation that is not a test yields text or a term. Text counts as true when
          // it is not empty, which is read straight from the buffer without making a literal.
          TextValue out;
          if (!text_call(*op, expr, row, graph, out)) return std::nullopt;
          if (!out.is_text()) return effective_boolean_value(out.term);
          if (!out.language.empty()) return std::nullopt;  // a tagged string has none
          return !out.text.empty();
        }
      }
      auto v = value(expr, row, graph);
      if (!v) return std::nullopt;
      return effective_boolean_value(*v);
    }
  }
}

// Gives the id an operand has in this row. kUnbound covers three cases: an operand of another
// kind, a variable without a slot, and a variable whose slot is unbound in the row.
TermId Executor::operand_id(const Expression& operand, const Row& row) {
  if (operand.kind != ExprKind::Variable && operand.kind != ExprKind::Constant) return kUnbound;
  // A variable's slot or a constant's id, found once per operand: this runs
  // per row, so the lookup stays small and the first sight goes out of line.
  auto it = operand_ids_.find(&operand);
  const TermId id = it != operand_ids_.end() ? it->second : first_operand_id(operand);
  // The cached number means two things. For a constant it is the term's id and is the answer; for
  // a variable it is a slot number, so with slot 2 the answer is row[2].
  if (operand.kind == ExprKind::Constant) return id;
  // A variable without a slot is cached as kUnbound, which must not be used as an index into the
  // row.
  return id == kUnbound ? kUnbound : row[id];
}

// Entries are keyed by the operand's address and are not refreshed here, so the expression must
// stay in place, and a variable must keep its slot, for as long as the map is used.
TermId Executor::first_operand_id(const Expression& operand) {
  TermId id = kUnbound;
  if (operand.kind == ExprKind::Variable) {
    int slot = slots_.find(operand.variable.name);
    if (slot >= 0) id = TermId(slot);
  } else {
    id = intern(operand.term);
  }
  operand_ids_.try_emplace(&operand, id);
  return id;
}

// Returns a reference into a cache of parsed literals, indexed by term id, so a literal met on
// many rows is parsed once while the cache has room.
const Executor::TermValue& Executor::term_value(TermId id) {
  auto fill = [&](TermValue& v) {
    rdf::Term t = term(id);
    v.literal = t.is_literal();
    v.tagged = t.has_language();
    // The resets matter because the two uncached slots are filled again and again; without them a
    // term with no typed value would show the one left by an earlier term.
    v.value.reset();
    v.small.reset();
    // Only an untagged literal gets a typed value, and only a typed value can get a small number.
    // Readers may therefore take a present small as proof that value is present too.
    if (v.literal && !v.tagged) v.value = literal_value(t);
    if (v.value) v.small = xsd::SmallNumber::of(*v.value);
  };
  if (auto it = term_value_index_.find(id); it != term_value_index_.end())
    return term_values_[it->second];
  // Bounded so that a run over very many distinct values keeps little; past
  // the bound two slots take turns, so the pair a comparison holds stays valid.
  if (term_values_.size() >= (1u << 20)) {
    // With the cache full at 1048576 entries, a first lookup may fill slot 0 and the next slot 1.
    // A third uncached lookup overwrites the first, so no caller may hold more than two of these
    // references.
    uncached_flip_ = !uncached_flip_;
    TermValue& v = uncached_values_[uncached_flip_];
    fill(v);
    return v;
  }
  // The index is taken before the entry is appended, when the current size is exactly the position
  // the new entry will get.
  term_value_index_.emplace(id, static_cast<std::uint32_t>(term_values_.size()));
  fill(term_values_.emplace_back());
  return term_values_.back();
}

std::optional<bool> Executor::equal_ids(TermId a, TermId b) {
  const TermValue& x = term_value(a);
  const TermValue& y = term_value(b);
  // IRIs and blank nodes are equal only as the same term, which the ids settle. A literal against
  // a non-literal is unequal by the same test, not an error.
  if (!x.literal || !y.literal) return a == b;
  // Different ids can still mean equal values: the integer 1 and the decimal 1.0 are two terms,
  // yet compare as 0 here. When the typed comparison has no answer, the term rules below decide.
  if (x.value && y.value) {
    if (auto c = compare_xsd(*x.value, *y.value)) return *c == 0;
  }
  return values_equal(term(a), term(b));
}

std::optional<bool> Executor::compare(const Expression& expr, const Row& row,
                                      const ActiveGraph& graph) {
  const Expression& left = expr.operand(0);
  const Expression& right = expr.operand(1);
  auto plain = [](const Expression& e) {
    return e.kind == ExprKind::Variable || e.kind == ExprKind::Constant;
  };
  if (plain(left) && plain(right)) {
    // Each term has one id, so ids stand for terms; typed values are cached.
    TermId a = operand_id(left, row), b = operand_id(right, row);
    // An unbound side is an error even for sameTerm, so this test must come before the ids are
    // compared; otherwise two unbound variables would count as the same term.
    if (a == kUnbound || b == kUnbound) return std::nullopt;
    if (expr.kind == ExprKind::SameTerm) return a == b;
    if (expr.kind == ExprKind::Equal) return equal_ids(a, b);
    const TermValue& x = term_value(a);
    const TermValue& y = term_value(b);
    // Ordering needs a typed value on both sides, so IRIs, blank nodes, tagged strings and
    // literals without a typed value end as errors here.
    if (!x.literal || !y.literal || x.tagged || y.tagged || !x.value || !y.value)
      return std::nullopt;
    auto c = compare_xsd(*x.value, *y.value);
    // No order between the two values need not be an error: a NaN on one side of two numbers
    // answers false to all four ordering operators.
    if (!c) return unordered_numbers(*x.value, *y.value);
    switch (expr.kind) {
      case ExprKind::Greater: return *c > 0;
      case ExprKind::GreaterOrEqual: return *c >= 0;
      case ExprKind::Less: return *c < 0;
      // Equal and SameTerm returned earlier, which leaves LessOrEqual as the only kind for the
      // default.
      default: return *c <= 0;
    }
  }
  // At least one side is computed, so both are evaluated to terms and follow the same rules
  // without the id cache.
  auto a = value(left, row, graph);
  auto b = value(right, row, graph);
  if (!a || !b) return std::nullopt;
  if (expr.kind == ExprKind::SameTerm) return *a == *b;
  if (expr.kind == ExprKind::Equal) return values_equal(*a, *b);
  auto c = compare_values(*a, *b);
  if (!c) {
    // The terms are parsed as numbers only when no order was found, to tell a NaN from operands
    // that cannot be compared. If either is not a number, the comparison is an error.
    auto x = parse_numeric(*a), y = parse_numeric(*b);
    return x && y ? unordered_numbers(*x, *y) : std::nullopt;
  }
  switch (expr.kind) {
    case ExprKind::Greater: return *c > 0;
    case ExprKind::GreaterOrEqual: return *c >= 0;
    case ExprKind::Less: return *c < 0;
    default: return *c <= 0;
  }
}

// Gives the expression's term for the row, or none for an error. A run failure also ends in none,
// but is recorded in failure_ so that it can be told from an ordinary error.
std::optional<rdf::Term> Executor::value(const Expression& expr, const Row& row,
                                         const ActiveGraph& graph) {
  DepthGuard guard(*this);
  if (expression_too_deep(guard, failure_)) return std::nullopt;
  switch (expr.kind) {
    case ExprKind::Constant: return expr.term;
    case ExprKind::Variable: {
      TermId id = operand_id(expr, row);
      if (id == kUnbound) return std::nullopt;
      return term(id);
    }
    case ExprKind::Bound: {
      int slot = slots_.find(expr.variable.name);
      // BOUND has no error case: a variable without a slot answers false just like an unbound one.
      return boolean_term(slot >= 0 && row[slot] != kUnbound);
    }
    case ExprKind::Or:
    case ExprKind::And:
    case ExprKind::Not:
    case ExprKind::Equal:
    case ExprKind::SameTerm:
    case ExprKind::Greater:
    case ExprKind::GreaterOrEqual:
    case ExprKind::Less:
    case ExprKind::LessOrEqual: {
      auto t = truth(expr, row, graph);
      if (!t) return std::nullopt;
      return boolean_term(*t);
    }
    case ExprKind::Add:
    case ExprKind::Subtract:
    case ExprKind::Multiply:
    case ExprKind::Divide:
    case ExprKind::UnaryPlus:
    case ExprKind::UnaryMinus: {
      // The small road is tried first. None from it means only that it could not finish, so the
      // general road starts again from the operands and decides whether there is an error.
      if (auto small = small_number(expr, row)) return value_term(*small);
      return general_arithmetic(expr, row, graph);
    }
    case ExprKind::In: {
      // The left side is operand 0 and is tested with the members. When all are variables or
      // constants, the whole test runs on ids and cached values without copying terms.
      if (std::all_of(expr.operands.begin(), expr.operands.end(), [](const auto& op) {
            return op->kind == ExprKind::Variable || op->kind == ExprKind::Constant;
          })) {
        auto in = in_ids(expr, row);
        if (!in) return std::nullopt;
        return boolean_term(*in);
      }
      auto a = value(expr.operand(0), row, graph);
      if (!a) return std::nullopt;
      bool error = false;
      // Members start at operand 1, so an empty list gives false, though only once the left side
      // has a value. A failed member does not stop the search, since a later one may still match.
      for (std::size_t i = 1; i < expr.size(); ++i) {
        auto b = value(expr.operand(i), row, graph);
        if (!b) {
          error = true;
          continue;
        }
        auto eq = values_equal(*a, *b);
        if (!eq) {
          error = true;
        } else if (*eq) {
          return boolean_term(true);
        }
      }
      if (error) return std::nullopt;
      return boolean_term(false);
    }
    case ExprKind::Exists: {
      // The row's values are substituted into the pattern, not joined.
      std::optional<JoinBoundScope> scope;
      // The flags in join_bound_ belong to the surrounding join, so when one is set the pattern
      // runs under a scope given all-false flags. The scope object is declared outside the
      // condition so that it lasts through the evaluation.
      if (std::find(join_bound_.begin(), join_bound_.end(), true) != join_bound_.end())
        scope.emplace(*this, std::vector<bool>(row.size(), false));
      auto rows = eval(*expr.pattern, row, graph, 1);
      if (!rows.ok()) {
        // A failed evaluation is not the same as no match: it is recorded for the run, unless an
        // earlier failure is already there, rather than answered as false.
        if (!failure_) failure_ = rows.take_error();
        return std::nullopt;
      }
      return boolean_term(!rows->empty());
    }
    case ExprKind::If: {
      // Only the chosen branch is evaluated, so an error in the other one does not matter. An
      // error in the condition is an error of the whole expression.
      auto c = truth(expr.operand(0), row, graph);
      if (!c) return std::nullopt;
      return value(expr.operand(*c ? 1 : 2), row, graph);
    }
    case ExprKind::Coalesce: {
      // Operands are tried in order and an error just moves on to the next. Those after the first
      // value are not evaluated.
      for (std::size_t i = 0; i < expr.size(); ++i)
        if (auto v = value(expr.operand(i), row, graph)) return v;
      return std::nullopt;
    }
    case ExprKind::FunctionCall: return call(expr, row, graph);
  }
  return std::nullopt;
}

// Arithmetic on small numbers alone, without building a term or a general value. None covers
// unbound operands, values with no small form, other expression kinds and whatever
// small_arithmetic declines, so callers must follow it with the general road.
std::optional<xsd::SmallNumber> Executor::small_number(const Expression& expr, const Row& row) {
  switch (expr.kind) {
    case ExprKind::Variable:
    case ExprKind::Constant: {
      TermId id = operand_id(expr, row);
      if (id == kUnbound) return std::nullopt;
      return term_value(id).small;
    }
    case ExprKind::Add:
    case ExprKind::Subtract:
    case ExprKind::Multiply:
    case ExprKind::Divide: {
      DepthGuard guard(*this);
      // The limit is not recorded as a failure here: general_arithmetic walks the same nesting
      // next and records it there.
      if (guard.too_deep()) return std::nullopt;
      auto x = small_number(expr.operand(0), row);
      if (!x) return std::nullopt;
      auto y = small_number(expr.operand(1), row);
      if (!y) return std::nullopt;
      return xsd::small_arithmetic(expr.kind == ExprKind::Add        ? xsd::ArithmeticOp::Add
                                   : expr.kind == ExprKind::Subtract ? xsd::ArithmeticOp::Subtract
                                   : expr.kind == ExprKind::Multiply ? xsd::ArithmeticOp::Multiply
                                                                     : xsd::ArithmeticOp::Divide,
                                   *x, *y);
    }
    case ExprKind::UnaryPlus:
    case ExprKind::UnaryMinus: {
      DepthGuard guard(*this);
      if (guard.too_deep()) return std::nullopt;
      auto x = small_number(expr.operand(0), row);
      // A missing operand and a unary plus both return x as it stands, empty or not.
      if (!x || expr.kind == ExprKind::UnaryPlus) return x;
      return xsd::small_negate(*x);
    }
    default:
      return std::nullopt;
  }
}

// The result may point into scratch, so scratch has to outlive the making of the term.
std::optional<rdf::Term> Executor::general_arithmetic(const Expression& expr, const Row& row,
                                                      const ActiveGraph& graph) {
  std::optional<xsd::Value> scratch;
  const xsd::Value* r = number(expr, row, graph, scratch);
  if (!r) return std::nullopt;
  rdf::Term t = value_term(*r);
  if (t.is_null()) return std::nullopt;
  return t;
}

// Arithmetic nests without a literal for each step: operands that are
// variables or constants read their ids' cached values in place.
const xsd::Value* Executor::number(const Expression& expr, const Row& row,
                                   const ActiveGraph& graph, std::optional<xsd::Value>& scratch) {
  // The result is moved into the caller's scratch and a pointer to it returned, so the pointer is
  // good for as long as the caller keeps that scratch unchanged.
  auto keep = [&](base::Result<xsd::Value> r) -> const xsd::Value* {
    if (!r.ok()) return nullptr;
    scratch = std::move(*r);
    return &*scratch;
  };
  switch (expr.kind) {
    case ExprKind::Variable:
    case ExprKind::Constant: {
      TermId id = operand_id(expr, row);
      if (id == kUnbound) return nullptr;
      const TermValue& v = term_value(id);
      // The cache also holds typed values that are not numbers, so the datatype is checked before
      // the value may enter arithmetic.
      if (!v.value || !xsd::is_numeric(v.value->datatype())) return nullptr;
      // Past the cache's bound the value lives in a slot the next lookup reuses.
      if (&v == &uncached_values_[0] || &v == &uncached_values_[1]) {
        scratch = v.value;
        return &*scratch;
      }
      return &*v.value;
    }
    case ExprKind::Add:
    case ExprKind::Subtract:
    case ExprKind::Multiply:
    case ExprKind::Divide: {
      DepthGuard guard(*this);
      if (expression_too_deep(guard, failure_)) return nullptr;
      // Each side has its own scratch, so computing the right side cannot overwrite the left. In
      // (?a + ?b) * ?c the sum is held in left, ?c usually points into the cache, and the product
      // goes to the caller's scratch.
      std::optional<xsd::Value> left, right;
      const xsd::Value* x = number(expr.operand(0), row, graph, left);
      if (!x) return nullptr;
      const xsd::Value* y = number(expr.operand(1), row, graph, right);
      if (!y) return nullptr;
      return keep(expr.kind == ExprKind::Add        ? xsd::add(*x, *y)
                  : expr.kind == ExprKind::Subtract ? xsd::subtract(*x, *y)
                  : expr.kind == ExprKind::Multiply ? xsd::multiply(*x, *y)
                                                    : xsd::divide(*x, *y));
    }
    case ExprKind::UnaryPlus:
    case ExprKind::UnaryMinus: {
      DepthGuard guard(*this);
      if (expression_too_deep(guard, failure_)) return nullptr;
      std::optional<xsd::Value> inner;
      const xsd::Value* x = number(expr.operand(0), row, graph, inner);
      if (!x) return nullptr;
      return keep(expr.kind == ExprKind::UnaryMinus ? xsd::negate(*x) : xsd::unary_plus(*x));
    }
    // Other kinds, such as a function call or IF, are evaluated to a term and parsed back as a
    // number. A term that is not a number leaves scratch empty and gives an error.
    default: {
      auto v = value(expr, row, graph);
      if (!v) return nullptr;
      scratch = parse_numeric(*v);
      return scratch ? &*scratch : nullptr;
    }
  }
}

// Requires every operand to be a variable or a constant, which value() checks before calling. Any
// other kind would get kUnbound from operand_id and pass for an error.
std::optional<bool> Executor::in_ids(const Expression& expr, const Row& row) {
  TermId a = operand_id(expr.operand(0), row);
  if (a == kUnbound) return std::nullopt;
  bool error = false;
  for (std::size_t i = 1; i < expr.size(); ++i) {
    TermId b = operand_id(expr.operand(i), row);
    // An unbound member counts as a failed comparison, so with ?u unbound, 2 IN (?u, 2) is true
    // but 3 IN (?u, 2) is an error.
    auto eq = b == kUnbound ? std::nullopt : equal_ids(a, b);
    if (!eq) {
      error = true;
    } else if (*eq) {
      return true;
    }
  }
  if (error) return std::nullopt;
  return false;
}

// Like value(), but answers with an id. Numbers and text are interned directly from their
// characters where possible, which saves building a term only to look it up.
std::optional<TermId> Executor::value_id(const Expression& expr, const Row& row,
                                         const ActiveGraph& graph) {
  switch (expr.kind) {
    case ExprKind::Variable:
    case ExprKind::Constant: {
      TermId id = operand_id(expr, row);
      if (id == kUnbound) return std::nullopt;
      return id;
    }
    case ExprKind::Add:
    case ExprKind::Subtract:
    case ExprKind::Multiply:
    case ExprKind::Divide:
    case ExprKind::UnaryPlus:
    case ExprKind::UnaryMinus: {
      DepthGuard guard(*this);
      if (expression_too_deep(guard, failure_)) return std::nullopt;
      if (auto small = small_number(expr, row)) {
        // The literal view refers to this string, so it is kept in a named variable until the
        // interning is done.
        const std::string text = small->text();
        return intern_literal(rdf::LiteralView{text, &datatype_term(small->datatype()), {}});
      }
      auto t = general_arithmetic(expr, row, graph);
      if (!t) return std::nullopt;
      return intern(*t);
    }
    case ExprKind::FunctionCall: {
      auto op = text_op_of(expr.function);
      // Functions that are not string operations leave the switch and are evaluated as terms
      // below.
      if (!op) break;
      DepthGuard guard(*this);
      if (expression_too_deep(guard, failure_)) return std::nullopt;
      TextValue out;
      if (!text_call(*op, expr, row, graph, out)) return std::nullopt;
      if (!out.is_text()) return intern(out.term);
      return intern_literal(rdf::LiteralView{out.text, nullptr, out.language});
    }
    default: break;
  }
  auto v = value(expr, row, graph);
  if (!v) return std::nullopt;
  return intern(*v);
}

// A value as string functions take it: a call of one of them computes its
// text, which nested calls pass on without making a term.
bool Executor::text(const Expression& expr, const Row& row, const ActiveGraph& graph,
                    TextValue& out) {
  if (expr.kind == ExprKind::FunctionCall) {
    if (auto op = text_op_of(expr.function)) {
      DepthGuard guard(*this);
      if (expression_too_deep(guard, failure_)) return false;
      return text_call(*op, expr, row, graph, out);
    }
  }
  // Variables and constants lend their terms.
  if (expr.kind == ExprKind::Constant) {
    out.borrowed = &expr.term;
    return true;
  }
  if (expr.kind == ExprKind::Variable) {
    // An unbound variable is an error at once. If the id has no term to lend, control falls
    // through to value(), and out then owns a copy.
    TermId id = operand_id(expr, row);
    if (id == kUnbound) return false;
    if ((out.borrowed = term_ptr(id))) return true;
  }
  auto v = value(expr, row, graph);
  if (!v) return false;
  out.term = std::move(*v);
  return true;
}

// Evaluates the arguments through text(), which comes back here for nested string calls, and
// writes the result to out. False means an error.
bool Executor::text_call(TextOp op, const Expression& expr, const Row& row,
                         const ActiveGraph& graph, TextValue& out) {
  const std::size_t n = expr.size();
  std::array<TextValue, 3> few_values;
  std::array<TextArg, 3> few_args;
  std::vector<TextValue> many_values;
  std::vector<TextArg> many_args;
  // Up to three arguments live on the stack; more go to the two vectors, which are sized together
  // so that both spans pick the same storage.
  if (n > few_values.size()) {
    many_values.resize(n);
    many_args.resize(n);
  }
  const std::span<TextValue> values =
      many_values.empty() ? std::span<TextValue>(few_values.data(), n) : std::span<TextValue>(many_values);
  const std::span<TextArg> args =
      many_args.empty() ? std::span<TextArg>(few_args.data(), n) : std::span<TextArg>(many_args);
  // Every argument is evaluated, as a call with an error among them still is.
  // Each is read as soon as it is had: a borrowed term is not read after a
  // later argument ran (a custom function may grow the dataset's tables).
  bool ok = true;
  for (std::size_t i = 0; i < n; ++i) {
    // An argument may refer to text held in values[i], so values must stay alive and unmoved until
    // call_text returns.
    if (text(expr.operand(i), row, graph, values[i])) args[i] = values[i].arg();
    else ok = false;
  }
  if (!ok) return false;
  return call_text(op, args, out, &failure_);
}

std::optional<bool> Executor::text_test(TextOp op, const Expression& expr, const Row& row,
                                        const ActiveGraph& graph) {
  const std::size_t n = expr.size();
  if (n > 3) return std::nullopt;  // none of the tests takes more
  // Variables and constants are read in place. A computed argument takes the
  // general road, whose values hold its text.
  std::array<TextArg, 3> args;
  bool ok = true;
  for (std::size_t i = 0; i < n; ++i) {
    const Expression& operand = expr.operand(i);
    if (operand.kind == ExprKind::Constant) {
      // A constant's text form is made on first sight and kept under the operand's address, so
      // later rows only copy it.
      auto it = constant_texts_.find(&operand);
      if (it == constant_texts_.end()) it = constant_texts_.try_emplace(&operand, TextArg::of(operand.term)).first;
      args[i] = it->second;
      continue;
    }
    // Starting over on the other road loses nothing, as the operands before this one were only
    // read. It also comes before the ok check, so a computed argument is evaluated even after an
    // unbound one.
    if (operand.kind != ExprKind::Variable) return text_test_computed(op, expr, row, graph);
    const TermId id = operand_id(operand, row);
    if (id == kUnbound) {
      ok = false;
      continue;
    }
    // Only the last variable's text is remembered. That serves neighbouring rows with the same
    // value, and one variable tested several times on a row.
    if (id != last_text_id_) {
      const rdf::Term* t = term_ptr(id);
      if (!t) return text_test_computed(op, expr, row, graph);
      last_text_ = TextArg::of(*t);
      last_text_id_ = id;
    }
    args[i] = last_text_;
  }
  if (!ok) return std::nullopt;
  // Only a regex whose pattern, and flags if given, are constants goes on to the per-expression
  // cache. With a variable pattern the compiled form could differ from row to row.
  if (op != TextOp::Regex || n < 2 || expr.operand(1).kind != ExprKind::Constant ||
      (n == 3 && expr.operand(2).kind != ExprKind::Constant))
    return sparql::text_test(op, std::span<const TextArg>(args.data(), n), &failure_);
  // A constant pattern is compiled once, not looked up in the shared cache per row.
  auto it = regexes_.find(&expr);
  if (it == regexes_.end()) {
    std::shared_ptr<const Regex> compiled;
    // An unusable pattern or a failed compilation is stored as a null pointer, so it is attempted
    // once and every later row finds the error ready.
    if (args[1].simple && (n == 2 || args[2].simple))
      compiled = regex_for_call(args[1].text, n == 3 ? args[2].text : "", &failure_);
    it = regexes_.try_emplace(&expr, std::move(compiled)).first;
  }
  // A null entry or a subject that is not a string literal makes the test an error, not false.
  if (!it->second || !args[0].string_literal()) return std::nullopt;
  return it->second->search(args[0].text);
}

// Here values owns whatever text the arguments refer to. The arrays hold three, which text_test
// ensures by turning away longer calls first.
std::optional<bool> Executor::text_test_computed(TextOp op, const Expression& expr,
                                                 const Row& row, const ActiveGraph& graph) {
  std::array<TextValue, 3> values;
  std::array<TextArg, 3> args;
  bool ok = true;
  for (std::size_t i = 0; i < expr.size(); ++i) {
    if (text(expr.operand(i), row, graph, values[i])) args[i] = values[i].arg();
    else ok = false;
  }
  if (!ok) return std::nullopt;
  return sparql::text_test(op, std::span<const TextArg>(args.data(), expr.size()), &failure_);
}

std::optional<rdf::Term> Executor::call(const Expression& expr, const Row& row,
                                        const ActiveGraph& graph) {
  // String operations are settled first, and there one failed argument fails the call. The
  // functions further down see failed arguments instead.
  if (auto op = text_op_of(expr.function)) {
    TextValue out;
    if (!text_call(*op, expr, row, graph, out)) return std::nullopt;
    return out.to_term();
  }
  switch (expr.function) {
    case Function::IsIri:
    case Function::IsBlank:
    case Function::IsLiteral: {
      // Kind tests read the term only.
      if (expr.size() != 1) break;
      auto v = value(expr.operand(0), row, graph);
      if (!v) return std::nullopt;
      return boolean_term(expr.function == Function::IsIri     ? v->is_iri()
                          : expr.function == Function::IsBlank ? v->is_blank()
                                                               : v->is_literal());
    }
    default: break;
  }
  // Most calls take a few arguments: those stay off the heap.
  std::array<rdf::Term, 4> few;
  std::vector<rdf::Term> many;
  if (expr.size() > few.size()) many.resize(expr.size());
  const std::span<rdf::Term> args = many.empty() ? std::span<rdf::Term>(few.data(), expr.size())
                                                 : std::span<rdf::Term>(many);
  for (std::size_t i = 0; i < expr.size(); ++i) {
    auto v = value(expr.operand(i), row, graph);
    // A failed argument leaves a default-constructed term in its place, so the count and positions
    // hold and the function itself decides what to make of it.
    if (v) args[i] = std::move(*v);
  }
  if (expr.function == Function::Custom) {
    std::string_view iri = expr.term.value();
    // A registered function is looked up before the casts, so one registered under a cast's IRI
    // takes its place. An IRI that is neither is an error.
    if (const CustomFunction* fn = options_.find_function(iri)) return (*fn)(args);
    if (is_cast_datatype(iri)) return call_builtin(iri, args, functions_);
    return std::nullopt;
  }
  const std::string_view name = builtin_name(expr.function);
  // With a minting key, generated values derive from the key and the solution instead of being
  // fresh on each run. A name for which minted_value has nothing goes on to call_builtin.
  if (options_.minting_key()) {
    if (args.empty()) {
      if (auto minted = minted_value(name, minting_seed(row))) return minted;
    } else if (name == "BNODE" && args.size() == 1 && is_simple_string(args[0])) {
      // The first use of a text in the solution mints; later uses reuse it.
      auto [it, inserted] = functions_.blank_nodes.try_emplace(std::string(args[0].value()));
      // The text is added to the seed after a separator byte, so BNODE("a") and BNODE("b") in one
      // solution get different seeds.
      if (inserted) it->second = *minted_value(name, minting_seed(row) + '\x01' + it->first);
      return it->second;
    }
  }
  return call_builtin(name, args, functions_);
}

std::string Executor::minting_seed(const Row& row) const {
  // The solution as (name, term) pairs in name order: the same bindings give
  // the same seed whatever the slot numbering.
  std::vector<std::pair<std::string_view, TermId>> bound;
  for (std::size_t i = 0; i < row.size(); ++i) {
    // A path's inner nodes are not part of the solution.
    if (row[i] != kUnbound && !slots_.name(static_cast<int>(i)).starts_with(".path"))
      bound.emplace_back(slots_.name(static_cast<int>(i)), row[i]);
  }
  // Pairs sort by name first, which makes the order independent of slot numbers; the ids
  // themselves do not enter the seed.
  std::sort(bound.begin(), bound.end());
  std::string seed = *options_.minting_key();
  // Each binding adds a zero byte, the name, a zero byte, a kind character and the value. The zero
  // bytes keep neighbours apart: name "a" with "bc" cannot run together into the same bytes as
  // name "ab" with "c".
  for (const auto& [name, id] : bound) {
    rdf::Term t = term(id);
    seed += '\0';
    seed += name;
    seed += '\0';
    // The kind tells apart terms with the same characters, such as an IRI and a string literal
    // spelling it.
    seed += static_cast<char>('0' + static_cast<int>(t.kind()));
    if (t.is_blank() && options_.minting_blank_name()) seed += options_.minting_blank_name()(t);
    else seed += t.value();
    // Literals with the same characters can differ in datatype or language, so both are added: the
    // integer 1 and the string "1" must not share a seed.
    if (t.is_literal()) {
      seed += '\0';
      seed += t.datatype_iri();
      seed += '\0';
      seed += t.language();
    }
  }
  return seed;
}

}  // namespace vezuzo::sparql::eval
