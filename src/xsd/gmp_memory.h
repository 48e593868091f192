#pragma once
// GMP's allocation functions for the whole process: malloc, realloc and free,
// with a reserve of its own. GMP's rule is that its allocation functions never
// return failure to it (a throw or a long jump out of them has undefined
// results), and its own end the process when memory runs out. When malloc
// fails, these serve GMP from a reserve that nothing else can take, so its
// numbers are still built while the engine's own allocations fail (as
// std::bad_alloc); only when the reserve is spent too does the process end,
// as with GMP's own. The reserve is whole again once GMP has freed what it
// took from it.

namespace vezuzo::xsd {

// Installs them, once and only while GMP's own functions are in place:
// another library of the process may have set its own, whose blocks these
// could not free. Other blocks are malloc's, so numbers made before stay valid.
void use_gmp_memory_with_reserve();

}  // namespace vezuzo::xsd
