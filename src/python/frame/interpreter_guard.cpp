/*
 * Lets the first interpreter that claims the process keep it, and refuses others.
 */
#include "python/frame/interpreter_guard.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace vezuzo::python::frame {

Status claim_interpreter() {
  static std::atomic<std::int64_t> owner{-1};
  PyInterpreterState* state = PyInterpreterState_Get();
  std::int64_t id = PyInterpreterState_GetID(state);
  if (id < 0) return CallError::fetch();
  std::int64_t expected = -1;
  // A failed exchange writes the current owner into `expected`: with owner 0, a repeated claim by
  // 0 passes, and one by 1 fails naming 0.
  if (owner.compare_exchange_strong(expected, id) || expected == id) return Unit{};
  return CallError(PyExc_ImportError,
                   "_vezuzo cannot be loaded into a second interpreter of the process (its classes are shared "
                   "process-wide); it is already loaded in interpreter " + std::to_string(expected));
}

}  // namespace vezuzo::python::frame
