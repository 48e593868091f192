# The query evaluator and its in-memory store join the vezuzo_sparql library.
target_sources(vezuzo_sparql PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/aggregate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bgp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builtins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/case_mapping.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cast.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cursor_basic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/evaluator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/executor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/expression_eval.cpp
  ${CMAKE_CURRENT_LIST_DIR}/join_eval.cpp
  ${CMAKE_CURRENT_LIST_DIR}/memory_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modifier_eval.cpp
  ${CMAKE_CURRENT_LIST_DIR}/path_eval.cpp
  ${CMAKE_CURRENT_LIST_DIR}/query_run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/regex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slot_collector.cpp
  ${CMAKE_CURRENT_LIST_DIR}/string_functions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/term_compare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/value_bridge.cpp
)
pkg_check_modules(VEZUZO_RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(VEZUZO_GMPXX REQUIRED IMPORTED_TARGET gmpxx gmp)
find_package(OpenSSL REQUIRED)
target_link_libraries(vezuzo_sparql PUBLIC vezuzo_xsd PkgConfig::VEZUZO_RE2 PkgConfig::VEZUZO_GMPXX OpenSSL::Crypto)
