#pragma once
// The payload of an EvidenceRun: its objects, its JSON text and its lookup
// indexes, whose row numbers are positions in `rows`.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/evidence/run_index.h"
#include "python/frame/py_ref.h"

namespace vezuzo::python::evidence_run {

struct RunRow {
  frame::PyRef evaluation;  // the FocusEvaluation, also held by its statement
  frame::PyRef evidence;    // its Failure or Satisfaction
  bool failed = false;
  std::uint64_t statement = 0;  // authored statement id
};

struct EvidenceRunRecord {
  std::vector<frame::PyRef> statements;  // StatementEvaluation objects
  std::vector<RunRow> rows;
  std::string json;
  evidence::RunIndex index;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> binding_source_ids;
  bool conforms = true;
};

}  // namespace vezuzo::python::evidence_run
