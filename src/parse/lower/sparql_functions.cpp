/*
 * Turns the declared SPARQL functions of a shapes graph into definitions with ordered parameters
 * and a prepared query, and reports the unusable ones in a separate pass. lower_sparql_functions
 * skips what it cannot use without a word, while report_sparql_function_errors walks the same
 * nodes and records why. Both rely on function_query, the prefix collection and body_error, so a
 * new reason to skip a function has to be added to both. Whether a query reads data is found by
 * walking its pattern tree with two worklists, one for patterns and one for expressions.
 */
#include "parse/lower/sparql_functions.h"

#include <algorithm>

#include "parse/lower/reading.h"
#include "parse/lower/lowering_steps.h"
#include "parse/lower/parameter_syntax.h"
#include "parse/lower/parameter_values.h"
#include "parse/lower/shacl_vocabulary.h"
#include "parse/sparql_query/prepared_query.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::parse::lower {

namespace {

// The function's query literal: sh:select, else sh:ask (a non-literal
// sh:select is not replaced by sh:ask).
std::optional<rdf::Term> function_query(const ParsedRdf& document, const rdf::Term& f) {
  const Vocabulary& v = vocabulary();
  auto q = single_object(document, f, v.select);
  if (!q) q = single_object(document, f, v.ask);
  if (!q || !q->is_literal()) return std::nullopt;
  return q;
}

// Blank nodes are dropped here, so they are neither lowered nor reported. The order is the one in
// which the graph yields the triples.
std::vector<rdf::Term> function_nodes(const ParsedRdf& document) {
  const Vocabulary& v = vocabulary();
  std::vector<rdf::Term> out;
  for (const rdf::Triple& t : document.graph.with_predicate_object(v.rdf_type, v.sparql_function)) {
    if (t.subject.is_iri()) out.push_back(t.subject);
  }
  return out;
}

// Work still to be visited by pattern_reads_data. The pointers borrow from the query tree, which
// must outlive the walk. Explicit lists replace recursion, so deep nesting does not use up the
// call stack.
struct Walk {
  std::vector<const sparql::GraphPattern*> patterns;
  std::vector<const sparql::Expression*> expressions;

