#pragma once
// SPARQL-based constraints compiled once per context and evaluated per focus
// node. Compiling parses the query, puts $PATH and the static values
// ($currentShape, $shapesGraph, component parameters) into it, and lowers it
// to a native plan where the planner can; evaluating answers from the batch
// prefetch cache, else runs the query with $this bound to the focus. An
// empty list of rows means the focus passes. A solution binding ?failure to
// true fails the evaluation. Errors: the parser's text, "SHACL path cannot be
// expressed as a SPARQL property path: {}", "The variable name is invalid",
// "SPARQL constraint unexpectedly produced graph results", "SPARQL
// constraint reported ?failure for focus node {}", evaluator texts.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "algebra/sparql_constraint.h"
#include "base/result.h"
#include "engine/shacl_sparql/diagnostic.h"
#include "engine/shacl_sparql/query_runs.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "engine/shacl_sparql/native/native_run.h"
#include "opt/sparql_native/native_plan.h"

namespace vezuzo::shacl_sparql {

// One answer of a constraint query for a focus node. `bindings` holds every
// variable the solution binds except the pre-bound ones ($this, $currentShape,
// $shapesGraph, parameters), sorted by name.
struct ConstraintRow {
  std::optional<rdf::Term> value;
  std::optional<rdf::Term> path;
  std::optional<rdf::Term> message;
  std::map<std::string, rdf::Term> bindings;
  friend bool operator==(const ConstraintRow&, const ConstraintRow&) = default;
};

struct PrefetchCache {
  std::unordered_set<rdf::Term, rdf::TermHash> prefetched;
  std::unordered_map<rdf::Term, std::vector<ConstraintRow>, rdf::TermHash> rows_by_focus;
};

struct CompiledConstraint {
  // Static IRI and literal values substituted; $this still a variable.
  sparql::Query query;
  // The static values in the order applied; pre-bound on every run.
  Bindings static_bindings;
  std::optional<opt::sparql_native::NativePlan> native_plan;
  std::optional<std::string> fallback_reason;
  std::optional<PrefetchCache> prefetch;
};

base::Result<std::shared_ptr<CompiledConstraint>> compile_constraint(
    SparqlContext& context, const algebra::SparqlConstraint& constraint);

base::Result<std::vector<ConstraintRow>> eval_sparql_constraint(
    SparqlContext& context, const algebra::SparqlConstraint& constraint, const rdf::Term& focus);

base::Result<SparqlDiagnostic> build_sparql_diagnostic(SparqlContext& context,
                                                       const algebra::SparqlConstraint& constraint,
                                                       const rdf::Term& focus,
                                                       const std::vector<ConstraintRow>& rows);

// A row from the named values of one solution (pre-bound names already left out).
ConstraintRow constraint_row(const SolutionRow& solution);

// The rows of one focus's native solutions (the plan must be present).
std::vector<ConstraintRow> native_constraint_rows(SparqlContext& context,
                                                  const CompiledConstraint& compiled,
                                                  const std::vector<shacl_sparql::SlotValues>& group);

// The compile key: the query text, the path's plain rendering, the shape's
// N-Triples text and the extra bindings, each length-prefixed.
std::string constraint_key(const algebra::SparqlConstraint& constraint);

// Whether a ?failure binding is true: an xsd:boolean whose value is true,
// read as every boolean is ("1", " true ").
bool failure_flagged(const rdf::Term& value);

}  // namespace vezuzo::shacl_sparql
