vezuzo_add_test(opt_strata_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/strata_test.cpp DEPS vezuzo_opt)
vezuzo_add_test(opt_normalize_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shape_normalizer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/normalize_schema_test.cpp
  DEPS vezuzo_opt)
vezuzo_add_test(opt_plan_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/plan_test.cpp DEPS vezuzo_opt)
vezuzo_add_test(opt_access_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/access_test.cpp DEPS vezuzo_opt)
vezuzo_add_test(opt_footprint_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/footprint_test.cpp DEPS vezuzo_opt)
vezuzo_add_test(opt_normalize_meaning_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/normalize_meaning_test.cpp DEPS vezuzo_opt)
