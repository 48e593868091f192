# JSON form of the algebra: writers, readers and buffered-content readers.
find_package(nlohmann_json REQUIRED)

set(VEZUZO_ALGEBRA_JSON_DIR ${CMAKE_CURRENT_LIST_DIR})
target_sources(vezuzo_algebra PRIVATE
  ${VEZUZO_ALGEBRA_JSON_DIR}/deserialize.cpp
  ${VEZUZO_ALGEBRA_JSON_DIR}/json_text.cpp
  ${VEZUZO_ALGEBRA_JSON_DIR}/serialize.cpp
  ${VEZUZO_ALGEBRA_JSON_DIR}/read/path_reader.cpp
  ${VEZUZO_ALGEBRA_JSON_DIR}/read/read_errors.cpp
  ${VEZUZO_ALGEBRA_JSON_DIR}/read/reader_support.cpp
  ${VEZUZO_ALGEBRA_JSON_DIR}/read/schema_reader.cpp
  ${VEZUZO_ALGEBRA_JSON_DIR}/read/shape_reader.cpp
  ${VEZUZO_ALGEBRA_JSON_DIR}/read/term_reader.cpp
  ${VEZUZO_ALGEBRA_JSON_DIR}/read/value_type_reader.cpp
  ${VEZUZO_ALGEBRA_JSON_DIR}/write/emitters.cpp
  ${VEZUZO_ALGEBRA_JSON_DIR}/write/path_writer.cpp
  ${VEZUZO_ALGEBRA_JSON_DIR}/write/schema_writer.cpp
  ${VEZUZO_ALGEBRA_JSON_DIR}/write/shape_writer.cpp
  ${VEZUZO_ALGEBRA_JSON_DIR}/write/term_writer.cpp
  ${VEZUZO_ALGEBRA_JSON_DIR}/write/value_type_writer.cpp
)
target_link_libraries(vezuzo_algebra PUBLIC nlohmann_json::nlohmann_json)
