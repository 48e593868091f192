vezuzo_add_library(opt
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/access.cpp
    ${CMAKE_CURRENT_LIST_DIR}/access_query.cpp
    ${CMAKE_CURRENT_LIST_DIR}/footprint.cpp
    ${CMAKE_CURRENT_LIST_DIR}/node_expr_filters.cpp
    ${CMAKE_CURRENT_LIST_DIR}/normalize_schema.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shape_normalizer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/path_normal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/path_folds.cpp
    ${CMAKE_CURRENT_LIST_DIR}/plan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/strata.cpp
  DEPS vezuzo_algebra vezuzo_sparql vezuzo_base)
