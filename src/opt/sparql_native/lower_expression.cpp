// FILTER and BIND expressions. Only the forms the native executor evaluates
// are lowered; operands are lowered left to right, each completely first.

#include "opt/sparql_native/lowering_state.h"

namespace vezuzo::opt::sparql_native::detail {

namespace {

namespace sq = vezuzo::sparql;

rdf::Term true_literal() {
  return rdf::Term::typed_literal("true", "http://www.w3.org/2001/XMLSchema#boolean");
}

// Only the node index of the sub-plan is kept. Its own_certain and needs are dropped, because a
// test on the row binds nothing in that row.
base::Result<NativeExpr> lower_exists(PlanBuilder& b, const sq::GraphPattern& pattern,
                                      NodeIndex row_node, const Context& ctx) {
  // The sub-plan starts from the row under test, with all its bindings.
  const SlotSet seed_possible = b.possible(row_node, ctx);
  // Both sets are locals that the sub-context refers to by pointer, so they have to stay alive
  // until the nested lowering returns.
  const SlotSet seed_certain = b.scope(row_node).certain;
  NodeScope seed_scope;
  seed_scope.certain = seed_certain;
  seed_scope.in_graph = b.scope(row_node).in_graph;
  // The seed's added set stays empty. Slots of the outer row therefore do not count as bound by an
  // earlier pattern, and a FILTER inside EXISTS may read them without failing reads_inside_group.
  const NodeIndex seed = b.push(Seed{}, std::move(seed_scope));
  Context sub = ctx;
  sub.seed_possible = &seed_possible;
  sub.seed_certain = &seed_certain;
  // With at_root off, a Project or Distinct directly under EXISTS is refused as a sub-select.
  sub.at_root = false;
  VZ_ASSIGN_OR_RETURN(Lowered lowered, lower_graph_pattern(b, pattern, seed, sub));
  return NativeExpr::exists(lowered.node);
}

}  // namespace

// Recurses over the expression with a private copy of the context, so depth counts nesting and not
// the number of siblings. Callers in lower_pattern.cpp put begin_record and end_record around this
// call to learn which slots the expression reads.
base::Result<NativeExpr> lower_filter_expression(PlanBuilder& b, const sq::Expression& e,
                                                 NodeIndex row_node, const Context& outer) {
  Context ctx = outer;
  ++ctx.depth;
  VZ_TRY(b.check_depth(ctx));
  auto operand = [&](std::size_t i) { return lower_filter_expression(b, e.operand(i), row_node, ctx); };
  auto binary = [&](NativeExprKind kind) -> base::Result<NativeExpr> {
    // An error on the left returns before the right operand is touched, so the leftmost refusal is
    // the one reported.
    VZ_ASSIGN_OR_RETURN(NativeExpr left, operand(0));
    VZ_ASSIGN_OR_RETURN(NativeExpr right, operand(1));
    return NativeExpr::binary(kind, std::move(left), std::move(right));
  };
  auto unary = [&](NativeExprKind kind) -> base::Result<NativeExpr> {
    VZ_ASSIGN_OR_RETURN(NativeExpr inner, operand(0));
    return NativeExpr::unary(kind, std::move(inner));
  };
  switch (e.kind) {
    case sq::ExprKind::Constant: return NativeExpr::constant(e.term);
    case sq::ExprKind::Variable:
      // A pre-bound variable becomes a constant here and asks for no slot, which keeps it out of
      // the scope checks on slots.
      if (const rdf::Term* value = b.prebound(e.variable.name)) return NativeExpr::constant(*value);
      return NativeExpr::variable(b.slot(e.variable.name));
    case sq::ExprKind::Or: return binary(NativeExprKind::Or);
    case sq::ExprKind::And: return binary(NativeExprKind::And);
    // SPARQL "=", value equality included; the executor must not narrow it.
    case sq::ExprKind::Equal: return binary(NativeExprKind::Equal);
    case sq::ExprKind::SameTerm: return binary(NativeExprKind::SameTerm);
    case sq::ExprKind::Greater:
    case sq::ExprKind::GreaterOrEqual:
    case sq::ExprKind::Less:
    case sq::ExprKind::LessOrEqual: return refuse(reason::kOrderedComparison);
    case sq::ExprKind::Add:
    case sq::ExprKind::Subtract:
    case sq::ExprKind::Multiply:
    case sq::ExprKind::Divide:
    case sq::ExprKind::UnaryPlus:
    case sq::ExprKind::UnaryMinus: return refuse(reason::kArithmetic);
    case sq::ExprKind::Not: return unary(NativeExprKind::Not);
    case sq::ExprKind::In: return refuse(reason::kIn);
    case sq::ExprKind::Exists: return lower_exists(b, *e.pattern, row_node, ctx);
    case sq::ExprKind::Bound:
      // A pre-bound variable has a value in every row, so BOUND folds to the literal true.
      if (b.prebound(e.variable.name)) return NativeExpr::constant(true_literal());
      return NativeExpr::bound(b.slot(e.variable.name));
    case sq::ExprKind::If: return refuse(reason::kIf);
    case sq::ExprKind::Coalesce: return refuse(reason::kCoalesce);
    case sq::ExprKind::FunctionCall:
      // The argument count is part of the match; a call with another count drops through to the
      // refusal below.
      if (e.function == sq::Function::Str && e.size() == 1) return unary(NativeExprKind::Str);
      if (e.function == sq::Function::StrStarts && e.size() == 2)
        return binary(NativeExprKind::StrStarts);
      return refuse(reason::kFunctionCall);
  }
  // Reached only by a kind that the switch does not list.
  return refuse(reason::kFunctionCall);
}

}  // namespace vezuzo::opt::sparql_native::detail
