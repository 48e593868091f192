# Sources of src/python/evidence_session (listed relative to src/python).
list(APPEND VEZUZO_PYTHON_FRAME_SOURCES
  evidence_session/stubs.cpp)
