#pragma once
// The class objects are shared by the whole process, which CPython does not
// allow across interpreters: the module loads in one interpreter only.
// Error: ImportError "_vezuzo cannot be loaded into a second interpreter of
// the process (its classes are shared process-wide); it is already loaded
// in interpreter {}".

#include "python/frame/call_error.h"

namespace vezuzo::python::frame {

Status claim_interpreter();

}  // namespace vezuzo::python::frame
