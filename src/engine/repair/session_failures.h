#pragma once
// Failure evidence for repairs, taken over exactly the graph the session's
// validation sees: the evaluated graph (with what the rules derived), joined
// with the shapes graph for value lookups in modes "union" and "union-all",
// and for focus selection too in "union-all". Witnesses and the gate then
// judge the same data. Terms and the authored schema are in the caller's
// labels, so the repairs built from them apply to the session's data.
// Errors: those of the evidence tree builder's runs (a schema that is not
// stratifiable, a tree past its limits).

#include <vector>

#include "base/result.h"
#include "engine/evidence/evidence.h"
#include "engine/session/session.h"
#include "engine/evidence/explain/limits.h"

namespace vezuzo::repair {

struct SessionFailures {
  std::shared_ptr<const algebra::Schema> schema;  // the authored schema the ids refer to
  std::vector<evidence::FocusFailure> witnesses;
};

base::Result<SessionFailures> session_failures(session::EvaluationSession& session,
                                                 const evidence::EvidenceLimits& limits = {});

}  // namespace vezuzo::repair
