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
  static const auto names = [] {
    std::vector<std::string> out;
    for (std::size_t i = 0; i <= static_cast<std::size_t>(Function::Custom); ++i) {
      std::string name(function_info(static_cast<Function>(i)).name);
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      out.push_back(std::move(name));
    }
    return out;
  }();
  return names[static_cast<std::size_t>(f)];
}

// Numbers without an order between them (NaN on a side) compare false.
std::optional<bool> unordered_numbers(const xsd::Value& a, const xsd::Value& b) {
  if (xsd::is_numeric(a.datatype()) && xsd::is_numeric(b.datatype())) return false;
  return std::nullopt;
}

// Past the nesting limit the run's first failure is recorded and the
// expression has no value.
bool expression_too_deep(const DepthGuard& guard, std::optional<base::Error>& failure) {
  if (!guard.too_deep()) return false;
  if (!failure) failure = base::fail("expression nested too deeply");
  return true;
}

}  // namespace

// Logical operators and comparisons answer with a bool, never building a
// boolean literal only to read it back.
std::optional<bool> Executor::truth(const Expression& expr, const Row& row,
                                    const ActiveGraph& graph) {
  switch (expr.kind) {
    case ExprKind::Or:
    case ExprKind::And: {
      DepthGuard guard(*this);
      if (expression_too_deep(guard, failure_)) return std::nullopt;
      const bool is_or = expr.kind == ExprKind::Or;
      auto a = truth(expr.operand(0), row, graph);
      if (a && *a == is_or) return is_or;
      auto b = truth(expr.operand(1), row, graph);
      if (b && *b == is_or) return is_or;
      if (!a || !b) return std::nullopt;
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
      auto v = value(expr, row, graph);
      if (!v) return std::nullopt;
      return effective_boolean_value(*v);
    }
  }
}

TermId Executor::operand_id(const Expression& operand, const Row& row) {
  if (operand.kind != ExprKind::Variable && operand.kind != ExprKind::Constant) return kUnbound;
  // A variable's slot or a constant's id, found once per operand.
  auto [it, inserted] = operand_ids_.try_emplace(&operand, kUnbound);
  if (inserted) {
    if (operand.kind == ExprKind::Variable) {
      int slot = slots_.find(operand.variable.name);
      it->second = slot < 0 ? kUnbound : TermId(slot);
    } else {
      it->second = intern(operand.term);
    }
  }
  if (operand.kind == ExprKind::Constant) return it->second;
  return it->second == kUnbound ? kUnbound : row[it->second];
}

const Executor::TermValue& Executor::term_value(TermId id) {
  // Bounded so that a run over very many distinct values keeps little.
  if (term_values_.size() > (1u << 20)) term_values_.clear();
  auto [it, inserted] = term_values_.try_emplace(id);
  if (inserted) {
    rdf::Term t = term(id);
    it->second.literal = t.is_literal();
    it->second.tagged = t.has_language();
    if (it->second.literal && !it->second.tagged) it->second.value = literal_value(t);
  }
  return it->second;
}

