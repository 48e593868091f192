/*
 * Builds evidence trees for failing and passing foci and files them under the authored statements
 * they stand for. Evaluation works on normalised statements, so one tree serves a whole group of
 * authored ones. A full run selects the foci of a statement, builds a tree per focus, judges
 * conformance from the failing shapes in it, and then hands the tree to the records. The
 * single-pair and single-shape entry points take the same evaluation step with a context of their
 * own.
 */
#include "engine/session/evidence_runs.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/interrupt.h"
#include "engine/dataset/orderings.h"
#include "engine/dataset/term_text_sort.h"
#include "engine/shape_eval/validation_run.h"
#include "engine/evidence/explain/tree_builder.h"

namespace vezuzo::session {

using algebra::ShapeId;

namespace {

evidence::FocusEvaluation focus_record(const rdf::Term& focus, const evidence::Evidence& evidence,
                                       std::optional<evidence::EvaluationProgress> progress) {
  return evidence::FocusEvaluation{focus, evidence, std::move(progress)};
}

}  // namespace

base::Result<std::vector<evidence::StatementEvaluation>> explain_canonical_pair(
    PreparedEvidenceValidator& validator, const SelectedPair& pair, bool with_progress,
    const evidence::EvidenceLimits& limits) {
  std::vector<evidence::StatementEvaluation> out;
  const std::uint64_t n = pair.normalized_statement;
  // The index is used on both lists below, so it has to lie inside both.
  if (n >= validator.normalized().statements.size() || n >= validator.statement_groups().size())
    return out;
  RunContexts run(validator);
  const ShapeId shape = validator.normalized().statements[n].shape;
  VZ_ASSIGN_OR_RETURN(evidence::Evidence evidence,
                      evidence::evidence_of(*run.normalized, pair.focus, shape, limits));
  for (std::uint64_t s : validator.statement_groups()[n]) {
    // Records follow the order of the group, not of the pair. A source statement of the pair that
    // lies outside this group yields no record.
    if (std::find(pair.source_statements.begin(), pair.source_statements.end(), s) ==
        pair.source_statements.end())
      continue;
    std::optional<evidence::EvaluationProgress> progress;
    if (with_progress) progress = progress_view(run, s, pair.focus);
    evidence::StatementEvaluation record =
        new_statement_evaluation(validator.source(), validator.normalized(), s, n);
    record.selected_foci.push_back(focus_record(pair.focus, evidence, std::move(progress)));
    out.push_back(std::move(record));
  }
  return out;
}

base::Result<std::optional<evidence::Evidence>> evidence_for_constraint(
    PreparedEvidenceValidator& validator, const rdf::Term& focus, ShapeId shape,
    const evidence::EvidenceLimits& limits) {
  if (shape >= validator.normalized().arena.size()) return std::optional<evidence::Evidence>();
  auto ctx = validator.fresh_context();
  VZ_ASSIGN_OR_RETURN(evidence::Evidence evidence, evidence::evidence_of(*ctx, focus, shape, limits));
  return std::optional<evidence::Evidence>(std::move(evidence));
}

// Walks the tree with an explicit stack, so a deep tree does not use up the call stack. The stack
// holds pointers into the caller's tree, and the root's own shape is part of the result. Shapes
// that fail in several places are entered once.
ShapeIdSet failure_shape_ids(const evidence::Failure& root) {
  ShapeIdSet out;
  std::vector<const evidence::Failure*> pending{&root};
  while (!pending.empty()) {
    const evidence::Failure* f = pending.back();
    pending.pop_back();
    out.insert(f->shape());
    if (const auto* all = std::get_if<evidence::Failure::All>(&f->value)) {
      for (const auto& c : all->failed) pending.push_back(&c);
    } else if (const auto* any = std::get_if<evidence::Failure::Any>(&f->value)) {
      for (const auto& c : any->branches) pending.push_back(&c);
    } else if (const auto* high = std::get_if<evidence::Failure::CountHigh>(&f->value)) {
      for (const auto& [value, c] : high->per_value) pending.push_back(&c);
    }
  }
  return out;
}

// The severity passed in holds until the first annotation on a path. Say the minimum ranks 2: a
// failing leaf under an annotation of rank 1 does not count, but the same leaf reached on another
// path at rank 2 does. That is why a state is the pair of shape and rank, not the shape alone.
bool failure_reaches_severity(const algebra::Schema& normalized, ShapeId shape,
                              const algebra::Severity& in_force, const algebra::Severity& minimum,
                              const ShapeIdSet& failing) {
  // Reachability over (shape, rank in force): the answer is whether some
  // reachable failing shape has a rank at or above the minimum. Each state
  // is visited once, so shared and cyclic arenas cost linear time.
  const int floor = dataset::severity_rank(minimum);
  const algebra::ShapeArena& arena = normalized.arena;
  base::FlatHashSet<std::pair<ShapeId, int>> seen;
  std::vector<std::pair<ShapeId, int>> pending{{shape, dataset::severity_rank(in_force)}};
  while (!pending.empty()) {
    auto [x, rank] = pending.back();
    pending.pop_back();
    if (x >= arena.size() || !seen.insert({x, rank}).second) continue;
    const algebra::Shape& node = arena.at(x);
    // The annotation replaces the rank instead of raising it, so the innermost one wins. The
    // wrapper itself is not looked up among the failing shapes.
    if (const auto* a = node.get<algebra::Shape::Annotated>()) {
      pending.push_back({a->shape, dataset::severity_rank(a->severity)});
      continue;
    }
    // A failing And does not count by itself; its members are judged instead, each under its own
    // annotations. Other kinds count at the rank in force. When that rank is too low the walk
    // still goes on below an Or or a Count, where an annotation may raise it, while nothing under
    // a Not is visited.
    if (!node.is<algebra::Shape::And>() && failing.contains(x) && rank >= floor) return true;
    if (const auto* a = node.get<algebra::Shape::And>()) {
      for (ShapeId m : a->members) pending.push_back({m, rank});
    } else if (const auto* o = node.get<algebra::Shape::Or>()) {
      for (ShapeId m : o->members) pending.push_back({m, rank});
    } else if (const auto* c = node.get<algebra::Shape::Count>()) {
      pending.push_back({c->qualifier, rank});
    }
  }
  return false;
}

void sort_by_focus_text(std::vector<evidence::FocusEvaluation>& foci) {
  dataset::sort_by_term_text(foci, [](const evidence::FocusEvaluation& f) -> const rdf::Term& { return f.focus; });
}

base::Result<evidence::EvidenceRun> run_evidence(PreparedEvidenceValidator& validator,
                                                 const EvidenceRunOptions& options,
                                                 bool with_progress) {
  const algebra::Schema& normalized = validator.normalized();
  const std::vector<std::string>& names = options.entry_shape_names;
  RunContexts run(validator);
  dataset::DatasetTargetAccess targets = validator.targets();
  // Indexed by authored statement, so the records come out in authored order although the loop
  // below goes by normalised statement.
  std::vector<std::optional<evidence::StatementEvaluation>> slots(validator.source().statements.size());
  evidence::EvidenceRun out;
  evidence::SubtreeShare share;
  // Filled while a focus's tree is built and read by the progress view right after, so the tree
  // has to come first.
  evidence::RootVerdicts verdicts;
  std::vector<std::uint8_t> mask = validator.filter_statements_by_name(names);
  for (std::size_t n = 0; n < mask.size(); ++n) {
    if (!mask[n]) continue;
    const algebra::Statement& statement = normalized.statements[n];
    // A set mask flag means that some authored statement of the group matched, so this list is not
    // empty and the tree below finds a taker.
    std::vector<std::uint64_t> authored = validator.matching_authored(n, names);
    std::vector<rdf::Term> foci = shape_eval::select_focus_nodes(targets, statement.selector, *run.normalized);
    // Runs once with the whole focus list, before any focus is evaluated.
    shape_eval::prefetch_statement_sparql(normalized.arena, statement.shape, foci, validator.sparql());
    auto slot_of = [&](std::uint64_t s) -> evidence::StatementEvaluation& {
      if (!slots[s]) slots[s] = new_statement_evaluation(validator.source(), normalized, s, n);
      return *slots[s];
    };
    for (const rdf::Term& focus : foci) {
      // Checked per focus so that a long statement can be stopped midway; the error return drops
      // the records gathered so far.
      VZ_TRY(base::check_interrupt());
      auto witnessed = evidence::evidence_of(*run.normalized, focus, statement.shape, options.limits, &share,
                                             with_progress ? &verdicts : nullptr);
      if (!witnessed.ok()) return witnessed.error();
      evidence::Evidence evidence = std::move(witnessed).value();
      // The pointer looks into the evidence, so conformance is judged before the loop below moves
      // the tree away.
      if (const auto* failure = std::get_if<evidence::Failure>(&evidence.verdict)) {
        // One failure that is severe enough settles the answer, and later trees are then not
        // searched. Parts with no annotation above them count as violations.
        if (out.conforms &&
            failure_reaches_severity(normalized, statement.shape, algebra::Severity::violation(),
                                     options.minimum_severity, failure_shape_ids(*failure)))
          out.conforms = false;
      }
      for (std::size_t i = 0; i < authored.size(); ++i) {
        const std::uint64_t s = authored[i];
        std::optional<evidence::EvaluationProgress> progress;
        if (with_progress) progress = progress_view(run, s, focus, &verdicts);
        // The last statement takes the tree itself; only earlier ones copy it.
        slot_of(s).selected_foci.push_back(
            i + 1 == authored.size()
                ? evidence::FocusEvaluation{focus, std::move(evidence), std::move(progress)}
                : focus_record(focus, evidence, std::move(progress)));
      }
    }
    // A selected statement without foci still gets its record, with an empty list.
    for (std::uint64_t s : authored) slot_of(s);
  }
  for (auto& slot : slots) {
    // A slot is still empty when the entry names did not select its statement or no group holds
    // it.
    if (!slot) continue;
    if (options.sort_results)
      sort_by_focus_text(slot->selected_foci);
    out.statements.push_back(std::move(*slot));
  }
  out.constraints = validator.constraint_catalog();
  return out;
}

}  // namespace vezuzo::session
