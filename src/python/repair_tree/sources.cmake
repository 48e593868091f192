# Sources of src/python/repair_tree (listed relative to src/python).
list(APPEND VEZUZO_PYTHON_FRAME_SOURCES
  repair_tree/stubs.cpp)
