#include "python/frame/py_ref.h"

#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace vezuzo::python::frame {
namespace {

thread_local int depth = 0;

struct ReleaseQueue {
  std::mutex mutex;
  std::vector<PyObject*> objects;
  std::atomic<bool> pending{false};  // lets a frame skip the mutex when empty
};

// Leaked on purpose: references may be queued during interpreter shutdown,
// after static destructors would have run.
ReleaseQueue& queue() {
  static auto* instance = new ReleaseQueue;
  return *instance;
}

}  // namespace

int lock_depth() { return depth; }
void set_lock_depth(int value) { depth = value; }

void release_reference(PyObject* object) noexcept {
  if (!object) return;
  if (depth > 0) {
    Py_DECREF(object);
    return;
  }
  ReleaseQueue& q = queue();
  std::lock_guard lock(q.mutex);
  try {
    q.objects.push_back(object);
  } catch (const std::bad_alloc&) {
    return;  // no room to queue it: the object is kept for good, not the process ended
  }
  q.pending.store(true, std::memory_order_release);
}

void drain_released_references() {
  ReleaseQueue& q = queue();
  if (!q.pending.load(std::memory_order_acquire)) return;
  std::vector<PyObject*> pending;
  {
    std::lock_guard lock(q.mutex);
    pending.swap(q.objects);
    q.pending.store(false, std::memory_order_relaxed);
  }
  // A release may run Python code that queues more; those wait for the next drain.
  for (PyObject* object : pending) Py_DECREF(object);
}

}  // namespace vezuzo::python::frame
