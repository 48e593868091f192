/*
 * Judges selected focus nodes against the normalized shapes and builds parts of the evidence about
 * them. conformance_pass is the shared walk: names pick normalized statements, each statement's
 * selector picks focus nodes, and the resulting pairs are evaluated and counted. One of its
 * callers keeps just the counts, the other also records the failing pairs with their authored
 * statements. progress_view and new_statement_evaluation describe a single authored statement;
 * progress_view evaluates through the contexts in RunContexts and turns to the authored schema
 * only for a child that has no normalized shape.
 */
#include "engine/session/conformance.h"

#include <utility>

#include "algebra/constraint_kind.h"
#include "base/interrupt.h"
#include "engine/shape_eval/validation_run.h"

namespace vezuzo::session {

using algebra::ShapeId;

std::string selected_pair_error() { return std::string(kSelectedPairError); }

namespace {

// on_failure receives the normalized statement's index and the focus by rvalue, in statement order
// and then focus order. conforms is only ever lowered here, so a selection without pairs keeps the
// value a new ConformanceRun starts with.
template <class OnFailure>
ConformanceRun conformance_pass(PreparedEvidenceValidator& validator,
                                const std::vector<std::string>& names, OnFailure on_failure) {
  ConformanceRun run;
  auto ctx = validator.fresh_context();
  const algebra::Schema& normalized = validator.normalized();
  dataset::DatasetTargetAccess targets = validator.targets();
  std::vector<std::uint8_t> mask = validator.filter_statements_by_name(names);
  for (std::size_t n = 0; n < mask.size(); ++n) {
    if (!mask[n]) continue;
    const algebra::Statement& statement = normalized.statements[n];
    std::vector<rdf::Term> foci = shape_eval::select_focus_nodes(targets, statement.selector, *ctx);
    // Given the whole focus list at once, and placed before the loop because the loop may move
    // failing terms out of it.
    shape_eval::prefetch_statement_sparql(normalized.arena, statement.shape, foci, validator.sparql());
    for (rdf::Term& focus : foci) {
      if (!base::check_interrupt().ok()) {
        // Stopped part-way (the caller raises the interrupt): no verdict.
        run.conforms = false;
        // The counts cover the pairs judged so far, and failures already reported stay with the
        // caller.
        return run;
      }
      bool holds = shape_eval::evaluate_shape_atom(*ctx, focus, statement.shape).holds;
      ++run.selected_pairs;
      if (holds) {
        ++run.passed;
      } else {
        ++run.failed;
        run.conforms = false;
        // The focus may be moved from here, so nothing after this call may read it.
        on_failure(n, std::move(focus));
      }
    }
  }
  return run;
}

}  // namespace

ConformanceRun run_validate_conformance(PreparedEvidenceValidator& validator,
                                        const std::vector<std::string>& names) {
  // Failures need no record here, as the counts are kept by the pass itself.
  return conformance_pass(validator, names, [](std::size_t, rdf::Term&&) {});
}

FailureSelection run_find_failures(PreparedEvidenceValidator& validator,
                                   const std::vector<std::string>& names) {
  FailureSelection out;
  out.run = conformance_pass(validator, names, [&](std::size_t n, rdf::Term&& focus) {
    SelectedPair pair;
    pair.focus = std::move(focus);
    // One normalized statement can answer for several authored ones, so the pair carries a list,
    // narrowed by the same names that selected it.
    pair.source_statements = validator.matching_authored(n, names);
    pair.normalized_statement = n;
    out.pairs.push_back(std::move(pair));
  });
  return out;
}

// The normalized context is made at once, the authored one only when source() is first asked for
// it.
RunContexts::RunContexts(PreparedEvidenceValidator& v) : validator(v), normalized(v.fresh_context()) {}

shape_eval::EvaluationContext& RunContexts::source() {
  // Later calls get the same context back, so a run pays for it at most once.
  if (!source_ctx) source_ctx = validator.fresh_context(true);
  return *source_ctx;
}

// Judges the direct children of a Not, And or Or one by one. An unknown statement index, another
// kind of shape or an empty member list gives nullopt.
std::optional<evidence::EvaluationProgress> progress_view(RunContexts& run, std::uint64_t authored,
                                                          const rdf::Term& focus,
                                                          const evidence::RootVerdicts* known) {
  PreparedEvidenceValidator& v = run.validator;
  const algebra::Schema& source = v.source();
  if (authored >= source.statements.size()) return std::nullopt;
  ShapeId at = source.statements[authored].shape;
  // Annotated nodes wrap others; a cycle of wrappers would be a broken
  // arena, so the walk stops after as many steps as the arena has nodes.
  for (std::size_t steps = 0; steps <= source.arena.size(); ++steps) {
    const algebra::Shape& node = source.arena.at(at);
    const auto* wrapped = node.get<algebra::Shape::Annotated>();
    if (!wrapped) break;
    at = wrapped->shape;
  }
  const algebra::Shape& node = source.arena.at(at);
  std::vector<ShapeId> children;
  // For a Not the child's own verdict is reported, not its negation: where the Not fails, its
  // child shows as Pass.
  if (const auto* n = node.get<algebra::Shape::Not>()) children = {n->shape};
  else if (const auto* a = node.get<algebra::Shape::And>()) children = a->members;
  else if (const auto* o = node.get<algebra::Shape::Or>()) children = o->members;
  if (children.empty()) return std::nullopt;

  evidence::EvaluationProgress progress;
  progress.evaluated_children.reserve(children.size());  // kept by the run: no spare room
  for (ShapeId c : children) {
    evidence::ChildEvaluation child;
    child.source_constraint_ref = c;
    if (std::optional<ShapeId> m = v.normalized_shape_of(c)) {
      child.normalized_constraint_ref = m;
      std::optional<bool> settled;
      if (known) {
        // Entries are matched by normalized shape alone and carry no focus, so the caller must
        // pass verdicts reached for this same focus. If a shape occurs twice, the last entry
        // counts.
        for (const auto& [shape, held] : *known) {
          if (shape == *m) settled = held;
        }
      }
      // A known verdict saves evaluating the child again; a null or unmatched list falls back to
      // evaluation.
      bool holds = settled ? *settled : shape_eval::evaluate_shape_atom(*run.normalized, focus, *m).holds;
      child.status = holds ? evidence::EvaluationStatus::Pass : evidence::EvaluationStatus::Fail;
      child.evidence_summary.constraint_id = *m;
      child.evidence_summary.constraint_kind = algebra::constraint_kind_of(v.normalized().arena, *m);
    } else {
      // Normalisation flattened it away: judge it on the authored schema.
      bool holds = shape_eval::evaluate_shape_atom(run.source(), focus, c).holds;
      child.status = holds ? evidence::EvaluationStatus::Pass : evidence::EvaluationStatus::Fail;
      // The identifier belongs to the authored arena here and to the normalized one in the branch
      // above, so the kind must be read from the matching arena.
      child.evidence_summary.constraint_id = c;
      child.evidence_summary.constraint_kind = algebra::constraint_kind_of(source.arena, c);
    }
    child.evidence_summary.status = child.status;
    progress.evaluated_children.push_back(std::move(child));
  }
  return progress;
}

// Fills in the identity of an evaluation without judging anything. The selector comes from the
// authored statement, the constraint and its kind from the normalized one; the caller must pass
// two indexes that belong together, as this is not checked.
evidence::StatementEvaluation new_statement_evaluation(const algebra::Schema& source,
                                                       const algebra::Schema& normalized,
                                                       std::uint64_t authored,
                                                       std::uint64_t normalized_statement) {
  const algebra::Statement& a = source.statements.at(authored);
  const algebra::Statement& n = normalized.statements.at(normalized_statement);
  evidence::StatementEvaluation out;
  out.source_statement_id = authored;
  out.normalized_statement_id = normalized_statement;
  out.source_constraint_id = a.shape;
  out.normalized_constraint_id = n.shape;
  out.constraint_kind = algebra::constraint_kind_of(normalized.arena, n.shape);
  out.constraint = normalized.arena.at(n.shape);
  out.selector = a.selector;
  return out;
}

}  // namespace vezuzo::session
