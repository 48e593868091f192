# Sources of src/python/repair_session (listed relative to src/python).
list(APPEND VEZUZO_PYTHON_FRAME_SOURCES
  repair_session/plan.cpp
  repair_session/outcome.cpp
  repair_session/session_state.cpp
  repair_session/repair_session.cpp)
# The repair session gates deltas and instantiates plans: the frame library
# needs the repair and gate libraries (linked once the target exists).
cmake_language(DEFER CALL target_link_libraries vezuzo_python_frame PUBLIC vezuzo_repair_gate vezuzo_repair)
