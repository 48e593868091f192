# Sources of src/python/repair_tree (listed relative to src/python).
list(APPEND VEZUZO_PYTHON_FRAME_SOURCES
  repair_tree/tree_text.cpp
  repair_tree/repair_origin.cpp
  repair_tree/hole.cpp
  repair_tree/choice.cpp
  repair_tree/repair_tree.cpp)
