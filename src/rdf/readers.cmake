# RDF/XML (raptor2) and N3 readers, added to vezuzo_rdf. Included from
# CMakeLists.txt so the two sets of readers can be worked on separately.
pkg_check_modules(RAPTOR2 REQUIRED IMPORTED_TARGET raptor2)
target_sources(vezuzo_rdf PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/rdfxml_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rdfxml_guard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/n3_cursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/n3_terms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/n3_reader.cpp)
target_link_libraries(vezuzo_rdf PRIVATE PkgConfig::RAPTOR2)