  void expression(const sparql::Expression& e) { expressions.push_back(&e); }
  void optional_expression(const std::optional<sparql::Expression>& e) {
    if (e) expressions.push_back(&*e);
  }
};

// One pattern node: true when it reads data itself; children are queued.
bool visit(const sparql::GraphPattern& p, Walk& walk) {
  using namespace sparql;
  auto& stack = walk.patterns;
  // An empty basic pattern matches without touching the dataset, as in a SELECT that only computes
  // an expression over an empty WHERE.
  if (auto* n = p.get_if<Bgp>()) return !n->triples.empty();
  if (p.is<PathPattern>() || p.is<sparql::Graph>() || p.is<Service>()) return true;
  if (p.is<Values>()) return false;
  // Right is pushed before left so that left is popped first; the order does not change the
  // answer, only how soon it is found.
  if (auto* n = p.get_if<Join>()) { stack.push_back(&*n->right); stack.push_back(&*n->left); }
  else if (auto* n = p.get_if<Lateral>()) { stack.push_back(&*n->right); stack.push_back(&*n->left); }
  else if (auto* n = p.get_if<LeftJoin>()) {
    stack.push_back(&*n->right); stack.push_back(&*n->left);
    // Expressions are queued along with patterns because an EXISTS inside them can read data.
    walk.optional_expression(n->expression);
  }
  else if (auto* n = p.get_if<sparql::Union>()) { stack.push_back(&*n->right); stack.push_back(&*n->left); }
  else if (auto* n = p.get_if<Minus>()) { stack.push_back(&*n->right); stack.push_back(&*n->left); }
  else if (auto* n = p.get_if<Filter>()) { stack.push_back(&*n->inner); walk.expression(n->expression); }
  else if (auto* n = p.get_if<Extend>()) { stack.push_back(&*n->inner); walk.expression(n->expression); }
  else if (auto* n = p.get_if<OrderBy>()) {
    stack.push_back(&*n->inner);
    for (const auto& c : n->conditions) walk.expression(c.expression);
  }
  else if (auto* n = p.get_if<Project>()) stack.push_back(&*n->inner);
  else if (auto* n = p.get_if<Distinct>()) stack.push_back(&*n->inner);
  else if (auto* n = p.get_if<Reduced>()) stack.push_back(&*n->inner);
  else if (auto* n = p.get_if<Slice>()) stack.push_back(&*n->inner);
  else if (auto* n = p.get_if<Group>()) {
    stack.push_back(&*n->inner);
    // The expression is absent for COUNT(*), for example.
    for (const auto& a : n->aggregates) walk.optional_expression(a.aggregate.expression);
  }
  // Nothing read at this node itself; queued children may still do so. A pattern kind without a
  // branch above also ends here, so a new kind needs its own branch.
  return false;
}

// The projection of a prepared SELECT body, under its solution modifiers;
// none for another form or a SELECT without one.
const sparql::Project* body_projection(const sparql::Query& query) {
  if (query.form != sparql::QueryForm::Select) return nullptr;
  const sparql::GraphPattern* p = &query.pattern;
  // LIMIT and DISTINCT wrap the projection, so SELECT DISTINCT ?a with a LIMIT is unwrapped from
  // slice to distinct to projection. ORDER BY lies below the projection and needs no step here.
  while (true) {
    if (auto* n = p->get_if<sparql::Slice>()) p = &*n->inner;
    else if (auto* n = p->get_if<sparql::Distinct>()) p = &*n->inner;
    else if (auto* n = p->get_if<sparql::Reduced>()) p = &*n->inner;
    else break;
  }
  return p->get_if<sparql::Project>();
}

std::string projected_names(const sparql::Project& project) {
  std::string names;
  for (const sparql::Variable& v : project.variables)
    names += (names.empty() ? "?" : ", ?") + v.name;
  return names.empty() ? std::string("none") : names;
}

// Why a prepared body cannot serve as a function, if it cannot: a SELECT
// answers with one of its projected variables, so one must be the answer.
std::optional<std::string> body_error(const sparql::Query& query) {
  const sparql::Project* project = body_projection(query);
  // No projection is no error: an ASK body, for instance, has no column to choose.
  if (!project || function_result_column(project->variables)) return std::nullopt;
  return "sh:SPARQLFunction must project exactly one result variable; its SELECT projects " +
         projected_names(*project);
}

}  // namespace

// A single variable is taken before any name is looked at. So x alone gives 0, a and result give
// 1, and a and b give none, as does an empty list.
std::optional<std::size_t> function_result_column(const std::vector<sparql::Variable>& projected) {
  if (projected.size() == 1) return 0;
  for (std::size_t i = 0; i < projected.size(); ++i) {
    if (projected[i].name == "result") return i;
  }
  return std::nullopt;
}

// Drains the patterns before taking an expression and stops at the first pattern that reads data.
bool pattern_reads_data(const sparql::GraphPattern& pattern) {
  // A function that reads data only through EXISTS still reads data.
  Walk walk;
  walk.patterns.push_back(&pattern);
  while (!walk.patterns.empty() || !walk.expressions.empty()) {
    if (!walk.patterns.empty()) {
      const sparql::GraphPattern* p = walk.patterns.back();
      walk.patterns.pop_back();
      if (visit(*p, walk)) return true;
      continue;
    }
    const sparql::Expression* e = walk.expressions.back();
    walk.expressions.pop_back();
    // This puts a pattern back on the other list, which is why the loop runs until both are empty.
    if (e->kind == sparql::ExprKind::Exists && e->pattern) walk.patterns.push_back(&*e->pattern);
    // Operands are followed at any depth, so an EXISTS under a negation is found as well.
    for (const auto& operand : e->operands) {
      if (operand) walk.expressions.push_back(&*operand);
    }
  }
  return false;
}

std::optional<std::pair<xsd::Decimal, std::string>> lower_function_parameters(
    const ParsedRdf& document, const rdf::Term& parameter) {
  const Vocabulary& v = vocabulary();
  if (!as_node(parameter)) return std::nullopt;
  xsd::Decimal order;
  if (auto order_term = single_object(document, parameter, v.order)) {
    order = order_value(*order_term).value_or(xsd::Decimal());
  }
  auto name = single_object(document, parameter, v.name);
  // A sh:name that is not a literal is passed over, and the path is tried next.
  if (name && name->is_literal()) return std::make_pair(order, std::string(name->value()));
  auto path = single_object(document, parameter, v.path);
  if (path && path->is_iri()) return std::make_pair(order, local_name(path->value()));
  return std::nullopt;
}

