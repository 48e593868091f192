#pragma once
// Cheap passes over a prepared validator: a conformance pass that only
// counts passing and failing (normalised statement, focus) pairs, and the
// same pass handing out a SelectedPair for each failing one. Merged authored
// statements are evaluated once per focus. No evidence trees are built;
// SPARQL results are prefetched per statement and shape results memoised
// across the pass. Focus order follows focus selection, which may differ
// from one run to the next. Also the progress view of an authored shape's
// direct children, shared with explanations and evidence runs.
// Nothing here fails.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/evidence/explain/tree_builder.h"
#include "engine/evidence/run.h"
#include "engine/session/evidence_validator.h"
#include "rdf/term.h"

namespace vezuzo::session {

struct ConformanceRun {
  std::uint64_t selected_pairs = 0;
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  bool conforms = true;
  friend bool operator==(const ConformanceRun&, const ConformanceRun&) = default;
};

using SessionToken = std::shared_ptr<const int>;

// One failing pair. Only the session that stamped it explains it.
struct SelectedPair {
  rdf::Term focus;                          // as the session's dataset holds it
  std::optional<rdf::Term> external_focus;  // as shown, when relabelling changed anything
  std::vector<std::uint64_t> source_statements;
  std::uint64_t normalized_statement = 0;
  SessionToken session_token;
  // What a caller shows as the focus.
  const rdf::Term& shown_focus() const { return external_focus ? *external_focus : focus; }
};

struct FailureSelection {
  ConformanceRun run;
  std::vector<SelectedPair> pairs;
};

inline constexpr std::string_view kSelectedPairError = "selected pair belongs to another session";
std::string selected_pair_error();

ConformanceRun run_validate_conformance(PreparedEvidenceValidator& validator,
                                        const std::vector<std::string>& names);
// Pairs in evaluation order, unstamped.
FailureSelection run_find_failures(PreparedEvidenceValidator& validator,
                                   const std::vector<std::string>& names);

// The evaluation state of one run: a context over the normalised schema and,
// made on first need, one over the source schema.
struct RunContexts {
  explicit RunContexts(PreparedEvidenceValidator& validator);
  shape_eval::EvaluationContext& source();
  PreparedEvidenceValidator& validator;
  std::unique_ptr<shape_eval::EvaluationContext> normalized;
  std::unique_ptr<shape_eval::EvaluationContext> source_ctx;
};

// The direct children of authored statement s's shape (through Annotated
// wrappers; Not, And and Or have children) with their status at the focus;
// none for any other shape or an empty member list. A child that
// normalisation kept no counterpart for is evaluated against the source
// schema, so a failing child is never shown as passing.
// `known`: verdicts at the focus that the focus's evidence tree settled.
std::optional<evidence::EvaluationProgress> progress_view(RunContexts& run, std::uint64_t authored,
                                                          const rdf::Term& focus,
                                                          const evidence::RootVerdicts* known = nullptr);

// The record of authored statement s under normalised statement n, with no foci.
evidence::StatementEvaluation new_statement_evaluation(const algebra::Schema& source,
                                                       const algebra::Schema& normalized,
                                                       std::uint64_t authored,
                                                       std::uint64_t normalized_statement);

}  // namespace vezuzo::session
