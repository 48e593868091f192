/*
 * Turns the sh:sparql constraints of a shape into queries, runs them at focus nodes and makes a
 * result of each returned row. Compiling a constraint node is a step of its own, used both by the
 * check at a single focus node and by the prefetch that takes a shape's focus nodes together. The
 * prefetch is optional and keeps quiet about constraints it can't compile, while the check stores
 * the first error in the shared focus state and stops.
 */
#include "engine/report/sparql_constraints.h"

#include <string>
#include <utility>

#include "engine/shacl_sparql/compiled_constraint.h"
#include "engine/shacl_sparql/prefetch.h"
#include "parse/lower/reading.h"
#include "parse/lower/shacl_vocabulary.h"
#include "parse/sparql_query/prebound_variables.h"
#include "parse/sparql_query/prepared_query.h"

namespace vezuzo::report {
namespace {

namespace lower = parse::lower;
using algebra::SparqlQueryKind;

std::string constraint_failed(const rdf::Term& node, const rdf::Term& focus, std::string_view why) {
  return "SPARQL constraint " + lower::node_text(node) + " failed at focus node " +
         focus.to_ntriples() + ": " + std::string(why);
}

// The row's own bindings plus the focus, for message templates.
std::vector<std::pair<std::string, rdf::Term>> row_bindings(const shacl_sparql::ConstraintRow& row) {
  return {row.bindings.begin(), row.bindings.end()};
}

}  // namespace

// Has three outcomes: an error for a query that is invalid, an empty optional for a node with
// nothing to check (a literal, a deactivated node, or one without a literal query), and otherwise
// the constraint. Callers must test for both the error and the empty optional before using it.
base::Result<std::optional<algebra::SparqlConstraint>> compile_shape_sparql(
    const ReportContext& context, const rdf::Term& shape, const rdf::Term& sparql_node,
    const std::optional<algebra::Path>& path) {
  const auto& vocab = lower::vocabulary();
  const auto& doc = *context.shapes_doc;
  if (sparql_node.is_literal()) return std::optional<algebra::SparqlConstraint>();
  const lower::NodeView view(doc, sparql_node);
  if (view.is_true(vocab.deactivated)) return std::optional<algebra::SparqlConstraint>();
  auto select = view.first(vocab.select);
  auto ask = view.first(vocab.ask);
  algebra::SparqlConstraint constraint;
  std::string_view text;
  // sh:select wins when both queries are present; sh:ask is read only if there is no literal
  // sh:select.
  if (select && select->is_literal()) {
    constraint.kind = SparqlQueryKind::Select;
    text = select->value();
  } else if (ask && ask->is_literal()) {
    constraint.kind = SparqlQueryKind::Ask;
    text = ask->value();
  } else {
    return std::optional<algebra::SparqlConstraint>();
  }
  auto invalid = [&](std::string_view why) {
    return base::fail("SPARQL constraint " + lower::node_text(sparql_node) + " is invalid: " +
                      std::string(why));
  };
  // The text is only a view into the select or ask term above, so those must stay alive up to this
  // call.
  auto prepared = parse::sparql_query::collect_sparql_prefixes(doc, sparql_node, text);
  if (!prepared.ok()) return invalid(prepared.error().message);
  const auto expected =
      constraint.kind == SparqlQueryKind::Select ? sparql::QueryForm::Select : sparql::QueryForm::Ask;
  // The parsed form must match the predicate that held the query, because the kind later decides
  // how a row without a value is reported. An ASK query under sh:select is refused here, before
  // anything runs.
  if (prepared->query.form != expected) {
    return invalid(constraint.kind == SparqlQueryKind::Select ? "sh:select does not hold a SELECT query"
                                                              : "sh:ask does not hold an ASK query");
  }
  static const std::vector<std::string> kPrebound = {"this", "shapesGraph", "currentShape"};
  base::Status check = parse::sparql_query::check_prebound_variables(prepared->query, kPrebound);
  if (!check.ok()) return invalid(check.error().message);
  // The text is moved out only after the checks, which still read the prepared query.
  constraint.query = std::move(prepared->text);
  constraint.path = path;
  constraint.shape = shape;
  return std::optional<algebra::SparqlConstraint>(std::move(constraint));
}

// Appends to results and reports failure only through state.error, which the caller must test
// after the call. Results added before a failure stay in the vector; validate_report drops them by
// failing the whole run.
void check_sparql_constraints(ReportContext& context, FocusState& state, const rdf::Term& shape,
                              const rdf::Term& focus, const ShapePath& path,
                              std::vector<ReportResult>& results,
                              const std::vector<rdf::Term>& inherited_messages) {
  if (!context.uses_sparql) return;
  const auto& vocab = lower::vocabulary();
  const auto& doc = *context.shapes_doc;
  const std::vector<rdf::Term> nodes = lower::object_list(doc, shape, vocab.sparql);
  if (nodes.empty()) return;
  const std::string severity = shape_severity(context, shape);
  for (const rdf::Term& node : nodes) {
    auto compiled = compile_shape_sparql(context, shape, node, path.path);
    if (!compiled.ok()) {
      state.error = compiled.error().message;
      return;
    }
    if (!compiled->has_value()) continue;
    const algebra::SparqlConstraint& constraint = **compiled;
    std::vector<rdf::Term> messages = lower::object_list(doc, node, vocab.message);
    // The constraint's own sh:message texts come first; the shape's messages, or those inherited
    // from outside, are used only when it has none.
    if (messages.empty()) messages = shape_messages(context, shape, inherited_messages);

    // A query that cannot run, or a solution with ?failure true, is a failure
    // of the validation: reporting it as one more result would let the caller
    // mistake it for an answer about the data.
    auto rows = shacl_sparql::eval_sparql_constraint(context.sparql, constraint, focus);
    if (!rows.ok()) {
      state.error = constraint_failed(node, focus, rows.error().message);
      return;
    }
    // No rows means that the focus node satisfies the constraint.
    if (rows->empty()) continue;
    std::optional<shacl_sparql::SparqlDiagnostic> diagnostic;
    // The diagnostic is an extra: if it can't be built, the results are still reported without it.
    // It is built once from all the rows.
    if (auto built = shacl_sparql::build_sparql_diagnostic(context.sparql, constraint, focus, *rows);
        built.ok()) {
      diagnostic = std::move(built).value();
    }
    for (const shacl_sparql::ConstraintRow& row : *rows) {
      ReportResult result;
      result.focus = focus;
      result.source_shape = shape;
      // A SELECT row without a value reports the focus node as the value, while an ASK constraint
      // without one leaves the value empty.
      if (row.value) {
        result.value = row.value;
      } else if (constraint.kind == SparqlQueryKind::Select) {
        result.value = focus;
      }
      // A path bound by the row takes precedence over the shape's own path, which may itself be
      // absent.
      result.result_path = row.path ? row.path : path.node;
      result.component = sh_iri("SPARQLConstraintComponent");
      result.severity = severity;
      // The solution's own ?message comes before the constraint's texts.
      if (row.message) {
        result.messages = {*row.message};
      } else {
        fill_result_messages(result, messages, focus, row_bindings(row));
      }
      // Copied rather than moved, because the next row needs the same diagnostic.
      result.sparql_diagnostic = diagnostic;
      result.source_constraint = node;
      results.push_back(std::move(result));
    }
  }
}

// Hands the whole list of focus nodes to the SPARQL side ahead of the single checks. With fewer
// than two nodes there is nothing to gain from grouping, so it returns at once.
void prefetch_shape_sparql(ReportContext& context, FocusState& state, const rdf::Term& shape,
                           const std::vector<rdf::Term>& focus_nodes) {
  if (focus_nodes.size() < 2 || !context.uses_sparql) return;
  const auto& vocab = lower::vocabulary();
  const std::vector<rdf::Term> nodes = lower::object_list(*context.shapes_doc, shape, vocab.sparql);
  if (nodes.empty()) return;
  const ShapePath& path = shape_path(context, state, shape);
  // An unreadable path is left in the state for the caller, which tests it right after this call.
  if (state.error) return;
  for (const rdf::Term& node : nodes) {
    auto compiled = compile_shape_sparql(context, shape, node, path.path);
    // Compile errors are passed over here without loss, since check_sparql_constraints compiles
    // the same node again and reports them with the focus node at hand.
    if (!compiled.ok() || !compiled->has_value()) continue;
    (void)shacl_sparql::prefetch_sparql_constraint(context.sparql, **compiled, focus_nodes);
  }
}

}  // namespace vezuzo::report
