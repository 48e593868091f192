vezuzo_add_test(algebra_json_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/buffered_content_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/json_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/malformed_input_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/round_trip_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/reader_errors_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/writer_test.cpp
  DEPS vezuzo_algebra)
