# Finds every system library the build links before any target asks for it,
# so a machine without them stops at the first missing one with the Debian
# package that provides it, instead of a bare "not found" deep in a layer.

find_package(PkgConfig QUIET)
if(NOT PKG_CONFIG_FOUND)
  message(FATAL_ERROR "pkg-config not found: install the Debian package pkg-config")
endif()

function(vezuzo_require_pkg module package)
  pkg_check_modules(VEZUZO_CHECK_${module} QUIET ${module})
  if(NOT VEZUZO_CHECK_${module}_FOUND)
    message(FATAL_ERROR "${module} not found (pkg-config): install the Debian package ${package} "
                        "(bash scripts/setup installs every package the build needs)")
  endif()
endfunction()

function(vezuzo_require_cmake_package name package)
  find_package(${name} QUIET ${ARGN})
  if(NOT ${name}_FOUND)
    message(FATAL_ERROR "${name} not found (CMake package): install the Debian package ${package} "
                        "(bash scripts/setup installs every package the build needs)")
  endif()
endfunction()

vezuzo_require_pkg(serd-0 libserd-dev)
vezuzo_require_pkg(raptor2 libraptor2-dev)
vezuzo_require_pkg(re2 libre2-dev)
vezuzo_require_pkg(gmpxx libgmp-dev)
vezuzo_require_cmake_package(absl libabsl-dev)
vezuzo_require_cmake_package(nlohmann_json nlohmann-json3-dev)
vezuzo_require_cmake_package(OpenSSL libssl-dev)
if(VEZUZO_TESTS)
  vezuzo_require_cmake_package(GTest "libgtest-dev and libgmock-dev")
endif()
if(VEZUZO_BENCH)
  vezuzo_require_cmake_package(benchmark libbenchmark-dev)
endif()
