# Sources of src/python/repair_session (listed relative to src/python).
list(APPEND VEZUZO_PYTHON_FRAME_SOURCES
  repair_session/stubs.cpp)
