# Sources of src/python/evidence_run (listed relative to src/python).
list(APPEND VEZUZO_PYTHON_FRAME_SOURCES
  evidence_run/conformance.cpp
  evidence_run/evaluation_classes.cpp
  evidence_run/evidence_run_class.cpp
  evidence_run/run_builder.cpp)
