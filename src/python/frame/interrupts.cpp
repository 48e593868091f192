#include "python/frame/interrupts.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "python/frame/py_ref.h"

namespace vezuzo::python::frame {
namespace {

std::atomic<bool> module_loaded{false};
// 0 until the first call has asked threading for it.
std::atomic<unsigned long> main_thread{0};

constexpr std::chrono::milliseconds kProbeInterval{50};

// threading is imported on the first call, not while the module loads, so
// importing the module pulls in nothing else. 0 when it cannot be told.
unsigned long main_thread_ident() {
  unsigned long id = main_thread.load(std::memory_order_relaxed);
  if (id != 0 || !module_loaded.load(std::memory_order_relaxed)) return id;
  PyRef threading = PyRef::steal(PyImport_ImportModule("threading"));
  PyRef main = threading ? PyRef::steal(PyObject_CallMethod(threading.get(), "main_thread", nullptr)) : PyRef();
  PyRef ident = main ? PyRef::steal(PyObject_GetAttrString(main.get(), "ident")) : PyRef();
  if (ident) id = PyLong_AsUnsignedLong(ident.get());
  if (PyErr_Occurred()) {
    PyErr_Clear();
    return 0;
  }
  main_thread.store(id, std::memory_order_relaxed);
  return id;
}

}  // namespace

Status note_main_thread() {
  module_loaded.store(true, std::memory_order_relaxed);
  return Unit{};
}

PyThreadState*& released_thread_state() {
  thread_local PyThreadState* state = nullptr;
  return state;
}

CallInterrupts::CallInterrupts(bool outermost) {
  if (!outermost) return;
  const unsigned long main = main_thread_ident();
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
