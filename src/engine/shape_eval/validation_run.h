#pragma once
// The algebra path's validation run: for each selected statement of an
// execution plan, its focus nodes, a bulk SPARQL prefetch, and one Violation
// per failing (focus, statement) pair explained by its reasons; then the
// optional result order and conformance against the minimum severity. One
// EvaluationContext serves the whole run. Also focus selection for plain
// selectors and the entry-name test of statements. Nothing fails: a SPARQL
// target that does not run selects nothing and its error is kept in the
// outcome; limits met are kept there too.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/flat_hash_table.h"

#include "algebra/schema.h"
#include "algebra/selector.h"
#include "engine/dataset/access.h"
#include "engine/report/report_records.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "engine/shape_eval/evaluation.h"
#include "engine/shape_eval/violations.h"
#include "opt/plan.h"

namespace vezuzo::shape_eval {

struct ValidationRunOutcome {
  std::vector<Violation> violations;
  bool conforms = true;
  // SPARQL target failures and limits met, each once, in the order met.
  std::vector<std::string> errors;
};

struct ValidationRunLimits {
  EvaluationLimits evaluation;
  ExplainLimits explain;
};

// The SPARQL context must hold the frozen dataset the run reads; a mask,
// when given, has one byte per planned statement (1 runs it).
ValidationRunOutcome execute_validation(const dataset::TargetAccess& targets,
                                   const opt::ExecutionPlan& plan,
                                   shacl_sparql::SparqlContext& sparql,
                                   const report::ReportOptions& options,
                                   const std::vector<std::uint8_t>* mask = nullptr,
                                   const ValidationRunLimits& limits = {});

// With ids, a selection made on the context's dataset ids also gives each
// node's id there, in the same order; ids is left empty otherwise.
std::vector<rdf::Term> select_focus_nodes(const dataset::TargetAccess& targets,
                                          const algebra::Selector& selector,
                                          EvaluationContext& ctx,
                                          std::vector<dataset::TermId>* ids = nullptr);
std::vector<rdf::Term> select_planned_focus_nodes(const dataset::TargetAccess& targets,
                                                  const opt::PlannedSelector& selector,
                                                  EvaluationContext& ctx,
                                                  std::vector<dataset::TermId>* ids = nullptr);

std::vector<rdf::Term> statement_focus_nodes(const dataset::TargetAccess& targets,
                                             const dataset::GraphAccess& graph,
                                             const algebra::Selector& selector,
                                             const algebra::ShapeArena& arena,
                                             shacl_sparql::SparqlContext* sparql);

// Whether a run's answers and noted errors come out the same whatever order
// its pairs are asked in: no node expression notes a limit, no query takes
// terms into the dictionary.
bool answers_in_any_order(const algebra::ShapeArena& arena);

bool path_has_conforming_value(EvaluationContext& ctx, const rdf::Term& candidate,
                               const algebra::Path& path, ShapeId qualifier);

void collect_sparql_shapes(const algebra::ShapeArena& arena, ShapeId shape,
                           base::FlatHashSet<ShapeId>& visited, std::vector<ShapeId>& out);

void prefetch_statement_sparql(const algebra::ShapeArena& arena, ShapeId shape,
                               const std::vector<rdf::Term>& focus_nodes,
                               shacl_sparql::SparqlContext& sparql);

// An entry name matches a shape name N when, trimmed of white space, it is
// N or "<N>".
bool entry_name_matches(std::string_view entry, std::string_view name);
bool names_match_entries(const std::vector<std::string>& entries,
                         const std::vector<std::string>& names);
bool statement_matches_entry_names(const std::vector<std::string>& entries,
                                   const algebra::Schema& schema, std::size_t statement);

// Severity rank descending, focus text ascending, statement ascending.
bool compare_violations(const Violation& a, const Violation& b);
// A stable sort by compare_violations, each focus text made once.
void sort_violations(std::vector<Violation>& violations);

// Whether the violations conform under the minimum severity.
bool violations_conform(const std::vector<Violation>& violations,
                        const algebra::Severity& minimum);

}  // namespace vezuzo::shape_eval
