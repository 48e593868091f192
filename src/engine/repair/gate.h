#pragma once
// The repair gate: which violations a proposed delta would fix, introduce or
// leave, without changing anything. The session is validated as it is; a
// delta that cannot change the asserted data builds nothing more; any other
// builds a follow-up session (rules run again when they ran) and validates
// it. Violations of the two runs are matched by (violation key of the
// focus, statement index), before relabelling; every record handed out is
// relabelled through the session it comes from.
// Errors: only the refusal of the follow-up session (a strict rule failure
// on the changed data, say), which replaces the outcome.

#include <optional>
#include <vector>

#include "engine/session/session.h"
#include "engine/shape_eval/violations.h"

namespace vezuzo::repair {

struct RepairOutcome {
  std::vector<shape_eval::Violation> fixed;
  std::vector<shape_eval::Violation> introduced;
  std::vector<shape_eval::Violation> remaining;

  bool is_sound() const { return introduced.empty(); }
  bool is_progress() const { return introduced.empty() && !fixed.empty(); }
};

struct Gated {
  RepairOutcome outcome;
  std::optional<session::OpenError> error;
  // Whether a follow-up session was built and validated.
  bool revalidated = false;
  bool ok() const { return !error; }
};

// Every severity takes part: the runs ask for no entry names, minimum
// severity Info, sorted results.
Gated gate_delta(session::EvaluationSession& session, const session::RepairDelta& delta);

// Whether the delta leaves the session's asserted graph as it is.
bool is_noop_delta(const rdf::Graph& asserted, const session::RepairDelta& delta);

}  // namespace vezuzo::repair
