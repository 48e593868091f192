# Sources of src/python/findings (listed relative to src/python).
list(APPEND VEZUZO_PYTHON_FRAME_SOURCES
  findings/explanation.cpp
  findings/summary_rows.cpp
  findings/projections.cpp
  findings/failure.cpp
  findings/satisfaction.cpp)
