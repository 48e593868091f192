// Node expressions (sh:this, constants, paths, filter shapes, intersections,
// unions, function calls) and the sh:expression step of a shape. Nesting is
// bounded by LoweringLimits::max_expression_depth.

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parse/lower/lowering_steps.h"
#include "parse/lower/node_expression_form.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::parse::lower {

namespace {

using algebra::NodeExpr;

void error(LoweringContext& ctx, std::string message, const rdf::Term& node) {
  push_lowering_diagnostic(ctx, DiagnosticKind::Error, std::move(message), node);
}

// Counts one level of nesting for as long as it lives. The destructor takes the level back on
// every way out, early returns included, so sibling expressions start from the same depth.
struct DepthGuard {
  explicit DepthGuard(std::size_t& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  std::size_t& depth_;
};

std::optional<NodeExpr> lower_blank_expression(LoweringContext& ctx, const rdf::Term& b,
                                               const rdf::Term& diagnostic_node) {
  const Vocabulary& v = vocabulary();
  // The form decides which property is read below. The cases dereference view.first for that
  // property without a check, so they rely on the form being reported only when the property is
  // present.
  NodeExpressionKeys keys = read_node_expression_form(ctx.document, b);
  NodeView view(ctx.document, b);
  switch (keys.form) {
    case NodeExpressionForm::Path: {
      auto path = lower_sh_path(ctx.document, *view.first(v.path), ctx.limits.max_path_depth);
      if (!path.ok()) {
        error(ctx, "invalid node-expression path: " + path.error().message, diagnostic_node);
        return std::nullopt;
      }
      return NodeExpr::make_path(std::move(path).value());
    }
    case NodeExpressionForm::Filter: {
      rdf::Term filter_shape = *view.first(v.filter_shape);
      if (filter_shape.is_literal()) {
        error(ctx, "sh:filterShape must reference a shape", diagnostic_node);
        return std::nullopt;
      }
      auto nodes = view.first(v.nodes);
      if (!nodes) {
        error(ctx, "filter expression missing sh:nodes", diagnostic_node);
        return std::nullopt;
      }
      // The input goes first, which fixes the order of diagnostics and ShapeIds. If it fails, the
      // filter shape is not lowered from here.
      auto input = lower_node_expression(ctx, *nodes, diagnostic_node);
      if (!input) return std::nullopt;
      algebra::ShapeId shape = lower_shape(ctx, filter_shape);
      return NodeExpr::make_filter(std::move(*input), shape);
    }
    case NodeExpressionForm::Intersection:
    case NodeExpressionForm::Union: {
      bool intersection = keys.form == NodeExpressionForm::Intersection;
      auto members = lower_node_expression_list(ctx, *view.first(intersection ? v.intersection : v.union_),
                                                diagnostic_node);
      if (!members) return std::nullopt;
      return intersection ? NodeExpr::make_intersection(std::move(*members))
                          : NodeExpr::make_union(std::move(*members));
    }
    case NodeExpressionForm::Function:
      // A call that could not be lowered leaves the switch and gets the Unsupported diagnostic
      // below, after anything its arguments reported. The other recognised forms return from their
      // own case and do not reach it.
      if (auto call = lower_function_expression(ctx, b, diagnostic_node)) return call;
      break;
    case NodeExpressionForm::Unknown:
      break;
  }
  push_lowering_diagnostic(ctx, DiagnosticKind::Unsupported, std::move(keys.problem), diagnostic_node);
  return std::nullopt;
}

// Every member lowered, even after a failure, so each reports its problems.
std::optional<std::vector<NodeExpr>> lower_all(LoweringContext& ctx,
                                               const std::vector<rdf::Term>& members,
                                               const rdf::Term& diagnostic_node) {
  std::vector<NodeExpr> out;
  bool failed = false;
  for (const rdf::Term& member : members) {
    auto expr = lower_node_expression(ctx, member, diagnostic_node);
    if (expr) {
      out.push_back(std::move(*expr));
    } else {
      failed = true;
    }
  }
  // One failure discards the whole list, since leaving a member out would change an intersection
  // or shift the arguments of a function. If the second of three fails, the third is still lowered
  // but the result is none.
  if (failed) return std::nullopt;
  return out;
}

}  // namespace

std::optional<NodeExpr> lower_node_expression(LoweringContext& ctx, const rdf::Term& term,
                                              const rdf::Term& diagnostic_node) {
  if (term.is_iri()) {
    if (term == vocabulary().this_) return NodeExpr::make_this();
    return NodeExpr::make_constant(term);
  }
  // Literals and IRIs are leaves and take no depth; only blank nodes can nest further.
  if (!term.is_blank()) return NodeExpr::make_constant(term);
  // Checked before the level is counted: with a limit of 256, the 256th nested blank node is
  // entered at depth 255 and accepted, and the 257th is an error. This also ends an expression
  // that refers back to itself, as visited nodes are not recorded.
  if (ctx.expression_depth >= ctx.limits.max_expression_depth) {
    error(ctx,
          "node expression nested deeper than " +
              std::to_string(ctx.limits.max_expression_depth) + " levels (max_expression_depth)",
          diagnostic_node);
    return std::nullopt;
  }
  // The guard needs a name, because an unnamed temporary would give the level back before the next
  // line runs.
  DepthGuard guard(ctx.expression_depth);
  return lower_blank_expression(ctx, term, diagnostic_node);
}

std::optional<std::vector<NodeExpr>> lower_node_expression_list(LoweringContext& ctx,
                                                                const rdf::Term& head,
                                                                const rdf::Term& diagnostic_node) {
  std::vector<rdf::Term> members = read_rdf_list(ctx.document, head);
  // Checked here and not in lower_all, which function arguments share: an empty argument list is
  // accepted there and makes a call without arguments.
  if (members.empty()) {
    error(ctx, "sh:intersection/sh:union expects a non-empty list", diagnostic_node);
    return std::nullopt;
  }
  return lower_all(ctx, members, diagnostic_node);
}

std::optional<NodeExpr> lower_function_expression(LoweringContext& ctx, const rdf::Term& blank,
                                                  const rdf::Term& diagnostic_node) {
  auto properties = non_vocabulary_properties(ctx.document, blank);
  // The single property outside the vocabulary names the function and its value heads the argument
  // list. With none or several the function is not determined, and none is returned without a
  // diagnostic of its own; lower_blank_expression adds one.
  if (properties.size() != 1) return std::nullopt;
  auto& [function, arguments] = properties.front();
  auto args = lower_all(ctx, read_rdf_list(ctx.document, arguments), diagnostic_node);
  if (!args) return std::nullopt;
  return NodeExpr::make_function(rdf::Term::iri(function), std::move(*args));
}

void lower_expression_constraints(LoweringContext& ctx, const rdf::Term& node,
                                  const NodeView& view, std::vector<algebra::ShapeId>& conjuncts) {
  // Values are independent: one that is unusable is skipped and the others still add their
  // conjuncts.
  for (const rdf::Term& value : view.all(vocabulary().expression)) {
    auto expr = lower_node_expression(ctx, value, node);
    if (!expr) continue;
    // Tested on the finished expression, so a call nested inside a union or filter input can be
    // found too, and problems within its arguments have already been reported.
    if (node_expr_has_function(*expr)) {
      push_lowering_diagnostic(ctx, DiagnosticKind::Unsupported,
                               "sh:expression with a function call is not yet evaluated", node);
      continue;
    }
    conjuncts.push_back(ctx.arena.push(algebra::Shape::Expression{std::move(*expr)}));
  }
}

}  // namespace vezuzo::parse::lower
