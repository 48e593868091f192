#pragma once
// The module functions _validate_w3c, _validate_algebra and _infer: bind and
// convert the arguments, check inputs and options (lock held), then load,
// compile, open the session and run with the lock released; the result
// object is made last.

#include "python/py.h"

namespace vezuzo::python::calls {

extern PyMethodDef validate_w3c_def;
extern PyMethodDef validate_algebra_def;
extern PyMethodDef infer_def;

}  // namespace vezuzo::python::calls
