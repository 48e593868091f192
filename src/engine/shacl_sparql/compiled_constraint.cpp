/*
 * Compiles a SPARQL constraint once per context and answers it for one focus node at a time.
 * Evaluation tries three sources in order: rows prefetched for the focus, the native plan, then
 * the general evaluator. Each gives a list of ConstraintRow that must pass the ?failure check
 * before it is returned. The compiled object is shared through the context under constraint_key,
 * so evaluation and diagnostics for a constraint work from the same query, static bindings and
 * fallback reason.
 */
#include "engine/shacl_sparql/compiled_constraint.h"

#include <chrono>

#include "algebra/render/compact_notation.h"
#include "engine/dataset/profile.h"
#include "engine/shacl_sparql/path_binding.h"
#include "engine/shacl_sparql/pattern_tests.h"
#include "engine/shacl_sparql/native/dataset_statistics.h"
#include "engine/shacl_sparql/native/native_run.h"
#include "engine/shacl_sparql/substitution.h"
#include "opt/sparql_native/lowering.h"
#include "sparql/writer/query_writer.h"
#include "xsd/white_space.h"

namespace vezuzo::shacl_sparql {

namespace {

constexpr std::string_view kXsdBoolean = "http://www.w3.org/2001/XMLSchema#boolean";

// The length prefix keeps neighbouring fields apart: "ab" then "c" gives 2:ab1:c, while "a" then
// "bc" gives 1:a2:bc.
void append_field(std::string& key, std::string_view field) {
  key += std::to_string(field.size());
  key += ':';
  key += field;
}

// The steady clock never runs backwards, so the difference is not negative and the cast to
// unsigned keeps its value.
std::uint64_t micros_since(std::chrono::steady_clock::time_point start) {
  auto elapsed = std::chrono::steady_clock::now() - start;
  return std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
}

// ?failure true in any row fails the evaluation for that focus.
base::Status check_failure(const std::vector<ConstraintRow>& rows, const rdf::Term& focus) {
  for (const auto& row : rows) {
    auto it = row.bindings.find("failure");
    if (it != row.bindings.end() && failure_flagged(it->second))
      return base::fail("SPARQL constraint reported ?failure for focus node " + focus.to_ntriples());
  }
  return {};
}

base::Result<std::vector<ConstraintRow>> rows_on_evaluator(SparqlContext& context,
                                                           const CompiledConstraint& compiled,
                                                           const rdf::Term& focus) {
  // The compiled form serves every focus node, so the focus is bound into copies of the query and
  // the static bindings. Binding into the shared object would fix it to the first focus.
  sparql::Query query = compiled.query;
  Bindings prebound = compiled.static_bindings;
  VZ_TRY(bind_values(query, {{"this", focus}}, prebound));
  VZ_ASSIGN_OR_RETURN(sparql::QueryResults results,
                      run_prebound(context, std::move(query), prebound, make_query_evaluator(context)));
  std::vector<ConstraintRow> rows;
  switch (results.kind()) {
    case sparql::ResultKind::Boolean:
      // A true ASK becomes one row without bindings and a false one leaves the list empty, so
      // callers can read "no rows" as a pass for both query forms.
      if (results.boolean()) rows.emplace_back();
      return rows;
    case sparql::ResultKind::Graph:
      return base::fail("SPARQL constraint unexpectedly produced graph results");
    case sparql::ResultKind::Solutions:
      break;
  }
  // Each step can fail; an error midway drops the rows gathered so far instead of returning a
  // partial list.
  while (true) {
    VZ_ASSIGN_OR_RETURN(std::optional<sparql::Solution> solution, results.next_solution());
    if (!solution) break;
    rows.push_back(constraint_row(solution_row(results.variables(), *solution, prebound)));
  }
  return rows;
}

base::Result<std::vector<ConstraintRow>> rows_on_native_plan(SparqlContext& context,
                                                             const CompiledConstraint& compiled,
                                                             const rdf::Term& focus) {
  shacl_sparql::NativeRunOptions options;
  options.row_limit = context.row_limit();
  VZ_ASSIGN_OR_RETURN(shacl_sparql::NativeResult result,
                      shacl_sparql::run_native_plan(*compiled.native_plan, context.dataset(), {focus},
                                                   options));
  // One focus went in, so its solutions are group 0.
  return native_constraint_rows(context, compiled, result.rows_per_focus.at(0));
}

}  // namespace

std::vector<ConstraintRow> native_constraint_rows(
    SparqlContext& context, const CompiledConstraint& compiled,
    const std::vector<shacl_sparql::SlotValues>& group) {
  const auto& plan = *compiled.native_plan;
  std::vector<ConstraintRow> rows;
  // Any solution at all makes an ASK true, which is one empty row here, as on the evaluator.
  if (plan.is_ask) {
    if (!group.empty()) rows.emplace_back();
    return rows;
  }
  // Only the names in this list matter. $this gets an empty term because its value is never read;
  // it is listed so that the focus does not show up as an answer.
  Bindings excluded = compiled.static_bindings;
  excluded.emplace_back("this", rdf::Term());
  for (const auto& values : group) {
    SolutionRow solution;
    for (const auto& [slot, id] : values) {
      // Slots past the end of the plan's variable list have no name to report.
      if (slot >= plan.variables.size()) continue;
      const std::string& name = plan.variables[slot];
      // Query blank nodes and path intermediates are no answers.
      if (name.empty() || name[0] == '_' || name[0] == '?' || name[0] == '.') continue;
      // When two slots carry the same name, the first one bound is kept and later ones are passed
      // over.
      if (is_prebound(excluded, name) || solution.find(name)) continue;
      auto term = context.dataset().dictionary().lookup_term(id);
      if (term) solution.bindings.emplace_back(name, std::move(*term));
    }
    // The row is added even when no named binding is left, because its presence alone marks the
    // focus as failing.
    rows.push_back(constraint_row(solution));
  }
  return rows;
}

ConstraintRow constraint_row(const SolutionRow& solution) {
  ConstraintRow row;
  // The three special names below are copied out of the solution but stay in the map too, so
  // diagnostics list them with the other variables.
  for (const auto& [name, term] : solution.bindings) row.bindings.emplace(name, term);
  if (const rdf::Term* t = solution.find("value")) row.value = *t;
  if (const rdf::Term* t = solution.find("path")) row.path = *t;
  if (const rdf::Term* t = solution.find("message")) row.message = *t;
  return row;
}

bool failure_flagged(const rdf::Term& value) {
  // The datatype is tested first, so a plain string literal "true" does not count as a failure.
  if (!value.is_literal() || value.datatype_iri() != kXsdBoolean) return false;
  std::string_view lexical = xsd::whitespace_normalized(value.value(), xsd::Datatype::Boolean);
  // XSD spells true in these two ways and is case-sensitive, so "TRUE" is not a match.
  return lexical == "true" || lexical == "1";
}

// The markers P, S and - keep an absent path or shape distinct from a present one. The query "ASK
// {}" with no path, shape or extra bindings gives 6:ASK {}--. Extra bindings go in as listed, so
// the same pairs in another order make another key.
std::string constraint_key(const algebra::SparqlConstraint& constraint) {
  std::string key;
  append_field(key, constraint.query);
  if (constraint.path) {
    key += 'P';
    append_field(key, algebra::render_path_plain(*constraint.path));
  } else {
    key += '-';
  }
  if (constraint.shape) {
    key += 'S';
    append_field(key, constraint.shape->to_ntriples());
  } else {
    key += '-';
  }
  for (const auto& [name, term] : constraint.extra_bindings) {
    append_field(key, name);
    append_field(key, term.to_ntriples());
  }
  return key;
}

base::Result<std::shared_ptr<CompiledConstraint>> compile_constraint(
    SparqlContext& context, const algebra::SparqlConstraint& constraint) {
  std::string key = constraint_key(constraint);
  // A hit hands out the shared object itself, not a copy, so a prefetch cache stored on it is seen
  // by later evaluations.
  if (auto it = context.compiled_constraints.find(key); it != context.compiled_constraints.end())
    return it->second;

  VZ_ASSIGN_OR_RETURN(sparql::Query query, prepare_sparql_query(context, constraint.query));
  if (constraint.path) {
    VZ_ASSIGN_OR_RETURN(query, substitute_path_binding(std::move(query), *constraint.path));
  }
  // Renaming ?value to ?this makes the later binding of the focus fill both roles. A CONSTRUCT
  // template is renamed along with the pattern, since its triples can only be filled from
  // variables the pattern binds.
  if (constraint.bind_value_to_this) {
    if (query.form == sparql::QueryForm::Construct)
      for (auto& triple : query.construct_template)
        for (auto* position : {&triple.subject, &triple.predicate, &triple.object})
          if (position->is_variable() && position->variable().name == "value")
            position->variable().name = "this";
    rename_variable(query.pattern, "value", "this");
  }

  // The order here, shape, shapes graph, then parameters, is the order in which the values are
  // bound and later listed in a diagnostic.
  Bindings statics;
  if (constraint.shape) statics.emplace_back("currentShape", *constraint.shape);
  if (context.shapes_graph()) statics.emplace_back("shapesGraph", *context.shapes_graph());
  for (const auto& binding : constraint.extra_bindings) statics.push_back(binding);

  // The planner takes every static value as a constant, as the evaluator's
  // pre-binding does, so the two agree for blank nodes too.
  shacl_sparql::FrozenDatasetStatistics statistics(context.dataset());
  opt::sparql_native::LowerOptions lower_options;
  // The options keep a pointer to the statistics, which must therefore live until the lowering
  // call is done.
  lower_options.statistics = &statistics;
  lower_options.prebound = statics;

  // Lowered before the static substitution: the values go in as plan
  // constants instead.
  opt::sparql_native::Lowering lowering;
  // A static value named this takes the place of the per-focus input, so no plan is made and the
  // constraint goes to the evaluator with that reason recorded.
  if (is_prebound(statics, "this")) {
    lowering.reason = std::string(opt::sparql_native::reason::kPreboundThis);
  } else {
    lowering = opt::sparql_native::lower_sparql_native(query, lower_options);
  }
  auto compiled = std::make_shared<CompiledConstraint>();
  Bindings applied;
  VZ_TRY(bind_values(query, statics, applied));
  compiled->query = std::move(query);
  compiled->static_bindings = std::move(applied);
  // Either the plan or the fallback reason is set, never both.
  if (lowering.lowered()) {
    compiled->native_plan = std::move(lowering.plan);
  } else {
    compiled->fallback_reason = std::move(lowering.reason);
  }
  // Stored only once every step has succeeded. A failed compile leaves no entry, so the next call
  // tries again and reports its error anew.
  context.compiled_constraints.insert_or_assign(std::move(key), compiled);
  return compiled;
}

base::Result<std::vector<ConstraintRow>> eval_sparql_constraint(
    SparqlContext& context, const algebra::SparqlConstraint& constraint, const rdf::Term& focus) {
  VZ_ASSIGN_OR_RETURN(std::shared_ptr<CompiledConstraint> compiled,
                      compile_constraint(context, constraint));
  // The label is only wanted when this thread keeps a profile.
  const bool profiled = dataset::profile_active();
  std::string label = profiled ? query_profile_label(constraint.query) : std::string();
  // The clock starts after compiling, so recorded times cover evaluation only. Without a profile
  // it is not read, and the default time point is never used.
  auto start = profiled ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();

  // The prefetched set tells which focus nodes the batch covered, and rows_by_focus holds the rows
  // found. A covered focus without an entry there has no rows and passes; a focus outside the set
  // must still be run.
  if (compiled->prefetch && !compiled->prefetch->prefetched.empty() &&
      compiled->prefetch->prefetched.contains(focus)) {
    std::vector<ConstraintRow> rows;
    if (auto it = compiled->prefetch->rows_by_focus.find(focus);
        it != compiled->prefetch->rows_by_focus.end())
      rows = it->second;
    VZ_TRY(check_failure(rows, focus));
    if (profiled) dataset::record_query(label, dataset::ExecutionKind::Evaluator, micros_since(start));
    return rows;
  }

  // A plan is used only while the context allows native execution; otherwise the same constraint
  // runs on the evaluator.
  if (compiled->native_plan && context.native_execution()) {
    VZ_ASSIGN_OR_RETURN(std::vector<ConstraintRow> rows,
                        rows_on_native_plan(context, *compiled, focus));
    VZ_TRY(check_failure(rows, focus));
    if (profiled) dataset::record_query(label, dataset::ExecutionKind::Native, micros_since(start));
    return rows;
  }
  VZ_ASSIGN_OR_RETURN(std::vector<ConstraintRow> rows, rows_on_evaluator(context, *compiled, focus));
  // The check comes before the profile record, so a run that reports ?failure is returned as an
  // error and not recorded.
  VZ_TRY(check_failure(rows, focus));
  if (profiled) dataset::record_query(label, dataset::ExecutionKind::Evaluator, micros_since(start));
  return rows;
}

base::Result<SparqlDiagnostic> build_sparql_diagnostic(SparqlContext& context,
                                                       const algebra::SparqlConstraint& constraint,
                                                       const rdf::Term& focus,
                                                       const std::vector<ConstraintRow>& rows) {
  // After an evaluation in the same context this is a cache lookup, so the query is not parsed
  // again.
  VZ_ASSIGN_OR_RETURN(std::shared_ptr<CompiledConstraint> compiled,
                      compile_constraint(context, constraint));
  SparqlDiagnostic diagnostic;
  // The focus is listed by hand because the compiled query keeps $this as a variable and the
  // static bindings do not hold the current focus.
  diagnostic.bindings.emplace_back("this", focus);
  for (const auto& binding : compiled->static_bindings) diagnostic.bindings.push_back(binding);
  for (const auto& row : rows)
    diagnostic.results.emplace_back(row.bindings.begin(), row.bindings.end());
  diagnostic.query = sparql::write_query(compiled->query);
  diagnostic.fallback_reason = compiled->fallback_reason;
  return diagnostic;
}

}  // namespace vezuzo::shacl_sparql
