# Sources of src/python/evidence_session (listed relative to src/python).
list(APPEND VEZUZO_PYTHON_FRAME_SOURCES
  evidence_session/run_inputs.cpp
  evidence_session/evidence_session.cpp
  evidence_session/revalidation.cpp
  evidence_session/introspection.cpp)
