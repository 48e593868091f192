#pragma once
// The payload of an EvidenceRun: its objects, its JSON text and the two
// lookup indexes. Row indexes in the indexes are positions in `rows`,
// ascending (statement order).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"
#include "absl/strings/string_view.h"
#include "python/frame/py_ref.h"

namespace vezuzo::python::evidence_run {

struct RunRow {
  frame::PyRef evaluation;  // the FocusEvaluation, also held by its statement
  frame::PyRef evidence;    // its Failure or Satisfaction
  bool failed = false;
  std::uint64_t statement = 0;  // authored statement id
};

using RowIndex = absl::flat_hash_map<std::string, std::vector<std::size_t>>;

struct EvidenceRunRecord {
  std::vector<frame::PyRef> statements;  // StatementEvaluation objects
  std::vector<RunRow> rows;
  std::vector<std::string> covered_shapes;
  std::string json;
  RowIndex focus_index;
  // Under every name a shape has, not only the first.
  RowIndex shape_index;
  absl::flat_hash_set<std::string> schema_shape_names;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> binding_source_ids;
  bool conforms = true;
};

// An IRI's text without its one pair of angle brackets; other texts as given.
inline std::string_view focus_key(std::string_view text) {
  if (text.size() >= 2 && text.front() == '<' && text.back() == '>') return text.substr(1, text.size() - 2);
  return text;
}

// Looks a text up in the indexes without making a string.
inline absl::string_view lookup_key(std::string_view text) { return absl::string_view(text.data(), text.size()); }

}  // namespace vezuzo::python::evidence_run