std::vector<SparqlFunctionDef> lower_sparql_functions(const ParsedRdf& document) {
  const Vocabulary& v = vocabulary();
  std::vector<SparqlFunctionDef> out;
  for (const rdf::Term& f : function_nodes(document)) {
    auto q = function_query(document, f);
    if (!q) continue;
    auto prepared = sparql_query::collect_sparql_prefixes(document, f, q->value());
    if (!prepared.ok() || body_error(prepared->query)) continue;
    std::vector<std::pair<xsd::Decimal, std::string>> params;
    for (const rdf::Term& p : object_list(document, f, v.parameter)) {
      // A parameter without a usable name takes no position in the call.
      if (auto param = lower_function_parameters(document, p)) params.push_back(std::move(*param));
    }
    // By order, ties by name.
    std::stable_sort(params.begin(), params.end(), [](const auto& a, const auto& b) {
      // Compares numbers, not their text, so 2 comes before 10. The pairs (1, b), (0, c) and (1,
      // a) end up as c, a, b.
      if (int c = compare(a.first, b.first); c != 0) return c < 0;
      return a.second < b.second;
    });
    SparqlFunctionDef def;
    def.iri = std::string(f.value());
    for (auto& [order, name] : params) def.parameters.push_back(std::move(name));
    def.query = std::move(prepared->text);
    auto reparsed = sparql::parse_query(def.query);
    if (!reparsed.ok()) {
      // Text that cannot be analysed counts as reading data, the cautious answer; the same holds
      // for forms other than SELECT and ASK below.
      def.reads_data = true;
    } else if (reparsed->form == sparql::QueryForm::Select ||
               reparsed->form == sparql::QueryForm::Ask) {
      def.reads_data = pattern_reads_data(reparsed->pattern);
    } else {
      def.reads_data = true;
    }
    out.push_back(std::move(def));
  }
  return out;
}

// Each bad sh:order is reported, then at most one diagnostic follows about the query, since the
// checks form a single chain.
void report_sparql_function_errors(LoweringContext& ctx) {
  const Vocabulary& v = vocabulary();
  for (const rdf::Term& f : function_nodes(ctx.document)) {
    for (const rdf::Term& p : object_list(ctx.document, f, v.parameter)) {
      auto order = as_node(p) ? single_object(ctx.document, p, v.order) : std::nullopt;
      // lower_function_parameters silently uses 0 for such an order. The diagnostic sits on the
      // function and names the parameter in its text.
      if (order && !order_value(*order)) {
        push_lowering_diagnostic(ctx, DiagnosticKind::Error,
                                 "sh:order value " + parameter_value_text(*order) + " of parameter " +
                                     node_text(p) + " is not a number",
                                 f);
      }
    }
    auto q = function_query(ctx.document, f);
    if (!q) {
      push_lowering_diagnostic(ctx, DiagnosticKind::Error,
                               "sh:SPARQLFunction requires a literal sh:select or sh:ask", f);
      continue;
    }
    auto prepared = sparql_query::collect_sparql_prefixes(ctx.document, f, q->value());
    if (!prepared.ok()) {
      push_lowering_diagnostic(ctx, DiagnosticKind::Error,
                               "invalid SPARQL in function: " + prepared.error().message, f);
    } else if (auto why = body_error(prepared->query)) {
      push_lowering_diagnostic(ctx, DiagnosticKind::Error, std::move(*why), f);
    } else if (const sparql::Project* project = body_projection(prepared->query);
               project && project->variables.size() > 1) {
      // body_error has passed by now, so one of the several variables must be named result: ?a and
      // ?result warn, ?a and ?b have already failed.
      push_lowering_diagnostic(ctx, DiagnosticKind::Warning,
                               "sh:SPARQLFunction projects " + projected_names(*project) +
                                   "; ?result is its answer",
                               f);
    }
  }
}

}  // namespace vezuzo::parse::lower
