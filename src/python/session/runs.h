#pragma once
// What the validation calls and the prepared validator do once a session is
// open (lock released): the W3C run with its report graph, summary and
// diagnostics; the algebra run turned into plain records; the inference
// outcome. A W3C run that stops (a SPARQL target that fails, nesting past
// the limit) gives its text; the algebra run's target failures and limits
// met are added to the diagnostics. Both refuse entry names that match no
// shape.

#include <optional>
#include <string>

#include "base/result.h"
#include "python/classes/algebra_result.h"
#include "python/classes/infer_result.h"
#include "python/classes/w3c_result.h"
#include "engine/session/validation_request.h"
#include "python/session/validation_inputs.h"

namespace vezuzo::python::session {

using vezuzo::session::RequestOptions;
using vezuzo::session::RequestResult;

// The W3C road's report cut to options.max_results; conforms is decided
// over every result.
RequestResult<classes::W3cResultRecord> run_w3c(Session& session, const RequestOptions& options);
RequestResult<classes::AlgebraOutcome> run_algebra(Session& session, const RequestOptions& options);
classes::InferResultRecord infer_outcome(Session& session);

}  // namespace vezuzo::python::session
