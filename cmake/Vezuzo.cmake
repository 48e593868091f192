# Shared settings for every target of the project.

set(VEZUZO_WARNINGS -Wall -Wextra)
# Only our targets take these; library headers come in as -isystem.
if(VEZUZO_WERROR)
  list(APPEND VEZUZO_WARNINGS -Werror)
endif()
set(VEZUZO_SRC_ROOT ${PROJECT_SOURCE_DIR}/src)

if(VEZUZO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# The public conformance suites ship in the repository; $VEZUZO_TESTSUITES
# overrides this at run time.
set(VEZUZO_DEFAULT_TESTSUITES ${PROJECT_SOURCE_DIR}/tests/suites)
configure_file(${CMAKE_CURRENT_LIST_DIR}/test_paths.h.in
               ${PROJECT_BINARY_DIR}/generated/vezuzo_test_paths.h @ONLY)

include(Dependencies)

# vezuzo_add_library(<layer> SOURCES ... [DEPS ...] [PKG ...])
# Builds the library vezuzo_<layer> with src/ as include root: static, or
# shared in a tree configured with VEZUZO_SHARED_LIBS.
function(vezuzo_add_library layer)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(VEZUZO_SHARED_LIBS)
    add_library(vezuzo_${layer} SHARED ${ARG_SOURCES})
  else()
    add_library(vezuzo_${layer} STATIC ${ARG_SOURCES})
  endif()
  target_include_directories(vezuzo_${layer} PUBLIC ${VEZUZO_SRC_ROOT})
  target_compile_options(vezuzo_${layer} PRIVATE ${VEZUZO_WARNINGS})
  if(ARG_DEPS)
    target_link_libraries(vezuzo_${layer} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# vezuzo_add_test(<name> SOURCES ... [DEPS ...])
# A GoogleTest executable registered with ctest under <name>.
function(vezuzo_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${VEZUZO_SRC_ROOT} ${PROJECT_SOURCE_DIR}/tests/cpp
                                              ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${VEZUZO_WARNINGS})
  # Tests build texts with operator+ everywhere, where optimised g++ 12 warns
  # -Wrestrict inside libstdc++ (GCC bug 105651, see RestrictWarnings.cmake).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# vezuzo_add_subdirs()
# Adds every direct subfolder of the current folder that holds a CMakeLists.txt,
# so a new unit joins the build by appearing.
function(vezuzo_add_subdirs)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
