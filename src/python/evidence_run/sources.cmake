# Sources of src/python/evidence_run (listed relative to src/python).
list(APPEND VEZUZO_PYTHON_FRAME_SOURCES
  evidence_run/stubs.cpp)
