#include "rdf/read/memory_headroom.h"

#include <cstdlib>

namespace vezuzo::rdf {

bool has_headroom(std::size_t bytes) noexcept {
  void* block = std::malloc(bytes);
  // The block is never used: this keeps the compiler from dropping the pair.
  asm volatile("" : : "r"(block) : "memory");
  std::free(block);
  return block != nullptr;
}

}  // namespace vezuzo::rdf
