// SHACL-SPARQL texts of a shapes graph: sh:sparql constraints of a shape,
// the queries of SPARQL targets and rules (expect_sparql_form) and the
// validators of custom components. Texts are prepared (prefixes collected,
// parsed, written back in full) and checked; nothing is run.

#include <utility>

#include "parse/lower/lowering_steps.h"
#include "parse/lower/shacl_vocabulary.h"
#include "parse/sparql_query/prebound_variables.h"
#include "parse/sparql_query/prepared_query.h"

namespace vezuzo::parse::lower {

namespace {

using algebra::SparqlQueryKind;

void error(LoweringContext& ctx, std::string message, const rdf::Term& node) {
  push_lowering_diagnostic(ctx, DiagnosticKind::Error, std::move(message), node);
}

// Prepares the text in the context of node and checks its query form. Either failure is recorded
// on node before nothing is returned, so callers just return and must not report it a second time.
// The parsed query comes back beside the text because prepare_constraint_query still has to
// inspect it.
std::optional<sparql_query::PreparedQuery> prepare_with_form(LoweringContext& ctx,
                                                             const rdf::Term& node,
                                                             std::string_view text,
                                                             sparql::QueryForm expected) {
  auto prepared = sparql_query::collect_sparql_prefixes(ctx.document, node, text);
  if (!prepared.ok()) {
    error(ctx, prepared.error().message, node);
    return std::nullopt;
  }
  // The form is known only after parsing: an ASK text where a SELECT is due parses well and stops
  // here with "expected SPARQL SELECT, found ASK".
  if (prepared->query.form != expected) {
    error(ctx,
          "expected SPARQL " + std::string(query_form_name(expected)) + ", found " +
              std::string(query_form_name(prepared->query.form)),
          node);
    return std::nullopt;
  }
  return std::move(prepared).value();
}

}  // namespace

std::string_view query_form_name(sparql::QueryForm form) {
  switch (form) {
    case sparql::QueryForm::Select: return "SELECT";
    case sparql::QueryForm::Construct: return "CONSTRUCT";
    case sparql::QueryForm::Ask: return "ASK";
    case sparql::QueryForm::Describe: return "DESCRIBE";
  }
  // Reached only by a value that no case names; without it control would run off the end of the
  // function.
  return "SELECT";
}

// Checks the form but no pre-bound variables, and hands back the prepared text rather than the one
// passed in.
std::optional<std::string> expect_sparql_form(LoweringContext& ctx, const rdf::Term& node,
                                              std::string_view text, sparql::QueryForm expected) {
  auto prepared = prepare_with_form(ctx, node, text, expected);
  if (!prepared) return std::nullopt;
  return std::move(prepared->text);
}

// Adds the pre-bound variable check to the form check. A text gets at most one diagnostic here,
// since the first failing step returns.
std::optional<std::string> prepare_constraint_query(LoweringContext& ctx, const rdf::Term& node,
                                                    std::string_view text, SparqlQueryKind kind,
                                                    const std::vector<std::string>& names) {
  auto expected = kind == SparqlQueryKind::Select ? sparql::QueryForm::Select
                                                  : sparql::QueryForm::Ask;
  auto prepared = prepare_with_form(ctx, node, text, expected);
  if (!prepared) return std::nullopt;
  // Works on the parsed query, so it has to follow the preparation.
  base::Status check = sparql_query::check_prebound_variables(prepared->query, names);
  if (!check.ok()) {
    error(ctx, check.error().message, node);
    return std::nullopt;
  }
  return std::move(prepared->text);
}

// Each usable constraint becomes a shape of its own in the arena, and its id is appended to
// conjuncts, whose earlier entries stay. A constraint that fails is reported and skipped, so the
// remaining ones are still lowered.
void lower_sparql_constraints(LoweringContext& ctx, const rdf::Term& node, const NodeView& view,
                              const std::optional<algebra::Path>& path,
                              std::vector<algebra::ShapeId>& conjuncts) {
  const Vocabulary& v = vocabulary();
  static const std::vector<std::string> kNames = {"this", "shapesGraph", "currentShape"};
  for (const rdf::Term& constraint : view.all(v.sparql)) {
    // A literal has no properties to read, so the error is placed on the shape that refers to it.
    if (constraint.is_literal()) {
      error(ctx, "sh:sparql must reference a resource", node);
      continue;
    }
    NodeView c(ctx.document, constraint);
    // As the W3C road has it: a deactivated constraint asks nothing.
    if (c.is_true(v.deactivated)) continue;
    auto select = c.first(v.select);
    auto ask = c.first(v.ask);
    SparqlQueryKind kind;
    std::string_view text;
    // sh:select wins when both are literals. A sh:select that is not a literal does not block a
    // literal sh:ask.
    if (select && select->is_literal()) {
      kind = SparqlQueryKind::Select;
      text = select->value();
    } else if (ask && ask->is_literal()) {
      kind = SparqlQueryKind::Ask;
      text = ask->value();
    } else {
      error(ctx, "sh:sparql constraint requires sh:select or sh:ask", constraint);
      continue;
    }
    // text does not own its characters, so select and ask must outlive this call. The failure is
    // already reported when no query comes back.
    auto query = prepare_constraint_query(ctx, constraint, text, kind, kNames);
    if (!query) continue;
    std::vector<rdf::Term> messages = c.all(v.message);
    // The shape's messages stand in only when the constraint has none; the two lists are never
    // merged. With one message on the constraint and two on the shape, just the one is kept.
    if (messages.empty()) messages = view.all(v.message);
    algebra::SparqlConstraint sc;
    sc.kind = kind;
    sc.query = std::move(*query);
    // Copied, not moved, because later constraints of the same shape need the path too.
    sc.path = path;
    sc.shape = node;
    sc.messages = std::move(messages);
    conjuncts.push_back(ctx.arena.push(algebra::Shape::Sparql{std::move(sc)}));
  }
}

// Prefers sh:ask over sh:select, the reverse of lower_sparql_constraints. A validator with neither
// as a literal yields nothing and no diagnostic here, whereas a text that fails a check is
// reported on the validator.
std::optional<SparqlValidator> lower_sparql_validator(LoweringContext& ctx,
                                                      const rdf::Term& validator,
                                                      const std::vector<std::string>& names) {
  const Vocabulary& v = vocabulary();
  if (!as_node(validator)) return std::nullopt;
  NodeView view(ctx.document, validator);
  auto ask = view.first(v.ask);
  auto select = view.first(v.select);
  SparqlQueryKind kind;
  std::string_view text;
  if (ask && ask->is_literal()) {
    kind = SparqlQueryKind::Ask;
    text = ask->value();
  } else if (select && select->is_literal()) {
    kind = SparqlQueryKind::Select;
    text = select->value();
  } else {
    return std::nullopt;
  }
  auto prepared = sparql_query::collect_sparql_prefixes(ctx.document, validator, text);
  if (!prepared.ok()) {
    error(ctx, "invalid SPARQL in validator: " + prepared.error().message, validator);
    return std::nullopt;
  }
  std::vector<std::string> all_names = names;
  // An ASK validator may also use the value node, so names such as this and limit become this,
  // limit and value. The addition goes to a copy, which leaves the caller's list as it was.
  if (kind == SparqlQueryKind::Ask) all_names.push_back("value");
  base::Status check = sparql_query::check_prebound_variables(prepared->query, all_names);
  if (!check.ok()) {
    error(ctx, "invalid SPARQL in validator: " + check.error().message, validator);
    return std::nullopt;
  }
  return SparqlValidator{std::move(prepared->text), view.all(v.message), kind};
}

}  // namespace vezuzo::parse::lower
