# Sources of src/python/delta (listed relative to src/python).
list(APPEND VEZUZO_PYTHON_FRAME_SOURCES
  delta/term_argument.cpp
  delta/repair_delta.cpp)