std::optional<bool> Executor::equal_ids(TermId a, TermId b) {
  const TermValue& x = term_value(a);
  const TermValue& y = term_value(b);
  if (!x.literal || !y.literal) return a == b;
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
    if (a == kUnbound || b == kUnbound) return std::nullopt;
    if (expr.kind == ExprKind::SameTerm) return a == b;
    if (expr.kind == ExprKind::Equal) return equal_ids(a, b);
    const TermValue& x = term_value(a);
    const TermValue& y = term_value(b);
    if (!x.literal || !y.literal || x.tagged || y.tagged || !x.value || !y.value)
      return std::nullopt;
    auto c = compare_xsd(*x.value, *y.value);
    if (!c) return unordered_numbers(*x.value, *y.value);
    switch (expr.kind) {
      case ExprKind::Greater: return *c > 0;
      case ExprKind::GreaterOrEqual: return *c >= 0;
      case ExprKind::Less: return *c < 0;
      default: return *c <= 0;
    }
  }
  auto a = value(left, row, graph);
  auto b = value(right, row, graph);
  if (!a || !b) return std::nullopt;
  if (expr.kind == ExprKind::SameTerm) return *a == *b;
  if (expr.kind == ExprKind::Equal) return values_equal(*a, *b);
  auto c = compare_values(*a, *b);
  if (!c) {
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

std::optional<rdf::Term> Executor::value(const Expression& expr, const Row& row,
                                         const ActiveGraph& graph) {
  DepthGuard guard(*this);
  if (expression_too_deep(guard, failure_)) return std::nullopt;
  switch (expr.kind) {
    case ExprKind::Constant: return expr.term;
    case ExprKind::Variable: {
      int slot = slots_.find(expr.variable.name);
      if (slot < 0 || row[slot] == kUnbound) return std::nullopt;
      return term(row[slot]);
    }
    case ExprKind::Bound: {
      int slot = slots_.find(expr.variable.name);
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
      auto r = number(expr, row, graph);
      if (!r) return std::nullopt;
      rdf::Term t = value_term(*r);
      if (t.is_null()) return std::nullopt;
      return t;
    }
    case ExprKind::In: {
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
      if (std::find(join_bound_.begin(), join_bound_.end(), true) != join_bound_.end())
        scope.emplace(*this, std::vector<bool>(row.size(), false));
      auto rows = eval(*expr.pattern, row, graph, 1);
      if (!rows.ok()) {
        if (!failure_) failure_ = rows.take_error();
        return std::nullopt;
      }
      return boolean_term(!rows->empty());
    }
    case ExprKind::If: {
      auto c = truth(expr.operand(0), row, graph);
      if (!c) return std::nullopt;
      return value(expr.operand(*c ? 1 : 2), row, graph);
    }
    case ExprKind::Coalesce: {
      for (std::size_t i = 0; i < expr.size(); ++i)
        if (auto v = value(expr.operand(i), row, graph)) return v;
      return std::nullopt;
    }
    case ExprKind::FunctionCall: return call(expr, row, graph);
  }
  return std::nullopt;
}

// Arithmetic nests without a literal for each step: operands that are
// variables or constants read their ids' cached values.
std::optional<xsd::Value> Executor::number(const Expression& expr, const Row& row,
                                           const ActiveGraph& graph) {
  switch (expr.kind) {
    case ExprKind::Variable:
    case ExprKind::Constant: {
      TermId id = operand_id(expr, row);
      if (id == kUnbound) return std::nullopt;
      const TermValue& v = term_value(id);
      if (!v.value || !xsd::is_numeric(v.value->datatype())) return std::nullopt;
      return v.value;
    }
    case ExprKind::Add:
    case ExprKind::Subtract:
    case ExprKind::Multiply:
    case ExprKind::Divide: {
      DepthGuard guard(*this);
      if (expression_too_deep(guard, failure_)) return std::nullopt;
      auto x = number(expr.operand(0), row, graph);
      auto y = number(expr.operand(1), row, graph);
      if (!x || !y) return std::nullopt;
      auto r = expr.kind == ExprKind::Add        ? xsd::add(*x, *y)
               : expr.kind == ExprKind::Subtract ? xsd::subtract(*x, *y)
               : expr.kind == ExprKind::Multiply ? xsd::multiply(*x, *y)
                                                 : xsd::divide(*x, *y);
      if (!r.ok()) return std::nullopt;
      return std::move(*r);
    }
    case ExprKind::UnaryPlus:
    case ExprKind::UnaryMinus: {
      DepthGuard guard(*this);
      if (expression_too_deep(guard, failure_)) return std::nullopt;
      auto x = number(expr.operand(0), row, graph);
      if (!x) return std::nullopt;
      auto r = expr.kind == ExprKind::UnaryMinus ? xsd::negate(*x) : xsd::unary_plus(*x);
      if (!r.ok()) return std::nullopt;
      return std::move(*r);
    }
    default: {
      auto v = value(expr, row, graph);
      if (!v) return std::nullopt;
      return parse_numeric(*v);
    }
  }
}

std::optional<bool> Executor::in_ids(const Expression& expr, const Row& row) {
  TermId a = operand_id(expr.operand(0), row);
  if (a == kUnbound) return std::nullopt;
  bool error = false;
  for (std::size_t i = 1; i < expr.size(); ++i) {
    TermId b = operand_id(expr.operand(i), row);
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

std::optional<rdf::Term> Executor::call(const Expression& expr, const Row& row,
                                        const ActiveGraph& graph) {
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
    if (v) args[i] = std::move(*v);
  }
  if (expr.function == Function::Custom) {
    std::string_view iri = expr.term.value();
    if (const CustomFunction* fn = options_.find_function(iri)) return (*fn)(args);
    if (is_cast_datatype(iri)) return call_builtin(iri, args, functions_);
    return std::nullopt;
  }
  const std::string_view name = builtin_name(expr.function);
  if (options_.minting_key()) {
    if (args.empty()) {
      if (auto minted = minted_value(name, minting_seed(row))) return minted;
    } else if (name == "BNODE" && args.size() == 1 && is_simple_string(args[0])) {
      // The first use of a text in the solution mints; later uses reuse it.
      auto [it, inserted] = functions_.blank_nodes.try_emplace(std::string(args[0].value()));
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
  std::sort(bound.begin(), bound.end());
  std::string seed = *options_.minting_key();
  for (const auto& [name, id] : bound) {
    rdf::Term t = term(id);
    seed += '\0';
    seed += name;
    seed += '\0';
    seed += static_cast<char>('0' + static_cast<int>(t.kind()));
    if (t.is_blank() && options_.minting_blank_name()) seed += options_.minting_blank_name()(t);
    else seed += t.value();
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
