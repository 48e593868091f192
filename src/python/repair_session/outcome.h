#pragma once
// RepairOutcome: the gate's verdict on a delta, as Violation objects that
// every access hands back unchanged, with the two flags the gate computed.

#include <vector>

#include "python/frame/class_table.h"
#include "python/frame/py_ref.h"

namespace vezuzo::python::repair_session {

struct RepairOutcomeRecord {
  std::vector<frame::PyRef> fixed;
  std::vector<frame::PyRef> introduced;
  std::vector<frame::PyRef> remaining;
  bool is_sound = true;
  bool is_progress = false;
};

// Sound: nothing introduced; progress: sound and something fixed.
frame::Result<frame::PyRef> new_repair_outcome(std::vector<frame::PyRef> fixed, std::vector<frame::PyRef> introduced,
                                               std::vector<frame::PyRef> remaining);

}  // namespace vezuzo::python::repair_session
