# Unit tests of the query evaluator, and the W3C query evaluation suite.
set(VEZUZO_EVAL_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
vezuzo_add_test(sparql_eval_test
  SOURCES
    ${VEZUZO_EVAL_TEST_DIR}/bound_paths_test.cpp
    ${VEZUZO_EVAL_TEST_DIR}/builtins_test.cpp
    ${VEZUZO_EVAL_TEST_DIR}/case_mapping_test.cpp
    ${VEZUZO_EVAL_TEST_DIR}/dense_id_adapter_test.cpp
    ${VEZUZO_EVAL_TEST_DIR}/evaluator_test.cpp
    ${VEZUZO_EVAL_TEST_DIR}/memory_store_test.cpp
    ${VEZUZO_EVAL_TEST_DIR}/regex_test.cpp
    ${VEZUZO_EVAL_TEST_DIR}/streaming_test.cpp
    ${VEZUZO_EVAL_TEST_DIR}/value_filters_test.cpp
  DEPS vezuzo_sparql)

# sparql_eval_suite: the W3C query evaluation tests against the in-memory store.
vezuzo_add_test(sparql_eval_suite
  SOURCES
    ${VEZUZO_EVAL_TEST_DIR}/suite/eval_suite_test.cpp
    ${VEZUZO_EVAL_TEST_DIR}/suite/memory_suite_store.cpp
    ${VEZUZO_EVAL_TEST_DIR}/suite/expected_results.cpp
    ${VEZUZO_EVAL_TEST_DIR}/suite/result_compare.cpp
  DEPS vezuzo_sparql vezuzo_rdf)
target_compile_definitions(sparql_eval_suite PRIVATE
  VEZUZO_EVAL_SUITE_DIR="${VEZUZO_EVAL_TEST_DIR}/suite")
