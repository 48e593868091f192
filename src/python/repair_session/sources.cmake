# Sources of src/python/repair_session (listed relative to src/python).
list(APPEND VEZUZO_PYTHON_FRAME_SOURCES
  repair_session/plan.cpp
  repair_session/outcome.cpp
  repair_session/session_state.cpp
  repair_session/repair_session.cpp)
