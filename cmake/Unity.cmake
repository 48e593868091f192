# Unity (jumbo) builds, asked for with CMAKE_UNITY_BUILD (scripts/test does
# for its sanitizer tree): each target compiles its sources in batches, so a
# header is parsed and its inline code instrumented once per batch instead of
# once per file. A file whose file-local names clash with those of another
# file of its target compiles on its own: listed here as <target> <file under
# the project folder> pairs. A file that moves must move in this list too.
if(NOT CMAKE_UNITY_BUILD)
  return()
endif()

set(vezuzo_unity_alone
)

while(vezuzo_unity_alone)
  list(POP_FRONT vezuzo_unity_alone target file)
  if(TARGET ${target})
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/${file} TARGET_DIRECTORY ${target}
                 PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endwhile()
