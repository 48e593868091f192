// The rules of a discovered shape: a SPARQL CONSTRUCT head or a triple head
// of node expressions, with condition shapes, order (any number, by its
// value; anything else is an error) and deactivation; one Rule per target
// selector of the shape.

#include <utility>

#include "parse/lower/lowering_steps.h"
#include "parse/lower/parameter_syntax.h"
#include "parse/lower/parameter_values.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::parse::lower {

namespace {

// A literal sh:construct decides the head at once, so sh:subject, sh:predicate and sh:object are
// read only when there is none. An empty result makes lower_rules drop the whole rule.
std::optional<algebra::RuleHead> lower_rule_head(LoweringContext& ctx, const rdf::Term& rule,
                                                 const NodeView& view) {
  const Vocabulary& v = vocabulary();
  auto construct = view.first(v.construct);
  if (construct && construct->is_literal()) {
    auto query = expect_sparql_form(ctx, rule, construct->value(), sparql::QueryForm::Construct);
    if (!query) return std::nullopt;
    return algebra::RuleHead::Sparql{algebra::SparqlConstruct{std::move(*query)}};
  }
  auto s = view.first(v.subject);
  auto p = view.first(v.predicate);
  auto o = view.first(v.object);
  // The count tells a node with no head at all (0, Unsupported) from a half-written triple head (1
  // or 2, Error): sh:subject and sh:predicate without sh:object give 2.
  int present = int(s.has_value()) + int(p.has_value()) + int(o.has_value());
  if (present == 0) {
    push_lowering_diagnostic(ctx, DiagnosticKind::Unsupported, "unrecognized sh:rule head", rule);
    return std::nullopt;
  }
  if (present < 3) {
    push_lowering_diagnostic(ctx, DiagnosticKind::Error,
                             "sh:TripleRule missing subject/predicate/object", rule);
    return std::nullopt;
  }
  auto subject = lower_node_expression(ctx, *s, rule);
  if (!subject) return std::nullopt;
  auto predicate = lower_node_expression(ctx, *p, rule);
  if (!predicate) return std::nullopt;
  auto object = lower_node_expression(ctx, *o, rule);
  if (!object) return std::nullopt;
  return algebra::RuleHead::Triple{std::move(*subject), std::move(*predicate), std::move(*object)};
}

}  // namespace

void lower_rules(LoweringContext& ctx, const rdf::Term& shape,
                 const std::vector<algebra::Selector>& selectors) {
  const Vocabulary& v = vocabulary();
  for (const rdf::Term& rule : object_list(ctx.document, shape, v.rule)) {
    // A literal cannot carry properties, so it is passed over without a diagnostic here.
    if (!as_node(rule)) continue;
    NodeView view(ctx.document, rule);
    // The head comes before the conditions, so a rule without a usable head lowers no condition
    // shapes.
    auto head = lower_rule_head(ctx, rule, view);
    if (!head) continue;
    std::vector<algebra::ShapeId> conditions;
    for (const rdf::Term& condition : view.all(v.condition)) {
      if (as_node(condition)) conditions.push_back(lower_shape(ctx, condition));
    }
    std::optional<xsd::Decimal> order;
    if (auto order_term = view.first(v.order)) {
      // An order that is not a number leaves the field empty, as if absent, and adds an Error; the
      // rule itself is still pushed.
      order = order_value(*order_term);
      if (!order) {
        push_lowering_diagnostic(ctx, DiagnosticKind::Error,
                                 "sh:order value " + parameter_value_text(*order_term) + " of rule " +
                                     node_text(rule) + " is not a number",
                                 shape);
      }
    }
    // A deactivated rule is lowered like the others and carries the flag along.
    bool deactivated = view.is_true(v.deactivated);
    // The head is copied, not moved, because each selector needs its own: 2 usable rules and 3
    // selectors push 6 entries, and no selectors push none.
    for (const algebra::Selector& selector : selectors) {
      ctx.rules.push_back(algebra::Rule{selector, conditions, *head, order, deactivated});
    }
  }
}

}  // namespace vezuzo::parse::lower
