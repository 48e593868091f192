#pragma once
// Locating the public conformance suites: $VEZUZO_TESTSUITES when set, else
// tests/suites in the checkout. The repository holds them, so an absent folder
// is a broken checkout or a wrong override: the test fails, it never skips.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "vezuzo_test_paths.h"

namespace vezuzo::testing {

inline std::string testsuites_path() {
  const char* env = std::getenv("VEZUZO_TESTSUITES");
  return env && *env ? env : VEZUZO_DEFAULT_TESTSUITES;
}

inline std::optional<std::string> testsuites_root() {
  std::string root = testsuites_path();
  if (std::filesystem::is_directory(root)) return root;
  return std::nullopt;
}

}  // namespace vezuzo::testing

// Use at the top of a suite test: yields the root path or fails the test.
#define VZ_REQUIRE_TESTSUITES(var)                                                   \
  std::string var;                                                                   \
  do {                                                                               \
    auto vz_root_ = ::vezuzo::testing::testsuites_root();                            \
    if (!vz_root_) FAIL() << "test suites folder absent: "                           \
                          << ::vezuzo::testing::testsuites_path();                   \
    var = *vz_root_;                                                                 \
  } while (0)
