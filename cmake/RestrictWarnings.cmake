# g++ 12 at -O2 and above warns -Wrestrict inside libstdc++ once it inlines
# operator+(const char*, std::string&&) (GCC bug 105651, fixed in g++ 13):
# a false positive about the library's own insert. It is silenced for the
# files where it arises, in optimised builds only, so any other -Wrestrict
# still shows. A file that moves must move in this list too.
if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13))
  return()
endif()

# <target> <file under the project folder> pairs.
set(vezuzo_restrict_false_positives
  vezuzo_algebra        src/algebra/json/json_text.cpp
  vezuzo_algebra        src/algebra/json/read/read_errors.cpp
  vezuzo_lower          src/parse/lower/reading.cpp
  vezuzo_repair         src/engine/repair/repair_tree.cpp
  vezuzo_report         src/engine/report/default_messages.cpp
  vezuzo_report         src/engine/report/report_run.cpp
  vezuzo_shacl_sparql   src/engine/shacl_sparql/native/path_closure.cpp
  vezuzo_shape_eval     src/engine/shape_eval/validation_run.cpp
  vezuzo_python_frame   src/python/findings/summary_rows.cpp
  vezuzo_python_frame   src/python/frame/call_error.cpp
  shacl_sparql_bench    bench/engine/shacl_sparql/constraint_bench.cpp
  opt_schema_pipeline_bench bench/opt/schema_pipeline_bench.cpp
  sparql_eval_benchmark bench/sparql/eval/social_graph.cpp)

while(vezuzo_restrict_false_positives)
  list(POP_FRONT vezuzo_restrict_false_positives target file)
  if(TARGET ${target})
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/${file} TARGET_DIRECTORY ${target} APPEND
                 PROPERTY COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict>)
  endif()
endwhile()
