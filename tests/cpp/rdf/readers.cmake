# Tests of the RDF/XML reader (the N3 reader's tests are part of rdf_tests).
vezuzo_add_test(rdfxml_reader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rdfxml_reader_test.cpp
  DEPS vezuzo_rdf)
