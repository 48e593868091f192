/*
 * Compares the violations of a session with those of the session a delta would lead to, and sorts
 * them into fixed, introduced and remaining. Both runs use the same options, so that a difference
 * comes from the data and not from the settings. Violations are matched by identity sets, which
 * have to be built before the records are relabelled and moved into the outcome.
 */
#include "engine/repair/gate.h"

#include "base/flat_hash_table.h"

#include <utility>

namespace vezuzo::repair {

namespace {

using Identity = std::pair<session::ViolationKey, std::uint64_t>;

session::ValidationOptions gate_options() {
  session::ValidationOptions options;
  options.minimum_severity = algebra::Severity::info();
  options.sort_results = true;
  return options;
}

// Violations with the same focus key and statement share one entry. If two such violations shrink
// to one, neither counts as fixed and the one left counts as remaining.
base::FlatHashSet<Identity> identities(session::EvaluationSession& s,
                                         const std::vector<shape_eval::Violation>& violations) {
  base::FlatHashSet<Identity> keys;
  keys.reserve(violations.size());
  for (const shape_eval::Violation& v : violations) {
    keys.emplace(s.violation_key(v.focus_node), v.statement_id);
  }
  return keys;
}

}  // namespace

bool is_noop_delta(const rdf::Graph& asserted, const session::RepairDelta& delta) {
  base::FlatHashSet<rdf::Triple, rdf::TripleHash> added;
  for (const rdf::Triple& t : delta.add) {
    if (!asserted.contains(t)) return false;
    added.insert(t);
  }
  // A removal of a triple that is also added does not count, as the addition keeps it: adding and
  // removing an asserted t is a no-op.
  for (const rdf::Triple& t : delta.remove) {
    if (!added.contains(t) && asserted.contains(t)) return false;
  }
  return true;
}

Gated gate_delta(session::EvaluationSession& before, const session::RepairDelta& delta) {
  const session::ValidationOptions options = gate_options();
  Gated gated;
  std::vector<shape_eval::Violation> before_run = before.algebra_violations(options).violations;

  // Nothing can be fixed or introduced here, so the first run is the whole answer and revalidated
  // stays false.
  if (is_noop_delta(*before.asserted_graph(), delta)) {
    for (shape_eval::Violation& v : before_run) session::relabel_violation(before.identity(), v);
    gated.outcome.remaining = std::move(before_run);
    return gated;
  }

  session::Opened opened = before.with_delta(delta);
  if (!opened.ok()) {
    gated.error = std::move(opened.error);
    return gated;
  }
  session::EvaluationSession& after = *opened.session;
  gated.revalidated = true;
  std::vector<shape_eval::Violation> after_run = after.algebra_violations(options).violations;

  const base::FlatHashSet<Identity> before_keys = identities(before, before_run);
  const base::FlatHashSet<Identity> after_keys = identities(after, after_run);
  for (shape_eval::Violation& v : before_run) {
    // The key is taken from the focus node before relabel_violation touches the record.
    if (after_keys.contains(Identity{before.violation_key(v.focus_node), v.statement_id})) continue;
    session::relabel_violation(before.identity(), v);
    gated.outcome.fixed.push_back(std::move(v));
  }
  for (shape_eval::Violation& v : after_run) {
    const bool persists =
        before_keys.contains(Identity{after.violation_key(v.focus_node), v.statement_id});
    session::relabel_violation(after.identity(), v);
    (persists ? gated.outcome.remaining : gated.outcome.introduced).push_back(std::move(v));
  }
  return gated;
}

}  // namespace vezuzo::repair
