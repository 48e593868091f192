#pragma once
// The module function expand_evidence_json(compact, catalog=None): compact
// evidence text (and optionally its catalog text) back to the full run's JSON
// text, keys in byte order. The caller's texts are copied, then parsed and
// expanded with the interpreter lock released, under the engine's output
// budget and nesting limit.

#include "python/py.h"

namespace vezuzo::python::calls {

extern PyMethodDef expand_evidence_json_def;

}  // namespace vezuzo::python::calls
