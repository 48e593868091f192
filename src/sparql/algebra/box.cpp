#include "sparql/algebra/box.h"

#include <new>
#include <vector>

namespace vezuzo::sparql::detail {

namespace {
thread_local std::vector<std::pair<void*, Deleter>>* pending = nullptr;
}

void dispose(void* p, Deleter del) noexcept {
  if (pending) {
    try {
      pending->emplace_back(p, del);
      return;
    } catch (const std::bad_alloc&) {
      // No room to queue it: freed now, one level deeper on the stack (the
      // parser bounds how deep the algebra nests).
    }
    del(p);
    return;
  }
  std::vector<std::pair<void*, Deleter>> queue;
  pending = &queue;
  del(p);
  while (!queue.empty()) {
    auto [next, next_del] = queue.back();
    queue.pop_back();
    next_del(next);
  }
  pending = nullptr;
}

}  // namespace vezuzo::sparql::detail
