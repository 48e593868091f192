# Unit tests of the query evaluator, and the W3C query evaluation suite.
set(VEZUZO_EVAL_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})
vezuzo_add_test(sparql_eval_test
  SOURCES
    ${VEZUZO_EVAL_TEST_DIR}/builtins_test.cpp
    ${VEZUZO_EVAL_TEST_DIR}/memory_store_test.cpp
    ${VEZUZO_EVAL_TEST_DIR}/regex_test.cpp
  DEPS vezuzo_sparql)
