#pragma once
// The payload of an EvidenceRun: its objects, what its JSON text needs
// besides them, and its lookup indexes, whose row numbers are positions in
// `rows`. The text is written when asked for (run_json), from the trees the
// objects hold: most runs are never written, and a large one's text is
// bigger than the run.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/evidence/run.h"
#include "engine/evidence/run_index.h"
#include "python/frame/call_error.h"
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
  // The engine's statement records without their foci (those are the
  // objects'), in the order of `statements`, and the constraint catalog.
  std::vector<evidence::StatementEvaluation> headers;
  evidence::ConstraintCatalog constraints;
  evidence::RunIndex index;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> binding_source_ids;
  bool conforms = true;
  // The size of the last JSON text written: the next one reserves it rather
  // than growing a gigabyte by doubling.
  mutable std::size_t json_size = 0;
};

// The run's JSON text; Ctrl-C stops it (ValueError "interrupted" under the
// KeyboardInterrupt).
frame::Result<std::string> run_json(const EvidenceRunRecord& record);
// The run's JSON as json.loads reads its text, a new value on every call;
// stopped the same way.
frame::Result<frame::PyRef> run_dict(const EvidenceRunRecord& record);
// The run's compact JSON text, written from the same trees one focus at a
// time, and what json.loads reads of it, a new value on every call; stopped
// the same way.
frame::Result<std::string> run_compact_json(const EvidenceRunRecord& record, bool include_catalog);
frame::Result<frame::PyRef> run_compact_dict(const EvidenceRunRecord& record, bool include_catalog);

}  // namespace vezuzo::python::evidence_run
