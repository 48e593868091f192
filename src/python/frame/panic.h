#pragma once
// The panic exception, davuziri._vezuzo.PanicException: raised for internal
// failures (a broken invariant in a body or in the engine, an object used
// from a thread it does not belong to). A RuntimeError, so that callers catch
// it as they catch other runtime failures. Created once per process on first
// need and never released.

#include <string_view>

#include "python/py.h"

namespace vezuzo::python::frame {

inline constexpr std::string_view kPanicGenericText = "internal failure without a message";

// The exception class; null with an error set when it cannot be created.
PyObject* panic_exception_type();
// Sets the panic exception with the message as the current exception.
void raise_panic(std::string_view message);

}  // namespace vezuzo::python::frame
