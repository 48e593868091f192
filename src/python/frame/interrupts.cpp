#include "python/frame/interrupts.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "python/frame/py_ref.h"

namespace vezuzo::python::frame {
namespace {

// 0 until the module has loaded.
std::atomic<unsigned long> main_thread{0};

constexpr std::chrono::milliseconds kProbeInterval{50};

}  // namespace

Status note_main_thread() {
  PyRef threading = PyRef::steal(PyImport_ImportModule("threading"));
  if (!threading) return CallError::fetch();
  PyRef main = PyRef::steal(PyObject_CallMethod(threading.get(), "main_thread", nullptr));
  if (!main) return CallError::fetch();
  PyRef ident = PyRef::steal(PyObject_GetAttrString(main.get(), "ident"));
  if (!ident) return CallError::fetch();
  unsigned long id = PyLong_AsUnsignedLong(ident.get());
  if (PyErr_Occurred()) return CallError::fetch();
  main_thread.store(id, std::memory_order_relaxed);
  return Unit{};
}

PyThreadState*& released_thread_state() {
  thread_local PyThreadState* state = nullptr;
  return state;
}

CallInterrupts::CallInterrupts(bool outermost) {
  if (!outermost) return;
  const unsigned long main = main_thread.load(std::memory_order_relaxed);
  if (main == 0 || PyThread_get_thread_ident() != main) return;
  scope_.emplace(&CallInterrupts::probe, this, kProbeInterval);
}

bool CallInterrupts::probe(void* data) {
  auto* self = static_cast<CallInterrupts*>(data);
  if (self->pending_) return true;
  PyThreadState*& released = released_thread_state();
  const int depth = lock_depth();
  if (released != nullptr) {
    PyEval_RestoreThread(released);
    set_lock_depth(1);
  }
  // An error the body has set is its own; the signals wait for the next probe.
  if (!PyErr_Occurred() && PyErr_CheckSignals() < 0) self->pending_.emplace(CallError::fetch());
  if (released != nullptr) {
    set_lock_depth(depth);
    released = PyEval_SaveThread();
  }
  return self->pending_.has_value();
}

bool CallInterrupts::raise_pending() {
  if (!pending_) return false;
  PyErr_Clear();
  std::move(*pending_).restore();
  pending_.reset();
  return true;
}

}  // namespace vezuzo::python::frame
