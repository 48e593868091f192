/*
 * Evaluates a filter expression against one row in three-valued logic, where Truth::Error is an
 * ordinary outcome, for an unbound variable say. eval_native_filter gives a truth value and
 * eval_native_term a dictionary id; they call each other, because a comparison needs the ids of
 * its operands and a logical operator can itself be an operand. Failures of the engine travel
 * apart from this, as the error side of base::Result. Row and expression are only read, but
 * evaluating terms can add entries to the dataset's dictionary.
 */
#include "engine/native_exec/native_filter.h"

#include <array>
#include <span>

#include "sparql/eval/builtins.h"
#include "sparql/eval/term_compare.h"

namespace vezuzo::native_exec {

namespace {

using opt::sparql_native::NativeExpr;
using opt::sparql_native::NativeExprKind;

Truth from_bool(std::optional<bool> value) {
  if (!value) return Truth::Error;
  return *value ? Truth::True : Truth::False;
}

// A string function of the evaluator on looked-up operand terms.
std::optional<rdf::Term> call_string(NativeExecContext& context, std::string_view name,
                                     std::span<const rdf::Term> args) {
  bool known = false;
  return sparql::call_string_function(name, args, context.function_context(), known);
}

// The evaluator's value of STR or STRSTARTS as an RDF term.
base::Result<std::optional<rdf::Term>> string_call(NativeExecContext& context,
                                                   const NativeExpr& expr,
                                                   const NativeRow& row) {
  // Only the first n slots are filled and passed on: one operand for STR, two for STRSTARTS.
  std::array<rdf::Term, 2> args;
  const std::size_t n = expr.kind == NativeExprKind::Str ? 1 : 2;
  for (std::size_t i = 0; i < n; ++i) {
    VZ_ASSIGN_OR_RETURN(std::optional<TermId> id,
                        eval_native_term(context, expr.operands[i], row));
    // An operand without a value ends the call with no value, which the callers turn into
    // Truth::Error or an empty id.
    if (!id) return std::optional<rdf::Term>();
    args[i] = context.dataset.term_of(*id);
  }
  return call_string(context, expr.kind == NativeExprKind::Str ? "STR" : "STRSTARTS",
                     std::span<const rdf::Term>(args.data(), n));
}

base::Result<Truth> equal(NativeExecContext& context, const NativeExpr& expr,
                          const NativeRow& row) {
  VZ_ASSIGN_OR_RETURN(std::optional<TermId> a, eval_native_term(context, expr.operands[0], row));
  VZ_ASSIGN_OR_RETURN(std::optional<TermId> b, eval_native_term(context, expr.operands[1], row));
  if (!a || !b) return Truth::Error;
  // Terms are looked up only after both operands are evaluated, since evaluating an operand can
  // intern new terms into the same dictionary.
  const rdf::Term& x = context.dataset.term_of(*a);
  const rdf::Term& y = context.dataset.term_of(*b);
  if (expr.kind == NativeExprKind::SameTerm) return from_bool(*a == *b);
  // One id per term: ids decide unless both are literals (NaN, 1 = 1.0).
  if (!x.is_literal() || !y.is_literal()) return from_bool(*a == *b);
  // Two literals compare by value, so 1 and 1.0 are equal under different ids, while NaN differs
  // from itself under one id.
  return from_bool(sparql::values_equal(x, y));
}

}  // namespace

Truth effective_boolean_value(const rdf::Term& term) {
  return from_bool(sparql::effective_boolean_value(term));
}

base::Result<Truth> eval_native_filter(NativeExecContext& context, const NativeExpr& expr,
                                       const NativeRow& row) {
  switch (expr.kind) {
    case NativeExprKind::Constant: return effective_boolean_value(expr.term);
    case NativeExprKind::Variable: {
      std::optional<TermId> id = slot_value(row.slot_values, expr.slot);
      // An unbound variable is an error here, whereas Bound turns the same missing slot into
      // False.
      if (!id) return Truth::Error;
      return effective_boolean_value(context.dataset.term_of(*id));
    }
    case NativeExprKind::Bound:
      return slot_value(row.slot_values, expr.slot) ? Truth::True : Truth::False;
    case NativeExprKind::Not: {
      VZ_ASSIGN_OR_RETURN(Truth a, eval_native_filter(context, expr.operands[0], row));
      // Negation keeps an error; only True and False swap.
      if (a == Truth::Error) return Truth::Error;
      return a == Truth::True ? Truth::False : Truth::True;
    }
    case NativeExprKind::And:
    case NativeExprKind::Or: {
      // The deciding value wins over an error on either side.
      const Truth decides = expr.kind == NativeExprKind::Or ? Truth::True : Truth::False;
      VZ_ASSIGN_OR_RETURN(Truth a, eval_native_filter(context, expr.operands[0], row));
      // The right side is skipped once the left decides. An undecided left, even an error, still
      // needs the right: error || true is True, error && false is False, but error || false stays
      // an error.
      if (a == decides) return decides;
      VZ_ASSIGN_OR_RETURN(Truth b, eval_native_filter(context, expr.operands[1], row));
      if (b == decides) return decides;
      if (a == Truth::Error || b == Truth::Error) return Truth::Error;
      // Neither side decided or failed, so both hold the same other value: False for Or, True for
      // And.
      return b;
    }
    case NativeExprKind::SameTerm:
    case NativeExprKind::Equal: return equal(context, expr, row);
    case NativeExprKind::Str:
    case NativeExprKind::StrStarts: {
      VZ_ASSIGN_OR_RETURN(std::optional<rdf::Term> value, string_call(context, expr, row));
      if (!value) return Truth::Error;
      return effective_boolean_value(*value);
    }
    case NativeExprKind::Exists: {
      // The current row is the only input of the join, so its bindings restrict the pattern; one
      // resulting row is enough for True.
      Rows probe{row};
      VZ_ASSIGN_OR_RETURN(Rows rows, native_join(context, expr.node, probe));
      return rows.empty() ? Truth::False : Truth::True;
    }
  }
  return Truth::Error;
}

// An empty optional means that the expression has no value for this row. Computed and constant
// terms are interned so that their ids can be compared with those bound in the row.
base::Result<std::optional<TermId>> eval_native_term(NativeExecContext& context,
                                                     const NativeExpr& expr,
                                                     const NativeRow& row) {
  using Value = std::optional<TermId>;
  switch (expr.kind) {
    case NativeExprKind::Variable: return slot_value(row.slot_values, expr.slot);
    case NativeExprKind::Constant: {
      VZ_ASSIGN_OR_RETURN(TermId id, context.dataset.dictionary().intern_term(expr.term));
      return Value(id);
    }
    case NativeExprKind::Str: {
      VZ_ASSIGN_OR_RETURN(std::optional<rdf::Term> value, string_call(context, expr, row));
      if (!value) return Value();
      VZ_ASSIGN_OR_RETURN(TermId id, context.dataset.dictionary().intern_term(*value));
      return Value(id);
    }
    default: {
      // Kinds that give a truth value, StrStarts and Equal among them, are evaluated as filters
      // and their result becomes an interned boolean term.
      VZ_ASSIGN_OR_RETURN(Truth truth, eval_native_filter(context, expr, row));
      if (truth == Truth::Error) return Value();
      VZ_ASSIGN_OR_RETURN(TermId id, context.dataset.dictionary().intern_term(
                                         sparql::boolean_term(truth == Truth::True)));
      return Value(id);
    }
  }
}

}  // namespace vezuzo::native_exec
