#pragma once
// What a RepairSession holds and the engine work behind its members, done
// without the interpreter lock and without touching Python objects. The
// engine's evaluation session is used only while a state is built (and
// while a delta is gated) and then dropped: the state keeps shares of the
// compiled shapes graph, the relabelled schemas and the graphs, never
// changes, and may be read by several threads at once.
//
// Errors are the texts the members raise as ValueError: loading and
// compiling texts, the session-open text, "non-stratifiable schema: {}",
// and the witness runs' own limits.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "algebra/schema.h"
#include "base/result.h"
#include "engine/shape_eval/preparation.h"
#include "engine/evidence/evidence.h"
#include "engine/repair/repair_tree.h"
#include "engine/session/session.h"
#include "engine/shape_eval/violations.h"
#include "python/classes/algebra_result.h"
#include "python/inputs/graph_input.h"
#include "python/labels/session_labels.h"
#include "rdf/graph.h"

namespace vezuzo::python::repair_session {

using SharedSchema = std::shared_ptr<const algebra::Schema>;
using SharedGraph = std::shared_ptr<const rdf::Graph>;
using StatementMap = std::shared_ptr<const std::vector<std::uint64_t>>;

struct SessionState {
  std::vector<std::string> diagnostics;
  shape_eval::SharedPreparation preparation;
  // The data as the evaluation session was opened on it (before rules); for
  // an advanced state, the patched evaluated graph.
  SharedGraph asserted_graph;
  bool has_separate_data = false;
  bool run_infer = true;
  rules::InferenceLimits inference_limits;
  bool materialized = false;
  SharedSchema source_schema;      // authored, relabelled like the graphs
  SharedSchema normalized_schema;  // relabelled the same way
  StatementMap statement_map;      // authored statement -> normalized statement
  SharedGraph evaluated_graph;     // data with inferred triples, caller's labels
  SharedGraph context_graph;       // evaluated graph joined with the shapes graph when data came apart
  // Where the state's engine work and the objects it hands out draw blank-node
  // labels; open_state and advanced_state set it, members run in its scope.
  labels::Shared labels;
};

struct StateInputs {
  inputs::InputSource shapes;
  std::optional<inputs::InputSource> data;
  std::optional<std::string> base;
  bool run_infer = true;
  rules::InferenceLimits inference_limits;
};

// Loads, compiles and evaluates once, under a label counter of its own.
base::Result<SessionState> open_state(StateInputs inputs);

// The state over the evaluated and context graphs with the delta applied;
// no re-evaluation and no rules. Its labels number on after the ones drawn
// for `state` so far, so none names a node it holds.
SessionState advanced_state(const SessionState& state, const vezuzo::session::RepairDelta& delta);

// The gate's three lists as plain records (fixed, introduced, remaining),
// ids referring to the normalized schema.
struct GateRecords {
  std::vector<classes::ViolationData> fixed;
  std::vector<classes::ViolationData> introduced;
  std::vector<classes::ViolationData> remaining;
};
base::Result<GateRecords> gate_state(const SessionState& state, const vezuzo::session::RepairDelta& delta);

// Failing pairs of every statement, or of the statements of one shape.
base::Result<std::vector<evidence::FocusFailure>> state_witnesses(const SessionState& state,
                                                                  std::optional<algebra::ShapeId> shape);
base::Result<std::vector<evidence::FocusSatisfaction>> state_satisfactions(const SessionState& state,
                                                                           algebra::ShapeId shape);
// The repair tree that makes `node` conform to `shape`; none when it does.
base::Result<std::optional<repair::RepairTree>> state_node_repair(const SessionState& state, const rdf::Term& node,
                                                                  algebra::ShapeId shape);

// The shape a caller's name text means: white space around it and any
// leading "<" and trailing ">" removed. Error: "no shape named <{}> in the
// schema" with the stripped text.
base::Result<algebra::ShapeId> shape_named(const algebra::Schema& schema, std::string_view text);

}  // namespace vezuzo::python::repair_session
