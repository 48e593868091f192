# Sources of src/python/delta (listed relative to src/python).
list(APPEND VEZUZO_PYTHON_FRAME_SOURCES
  delta/stubs.cpp)
