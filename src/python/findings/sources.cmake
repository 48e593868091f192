# Sources of src/python/findings (listed relative to src/python).
list(APPEND VEZUZO_PYTHON_FRAME_SOURCES
  findings/stubs.cpp)
