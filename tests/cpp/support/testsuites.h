#pragma once
// Locating the public conformance suites: $VEZUZO_TESTSUITES when set, else the
// shared folder beside the checkout. An absent folder skips the suite, except
// under CI=true, where it fails.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vezuzo::testing {

inline std::optional<std::string> testsuites_root() {
  const char* env = std::getenv("VEZUZO_TESTSUITES");
  std::string root = env && *env ? env : VEZUZO_DEFAULT_TESTSUITES;
  if (std::filesystem::is_directory(root)) return root;
  return std::nullopt;
}

inline bool running_in_ci() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

}  // namespace vezuzo::testing

// Use at the top of a suite test: yields the root path or skips/fails the test.
#define VZ_REQUIRE_TESTSUITES(var)                                                  \
  std::string var;                                                                  \
  do {                                                                              \
    auto vz_root_ = ::vezuzo::testing::testsuites_root();                           \
    if (!vz_root_) {                                                                \
      if (::vezuzo::testing::running_in_ci()) FAIL() << "test suites folder absent"; \
      GTEST_SKIP() << "test suites folder absent; set VEZUZO_TESTSUITES";           \
    }                                                                               \
    var = *vz_root_;                                                                \
  } while (0)
