vezuzo_add_test(opt_strata_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/strata_test.cpp DEPS vezuzo_opt)
