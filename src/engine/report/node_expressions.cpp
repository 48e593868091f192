/*
 * Evaluates a node expression for one focus by recursive descent, giving the terms it yields in
 * order. evaluate picks the form, and evaluate_list folds the members of intersections and unions,
 * calling back into evaluate one level deeper. No output is different from an empty list: it
 * passes up through the enclosing expressions, while state.error tells whether the run fails too.
 * Filter shapes are answered by shape_conforms on the same FocusState, so a suspension met there
 * also stops the evaluation here.
 */
#include "engine/report/node_expressions.h"

#include <algorithm>

#include "engine/checks/path_walker.h"
#include "parse/lower/node_expression_form.h"
#include "parse/lower/reading.h"
#include "parse/lower/sh_path.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::report {
namespace {

namespace lower = parse::lower;

using Output = std::optional<std::vector<rdf::Term>>;

Output evaluate(ReportContext& context, FocusState& state, const rdf::Term& expression,
                const rdf::Term& focus, std::size_t depth);

// Folds the members from left to right, so the first member sets the order of the output. Members
// yielding (a, b) and (b, c) give (b) as an intersection and (a, b, c) as a union. Duplicates
// within the first member's output are not removed.
Output evaluate_list(ReportContext& context, FocusState& state, const rdf::Term& head,
                     const rdf::Term& focus, bool intersection, std::size_t depth) {
  auto members = lower::read_rdf_list(*context.shapes_doc, head);
  if (members.empty()) return std::nullopt;
  Output running = evaluate(context, state, members.front(), focus, depth + 1);
  if (!running) return std::nullopt;
  for (std::size_t i = 1; i < members.size(); ++i) {
    // Later members are evaluated even when an intersection is already empty, because a member
    // without output must leave the whole expression without output.
    Output next = evaluate(context, state, members[i], focus, depth + 1);
    if (!next) return std::nullopt;
    auto in = [](const std::vector<rdf::Term>& list, const rdf::Term& term) {
      return std::find(list.begin(), list.end(), term) != list.end();
    };
    if (intersection) {
      std::erase_if(*running, [&](const rdf::Term& term) { return !in(*next, term); });
    } else {
      for (const rdf::Term& term : *next) {
        if (!in(*running, term)) running->push_back(term);
      }
    }
  }
  return running;
}

// A function call is a blank node whose property is a declared function.
std::optional<rdf::Term> called_function(const ReportContext& context, const rdf::Term& expression) {
  const auto& doc = *context.shapes_doc;
  for (const rdf::Triple& triple : doc.graph.with_subject(expression)) {
    // The type is looked up on the predicate, not on the expression: the function is the property
    // that links the blank node to its arguments.
    if (lower::has_rdf_type(doc, triple.predicate, sh_iri("SPARQLFunction")) ||
        lower::has_rdf_type(doc, triple.predicate, sh_iri("Function"))) {
      return triple.predicate;
    }
  }
  return std::nullopt;
}

Output evaluate(ReportContext& context, FocusState& state, const rdf::Term& expression,
                const rdf::Term& focus, std::size_t depth) {
  // After an error or a suspension the missing output says nothing about the expression itself;
  // state.stopped() tells this apart from an expression that is ignored.
  if (state.stopped()) return std::nullopt;
  // Depth 256 is still evaluated and 257 sets the error. This also ends an expression that
  // contains itself, since each round adds a level.
  if (depth > kMaxNodeExpressionDepth) {
    state.error = "node expression nested deeper than " + std::to_string(kMaxNodeExpressionDepth) +
                  " levels";
    return std::nullopt;
  }
  const auto& vocab = lower::vocabulary();
  // Must come before the constant test: sh:this is an IRI too and would otherwise be returned as
  // itself instead of the focus.
  if (expression == vocab.this_) return std::vector<rdf::Term>{focus};
  if (!expression.is_blank()) return std::vector<rdf::Term>{expression};
  const lower::NodeView view(*context.shapes_doc, expression);
  switch (lower::read_node_expression_form(*context.shapes_doc, expression).form) {
    case lower::NodeExpressionForm::Path: {
      auto lowered = lower::lower_sh_path(*context.shapes_doc, *view.first(vocab.path));
      // A path that cannot be lowered leaves the expression without output but sets no error here.
      if (!lowered.ok()) return std::nullopt;
      auto reached = checks::walk_path(context.frozen_dataset(), focus, *lowered);
      return std::vector<rdf::Term>(reached.begin(), reached.end());
    }
    case lower::NodeExpressionForm::Filter: {
      auto filter = view.first(vocab.filter_shape);
      auto nodes = view.first(vocab.nodes);
      // A filter shape without sh:nodes, or with a literal as its shape, has no output. The filter
      // value itself is dereferenced on the strength of the Filter form.
      if (filter->is_literal() || !nodes) return std::nullopt;
      Output input = evaluate(context, state, *nodes, focus, depth + 1);
      if (!input) return std::nullopt;
      std::vector<rdf::Term> kept;
      for (const rdf::Term& node : *input) {
        // Keeps the input's order and duplicates. If this call stops the state, the list stays
        // incomplete, so the output counts only while state.stopped() is false.
        if (shape_conforms(context, state, *filter, node)) kept.push_back(node);
      }
      return kept;
    }
    case lower::NodeExpressionForm::Intersection:
      return evaluate_list(context, state, *view.first(vocab.intersection), focus, true, depth);
    case lower::NodeExpressionForm::Union:
      return evaluate_list(context, state, *view.first(vocab.union_), focus, false, depth);
    case lower::NodeExpressionForm::Function:
      // Passing a function call silently would make every such constraint hold.
      if (auto function = called_function(context, expression)) {
        state.error = "node expression calls the function " + lower::node_text(*function) +
                      ", which sh:expression does not evaluate";
      }
      return std::nullopt;
    case lower::NodeExpressionForm::Unknown:
      break;
  }
  // Ignored as the lowering refuses it: neither road evaluates a form the
  // other does not.
  return std::nullopt;
}

}  // namespace

Output eval_node_expression(ReportContext& context, FocusState& state, const rdf::Term& expression,
                            const rdf::Term& focus) {
  // Depth starts at zero for each outer call and is counted apart from state.depth.
  return evaluate(context, state, expression, focus, 0);
}

}  // namespace vezuzo::report
