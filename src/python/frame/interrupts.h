#pragma once
// Ctrl-C during a long call. The outermost frame of a call on the main
// thread installs an engine interrupt probe (base/interrupt.h) that, at most
// every 50 ms, lets the interpreter run its pending signal handlers, taking
// the interpreter lock back for that moment when the body released it. A
// handler that raised (KeyboardInterrupt) trips the engine's checks, and the
// frame raises that exception in place of whatever the body gave back.
// Other threads never probe: their calls run on untouched.

#include <optional>

#include "base/interrupt.h"
#include "python/frame/call_error.h"
#include "python/py.h"

namespace vezuzo::python::frame {

// Marks the module loaded. The thread whose calls are probed (CPython runs
// signal handlers there only) is asked of threading on the first call after.
Status note_main_thread();

// The thread state without_lock saved while this thread runs with the lock
// released; null while it holds the lock.
PyThreadState*& released_thread_state();

class CallInterrupts {
 public:
  // Probes only when `outermost` and on the main thread.
  explicit CallInterrupts(bool outermost);
  CallInterrupts(const CallInterrupts&) = delete;
  CallInterrupts& operator=(const CallInterrupts&) = delete;

  // With the lock held: sets the exception a signal handler raised during
  // the call as the current one; false when there was none.
  bool raise_pending();

 private:
  static bool probe(void* self);
  std::optional<CallError> pending_;
  std::optional<base::InterruptScope> scope_;
};

}  // namespace vezuzo::python::frame
