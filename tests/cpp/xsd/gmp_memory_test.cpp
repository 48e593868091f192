// GMP builds its numbers while the process is out of address space, from a
// reserve that is whole again once they are freed. Without it, GMP ends the
// process. It sets an address-space limit and GMP's
// allocation functions for the whole process, so it runs in its own binary.

#include "xsd/gmp_memory.h"

#include <gmp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstddef>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace vezuzo::xsd {
namespace {

std::size_t address_space_in_use() {
  std::ifstream status("/proc/self/status");
  std::string key;
  std::size_t kilobytes = 0;
  while (status >> key) {
    if (key == "VmSize:" && status >> kilobytes) return kilobytes << 10;
  }
  return 0;
}

// Takes every block of address space the limit leaves, down to small ones.
std::vector<std::unique_ptr<char[]>> take_all_memory() {
  std::vector<std::unique_ptr<char[]>> held;
  held.reserve(1 << 16);  // room for every block, and the test's own
  for (std::size_t size = std::size_t{1} << 20; size >= 64; size /= 4) {
    try {
      while (held.size() < held.capacity()) held.emplace_back(new char[size]);
    } catch (const std::bad_alloc&) {
    }
  }
  return held;
}

TEST(GmpMemory, BuildsNumbersWhenMemoryRunsOutAgainAndAgain) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit";
#endif
  use_gmp_memory_with_reserve();
  const std::string digits(200000, '7');  // a number of about 83 KB
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit limited = saved;
  limited.rlim_cur = address_space_in_use() + (std::size_t{64} << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // No test macro while memory is taken: they allocate.
    bool starved = false;
    int read = -1;
    std::size_t length = 0;
    {
      auto held = take_all_memory();
      try {
        held.emplace_back(new char[std::size_t{1} << 20]);
      } catch (const std::bad_alloc&) {
        starved = true;
      }
      mpz_t number;
      mpz_init(number);
      read = mpz_set_str(number, digits.c_str(), 10);
      mpz_mul(number, number, number);
      length = mpz_sizeinbase(number, 10);
      mpz_clear(number);
    }
    EXPECT_TRUE(starved);
    EXPECT_EQ(read, 0);
    EXPECT_GE(length, 2 * digits.size() - 1);
  }
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
}

}  // namespace
}  // namespace vezuzo::xsd
