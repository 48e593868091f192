/*
 * Evaluates one plan expression against one row, either as a three-valued truth or as an interned
 * term id. The two entry points call each other: a logical or comparison kind asked for a term is
 * evaluated as a filter and turned into a boolean term. Operands of comparisons and string
 * functions are fetched as RDF terms, which avoids interning values that are only looked at.
 * Unbound slots and evaluation errors travel as an empty optional or Truth::Error inside a
 * successful Result, so the early-return macros pass on real failures only. EXISTS hands the row
 * to native_join, so filters and joins can nest in each other.
 */
#include "engine/shacl_sparql/native/native_filter.h"

#include <array>
#include <span>

#include "sparql/eval/functions/builtins.h"
#include "sparql/eval/functions/term_compare.h"

namespace vezuzo::shacl_sparql {

namespace {

using opt::sparql_native::NativeExpr;
using opt::sparql_native::NativeExprKind;

// An empty optional is an evaluation error. It is kept apart from False because NOT would turn
// False into True.
Truth from_bool(std::optional<bool> value) {
  if (!value) return Truth::Error;
  return *value ? Truth::True : Truth::False;
}

// A string function of the evaluator on looked-up operand terms.
std::optional<rdf::Term> call_string(NativeExecContext& context, std::string_view name,
                                     std::span<const rdf::Term> args) {
  // Not read after the call: the names passed in are just the literals STR and STRSTARTS from
  // string_call.
  bool known = false;
  return sparql::call_string_function(name, args, context.function_context(), known);
}

// Declared ahead because string_call fetches its operands here, and an operand that is itself STR
// leads back to string_call.
base::Result<std::optional<rdf::Term>> operand_term(NativeExecContext& context,
                                                    const NativeExpr& expr,
                                                    const NativeRow& row);

// The evaluator's value of STR or STRSTARTS as an RDF term.
base::Result<std::optional<rdf::Term>> string_call(NativeExecContext& context,
                                                   const NativeExpr& expr,
                                                   const NativeRow& row) {
  std::array<rdf::Term, 2> args;
  const std::size_t n = expr.kind == NativeExprKind::Str ? 1 : 2;
  for (std::size_t i = 0; i < n; ++i) {
    VZ_ASSIGN_OR_RETURN(std::optional<rdf::Term> term,
                        operand_term(context, expr.operands[i], row));
    // One missing operand ends the call without a term, which eval_native_filter turns into
    // Truth::Error.
    if (!term) return std::optional<rdf::Term>();
    args[i] = std::move(*term);
  }
  // The span covers n terms, so STR does not pass on the default-made second array entry.
  return call_string(context, expr.kind == NativeExprKind::Str ? "STR" : "STRSTARTS",
                     std::span<const rdf::Term>(args.data(), n));
}

// An operand's value as a term, without interning constants or STR results.
base::Result<std::optional<rdf::Term>> operand_term(NativeExecContext& context,
                                                    const NativeExpr& expr,
                                                    const NativeRow& row) {
  using Value = std::optional<rdf::Term>;
  switch (expr.kind) {
    case NativeExprKind::Constant: return Value(expr.term);
    case NativeExprKind::Variable: {
      std::optional<TermId> id = slot_value(row.slot_values, expr.slot);
      if (!id) return Value();
      return Value(context.dataset.term_of(*id));
    }
    case NativeExprKind::Str: return string_call(context, expr, row);
    // The remaining kinds yield a truth value. Their boolean term is interned by eval_native_term
    // and read back by id, so this is the one branch here that can add to the dictionary.
    default: {
      VZ_ASSIGN_OR_RETURN(std::optional<TermId> id, eval_native_term(context, expr, row));
      if (!id) return Value();
      return Value(context.dataset.term_of(*id));
    }
  }
}

// STRSTARTS(STR(x), "simple"): the common prefix test on the texts, without
// making terms; the same answers as the evaluator's STR and STRSTARTS.
std::optional<base::Result<Truth>> str_prefix_test(NativeExecContext& context,
                                                   const NativeExpr& expr,
                                                   const NativeRow& row) {
  const NativeExpr& text = expr.operands[0];
  const NativeExpr& prefix = expr.operands[1];
  // Any other shape goes back to the caller for the general path. The kind of text is tested first
  // because its own operand is read later in the same condition.
  if (text.kind != NativeExprKind::Str || prefix.kind != NativeExprKind::Constant ||
      !sparql::is_simple_string(prefix.term) || text.operands[0].kind != NativeExprKind::Variable)
    return std::nullopt;
  std::optional<TermId> id = slot_value(row.slot_values, text.operands[0].slot);
  // An engaged result, not nullopt: the answer is settled as an error, so the caller must not go
  // on to the general path.
  if (!id) return base::Result<Truth>(Truth::Error);
  const rdf::Term& term = context.dataset.term_of(*id);
  // STR is defined for IRIs and literals only, so a blank node is an error and not a failed prefix
  // test.
  if (term.is_blank()) return base::Result<Truth>(Truth::Error);
  return base::Result<Truth>(term.value().starts_with(prefix.term.value()) ? Truth::True
                                                                           : Truth::False);
}

base::Result<Truth> equal(NativeExecContext& context, const NativeExpr& expr,
                          const NativeRow& row) {
  VZ_ASSIGN_OR_RETURN(std::optional<rdf::Term> x, operand_term(context, expr.operands[0], row));
  VZ_ASSIGN_OR_RETURN(std::optional<rdf::Term> y, operand_term(context, expr.operands[1], row));
  // Applies to sameTerm as well: comparing with an unbound variable is an error, not False.
  if (!x || !y) return Truth::Error;
  // sameTerm leaves before values are compared, so the integer 1 and the decimal 1.0 are different
  // terms here, while "=" goes on to values_equal.
  if (expr.kind == NativeExprKind::SameTerm) return from_bool(*x == *y);
  // Terms decide unless both are literals (NaN, 1 = 1.0).
  if (!x->is_literal() || !y->is_literal()) return from_bool(*x == *y);
  return from_bool(sparql::values_equal(*x, *y));
}

}  // namespace

Truth effective_boolean_value(const rdf::Term& term) {
  // The sparql:: qualifier is needed: without it the call would find this function again and
  // recurse without end.
  return from_bool(sparql::effective_boolean_value(term));
}

base::Result<Truth> eval_native_filter(NativeExecContext& context, const NativeExpr& expr,
                                       const NativeRow& row) {
  switch (expr.kind) {
    case NativeExprKind::Constant: return effective_boolean_value(expr.term);
    case NativeExprKind::Variable: {
      std::optional<TermId> id = slot_value(row.slot_values, expr.slot);
      if (!id) return Truth::Error;
      return effective_boolean_value(context.dataset.term_of(*id));
    }
    case NativeExprKind::Bound:
      // The one test that reads an unbound slot as False instead of an error.
      return slot_value(row.slot_values, expr.slot) ? Truth::True : Truth::False;
    case NativeExprKind::Not: {
      VZ_ASSIGN_OR_RETURN(Truth a, eval_native_filter(context, expr.operands[0], row));
      if (a == Truth::Error) return Truth::Error;
      return a == Truth::True ? Truth::False : Truth::True;
    }
    case NativeExprKind::And:
    case NativeExprKind::Or: {
      // The deciding value wins over an error on either side.
      const Truth decides = expr.kind == NativeExprKind::Or ? Truth::True : Truth::False;
      VZ_ASSIGN_OR_RETURN(Truth a, eval_native_filter(context, expr.operands[0], row));
      // A deciding left side skips the right operand, so an EXISTS there is not run and cannot hit
      // the row limit.
      if (a == decides) return decides;
      VZ_ASSIGN_OR_RETURN(Truth b, eval_native_filter(context, expr.operands[1], row));
      if (b == decides) return decides;
      // Neither side decided, so an error on either one leaves the result open: false || error is
      // an error, while error || true already returned True above.
      if (a == Truth::Error || b == Truth::Error) return Truth::Error;
      return b;
    }
    case NativeExprKind::SameTerm:
    case NativeExprKind::Equal: return equal(context, expr, row);
    case NativeExprKind::Str:
    case NativeExprKind::StrStarts: {
      if (expr.kind == NativeExprKind::StrStarts)
        if (auto fast = str_prefix_test(context, expr, row)) return std::move(*fast);
      VZ_ASSIGN_OR_RETURN(std::optional<rdf::Term> value, string_call(context, expr, row));
      if (!value) return Truth::Error;
      return effective_boolean_value(*value);
    }
    case NativeExprKind::Exists: {
      // The sub-plan is seeded with a copy of this row, so the outer bindings are already fixed
      // inside it. All its rows are built before the emptiness test, and exceeding the row limit
      // there fails the whole filter instead of giving Truth::Error.
      VZ_ASSIGN_OR_RETURN(Rows rows, native_join(context, expr.node, Rows{row}));
      return rows.empty() ? Truth::False : Truth::True;
    }
  }
  return Truth::Error;
}

base::Result<std::optional<TermId>> eval_native_term(NativeExecContext& context,
                                                     const NativeExpr& expr,
                                                     const NativeRow& row) {
  using Value = std::optional<TermId>;
  switch (expr.kind) {
    case NativeExprKind::Variable: return slot_value(row.slot_values, expr.slot);
    // Unlike operand_term, this must intern the constant, because rows can hold nothing but ids.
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
      VZ_ASSIGN_OR_RETURN(Truth truth, eval_native_filter(context, expr, row));
      // An error gives no value, and extend_rows then leaves the slot as it was.
      if (truth == Truth::Error) return Value();
      VZ_ASSIGN_OR_RETURN(TermId id, context.dataset.dictionary().intern_term(
                                         sparql::boolean_term(truth == Truth::True)));
      return Value(id);
    }
  }
}

}  // namespace vezuzo::shacl_sparql
