#pragma once
// What the calls share once a session is open: the session types and the
// diagnostics lists the results carry. Loading, compiling and opening are
// the front door's (engine/session/validation_request.h).

#include <string>
#include <vector>

#include "engine/session/session.h"
#include "engine/session/validation_request.h"
#include "engine/shape_eval/preparation.h"

namespace vezuzo::python::session {

using Session = vezuzo::session::EvaluationSession;
using SessionPtr = vezuzo::session::SessionPtr;

// The display texts of the preparation's lowering diagnostics.
std::vector<std::string> lowering_texts(const shape_eval::CompiledPreparation& preparation);
// The lowering texts, then the session's own diagnostics.
std::vector<std::string> validation_diagnostics(Session& session);

}  // namespace vezuzo::python::session
