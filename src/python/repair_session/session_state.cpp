/*
 * Builds the immutable state behind a repair session and runs the engine on it. Opening loads and
 * compiles the shapes, opens an evaluation session over the data, and keeps shared handles to its
 * graphs and schemas after that session is gone. Explanations and node repairs read the stored
 * graphs, while gating opens a new evaluation session each time. Advancing derives a second state
 * and leaves the first as it was. Functions that touch graphs do so inside the session's label
 * scope: the outer ones enter it and then call the workers in the unnamed namespace.
 */
#include "python/repair_session/session_state.h"

#include <string_view>
#include <utility>

#include "engine/dataset/graph_copies.h"
#include "engine/session/validation_request.h"
#include "engine/repair/synthesis.h"
#include "engine/repair/gate.h"
#include "engine/evidence/explain/tree_builder.h"
#include "engine/evidence/explain/explain_runs.h"

namespace vezuzo::python::repair_session {
namespace {

using vezuzo::session::EvaluationSession;
using vezuzo::session::GraphMode;
using vezuzo::session::SessionInput;
using vezuzo::session::SessionOptions;

// Compared with the start of the engine's error message in run_text, so it depends on that
// wording. If the engine's text changed, the error would still come through, but unrecognised.
constexpr std::string_view kStratificationText = "non-stratifiable schema";

// A repair session's errors are plain texts.
template <class T>
base::Result<T> as_text(vezuzo::session::RequestResult<T> result) {
  // Only the message survives; whatever else the request error carries is dropped at this point.
  if (result.ok()) return std::move(result).value();
  return base::fail(std::move(result.take_error().message));
}

// Used both for opening a session and for the baseline of a gate, so the two differ only in the
// inference flag, graph mode and limits they pass in.
SessionOptions options_for(bool run_infer, GraphMode mode, const rules::InferenceLimits& limits) {
  SessionOptions options;
  options.run_infer = run_infer;
  options.inference_limits = limits;
  options.strict = false;  // unsupported features never stop a repair session
  options.graph_mode = mode;
  return options;
}

// A witness run's stratification failure names what it is; its other
// failures (limits met) keep their own texts.
template <class T>
base::Result<T> run_text(base::Result<T> run) {
  if (run.ok()) return run;
  const std::string& message = run.error().message;
  if (message.starts_with(kStratificationText)) return base::fail("non-stratifiable schema: " + message);
  return run;
}

// The schema must be the one whose ids the violations carry, which for gate results is the
// normalized one. One ConstraintRecords serves the whole list.
std::vector<classes::ViolationData> violation_records(const std::vector<shape_eval::Violation>& violations,
                                                      const algebra::Schema& schema) {
  std::vector<classes::ViolationData> out;
  out.reserve(violations.size());
  classes::ConstraintRecords records;
  for (const shape_eval::Violation& violation : violations) {
    out.push_back(classes::violation_data(violation, schema, records));
  }
  return out;
}

// Must run inside the scope set up by open_state, as both documents are parsed here. Shapes are
// loaded and compiled before the data is looked at, so a bad shapes document is the error reported
// when both are bad.
base::Result<SessionState> open_labelled_state(StateInputs inputs) {
  namespace front = vezuzo::session;
  VZ_ASSIGN_OR_RETURN(parse::ParsedRdf shapes,
                      as_text(front::load_input(front::InputRole::Shapes, inputs::document_source(inputs.shapes),
                                                inputs.base)));
  VZ_ASSIGN_OR_RETURN(shape_eval::SharedPreparation preparation, as_text(front::compile_shapes(std::move(shapes))));
  std::optional<rdf::Graph> data;
  if (inputs.data) {
    VZ_ASSIGN_OR_RETURN(parse::ParsedRdf loaded,
                        as_text(front::load_input(front::InputRole::Data, inputs::document_source(*inputs.data),
                                                  inputs.base)));
    data = std::move(loaded.graph);
  }
  // Kept in the state as well, because gated_records later chooses its input and graph mode by it.
  const bool separate = data.has_value();
  SessionInput input = separate ? SessionInput::separate(std::move(*data)) : SessionInput::embedded();
  VZ_ASSIGN_OR_RETURN(vezuzo::session::SessionPtr opened,
                      as_text(front::open_session(preparation, std::move(input),
                                                  options_for(inputs.run_infer, GraphMode::Union,
                                                              inputs.inference_limits))));
  EvaluationSession& s = *opened;
  const shape_eval::CompiledPreparation& prep = *preparation;

  SessionState state;
  // Compilation messages come first and inference messages after them; both end up in the one list
  // that Python sees as diagnostics.
  for (const auto& diagnostic : prep.diagnostics) state.diagnostics.push_back(diagnostic.text());
  for (const std::string& text : s.inference_diagnostics()) state.diagnostics.push_back(text);
  state.preparation = preparation;
  // The graph before inference. It is kept beside evaluated_graph because a gate has to infer
  // again from the asserted triples once a delta has changed them.
  state.asserted_graph = s.asserted_graph();
  state.has_separate_data = separate;
  state.run_infer = inputs.run_infer;
  state.inference_limits = inputs.inference_limits;
  // Both schemas go through the session's relabelling, so they are read together with its graphs.
  // The statement map holds just statement numbers and is taken over unchanged.
  VZ_ASSIGN_OR_RETURN(state.source_schema, s.relabelled_preparation(prep.source_schema));
  VZ_ASSIGN_OR_RETURN(state.normalized_schema, s.relabelled_preparation(prep.normalized_schema));
  state.statement_map = prep.statement_map;
  state.evaluated_graph = s.evaluated_graph();
  if (separate) {
    // Values may be looked up in the shapes graph, under the labels the
    // caller sees for its nodes.
    state.context_graph = std::make_shared<const rdf::Graph>(s.data_with_shapes_graph());
  } else {
    // Must be the same handle and not an equal copy: advanced_graphs compares the two pointers to
    // learn whether one graph serves both roles.
    state.context_graph = state.evaluated_graph;
  }
  return state;
}

// Fills every field except labels, which advanced_state adds. Schemas, preparation and map are
// shared with the old state; the graphs are new objects, so the old session still sees its own.
SessionState advanced_graphs(const SessionState& state, const vezuzo::session::RepairDelta& delta) {
  SessionState next;
  next.diagnostics = state.diagnostics;
  next.preparation = state.preparation;
  // The delta goes onto the evaluated graph, so earlier inferences are carried along as ordinary
  // triples. With 13 evaluated triples, 3 of them inferred, and a delta adding one absent triple,
  // the new graph has 14, and all count as asserted from here on.
  next.evaluated_graph = std::make_shared<const rdf::Graph>(dataset::apply_ntriples_delta(*state.evaluated_graph, delta));
  next.asserted_graph = next.evaluated_graph;
  // One graph serves both roles when the data is the shapes graph itself.
  next.context_graph = state.context_graph == state.evaluated_graph
                           ? next.evaluated_graph
                           : std::make_shared<const rdf::Graph>(
                                 dataset::apply_ntriples_delta(*state.context_graph, delta));
  next.has_separate_data = state.has_separate_data;
  // Later gates on the new state take this flag, so they do not infer again on a graph that
  // already contains the inferred triples.
  next.run_infer = false;
  next.inference_limits = state.inference_limits;
  // Tells gated_records to take its input from asserted_graph even without separate data. The
  // embedded input would return to the graph of the compiled shapes and lose the delta.
  next.materialized = true;
  next.source_schema = state.source_schema;
  next.normalized_schema = state.normalized_schema;
  next.statement_map = state.statement_map;
  return next;
}

base::Result<GateRecords> gated_records(const SessionState& state, const vezuzo::session::RepairDelta& delta) {
  // A fresh baseline per call: evaluation sessions are not shared between
  // threads. The compiled preparation is reused.
  SessionInput input = state.has_separate_data || state.materialized ? SessionInput::separate(*state.asserted_graph)
                                                                     : SessionInput::embedded();
  // Three cases arise. Separate data gives a separate input in Union mode; an embedded session not
  // yet advanced gives the embedded input in Data mode; an embedded session after advance gives
  // its own graph as separate input, still in Data mode.
  const GraphMode mode = state.has_separate_data ? GraphMode::Union : GraphMode::Data;
  VZ_ASSIGN_OR_RETURN(vezuzo::session::SessionPtr baseline,
                      as_text(vezuzo::session::open_session(state.preparation, std::move(input),
                                                            options_for(state.run_infer, mode,
                                                                        state.inference_limits))));
  // The delta is handed to the engine together with the baseline, which is local to this call.
  // Neither the stored graphs nor the caller's state change, whatever the verdict.
  repair::Gated gated = repair::gate_delta(*baseline, delta);
  if (!gated.ok()) return base::fail(gated.error->text());
  // Violations are resolved against the normalized schema, unlike witnesses, which are explained
  // against the source schema.
  const algebra::Schema& schema = *state.normalized_schema;
  GateRecords records;
  records.fixed = violation_records(gated.outcome.fixed, schema);
  records.introduced = violation_records(gated.outcome.introduced, schema);
  records.remaining = violation_records(gated.outcome.remaining, schema);
  return records;
}

// The evaluated and context graphs are passed side by side. They are one graph for embedded data;
// with separate data the context graph also offers the shapes graph for value lookups.
base::Result<std::vector<evidence::FocusFailure>> witnesses_of(const SessionState& state,
                                                               std::optional<algebra::ShapeId> shape) {
  if (!shape) {
    return run_text(evidence::explain_failures(*state.evaluated_graph, *state.context_graph, *state.source_schema));
  }
  return run_text(
      evidence::explain_failures_for_shape(*state.evaluated_graph, *state.context_graph, *state.source_schema, *shape));
}

base::Result<std::vector<evidence::FocusSatisfaction>> satisfactions_of(const SessionState& state,
                                                                        algebra::ShapeId shape) {
  return run_text(
      evidence::explain_satisfactions_for_shape(*state.evaluated_graph, *state.context_graph, *state.source_schema, shape));
}

// Explains why the node fails the shape, then derives the tree from that explanation and the
// arena. An empty optional inside a good result means the node conforms, which callers must keep
// apart from an error.
base::Result<std::optional<repair::RepairTree>> node_repair(const SessionState& state, const rdf::Term& node,
                                                            algebra::ShapeId shape) {
  const algebra::Schema& schema = *state.source_schema;
  // repair_node_against has already checked the id, but this function is also reachable through
  // state_node_repair, and the arena must not be indexed past its end.
  if (shape >= schema.arena.size()) return base::fail(evidence::unknown_shape_text(shape, schema.arena.size()));
  VZ_ASSIGN_OR_RETURN(std::optional<evidence::FocusFailure> found,
                      run_text(evidence::failure_of_node_against(*state.context_graph, schema, node, shape)));
  if (!found) return std::optional<repair::RepairTree>();
  return std::optional<repair::RepairTree>(repair::repair_tree_for_failure(*found, schema.arena));
}

}  // namespace

// The label counter has to exist before anything is parsed, so the whole opening runs under it. It
// is attached to the state only on success; after a failure it is dropped with the local pointer.
base::Result<SessionState> open_state(StateInputs inputs) {
  auto counter = std::make_shared<labels::SessionLabels>();
  base::Result<SessionState> opened = counter->run([&] { return open_labelled_state(std::move(inputs)); });
  if (opened.ok()) opened.value().labels = std::move(counter);
  return opened;
}

// The graphs are rebuilt in the old session's label scope, and the new state then gets a
// continuation of those labels instead of the same handle. A state without labels leads to one
// without labels.
SessionState advanced_state(const SessionState& state, const vezuzo::session::RepairDelta& delta) {
  SessionState next = labels::in_scope(state.labels, [&] { return advanced_graphs(state, delta); });
  if (state.labels) next.labels = state.labels->continued();
  return next;
}

// The scope covers the baseline and the gating as one unit, so both work under the session's
// labels.
base::Result<GateRecords> gate_state(const SessionState& state, const vezuzo::session::RepairDelta& delta) {
  return labels::in_scope(state.labels, [&] { return gated_records(state, delta); });
}

base::Result<std::vector<evidence::FocusFailure>> state_witnesses(const SessionState& state,
                                                                  std::optional<algebra::ShapeId> shape) {
  return labels::in_scope(state.labels, [&] { return witnesses_of(state, shape); });
}

base::Result<std::vector<evidence::FocusSatisfaction>> state_satisfactions(const SessionState& state,
                                                                           algebra::ShapeId shape) {
  return labels::in_scope(state.labels, [&] { return satisfactions_of(state, shape); });
}

base::Result<std::optional<repair::RepairTree>> state_node_repair(const SessionState& state, const rdf::Term& node,
                                                                  algebra::ShapeId shape) {
  return labels::in_scope(state.labels, [&] { return node_repair(state, node, shape); });
}


// Trims outer whitespace first and angle brackets second. A space, <ex:S> and a newline give first
// = 1 and a last index of 6, so six characters remain, and stripping the brackets leaves ex:S.
// Whitespace inside the brackets is kept and becomes part of the name.
base::Result<algebra::ShapeId> shape_named(const algebra::Schema& schema, std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  // Text that is empty or all whitespace has no first position, and substr would throw on npos, so
  // it becomes an empty view instead.
  text = first == std::string_view::npos ? std::string_view() : text.substr(first, text.find_last_not_of(kSpace) - first + 1);
  while (text.starts_with('<')) text.remove_prefix(1);
  while (text.ends_with('>')) text.remove_suffix(1);
  // Looks up the trimmed name, and the error quotes that same trimmed form, so the message shows
  // what was really searched for.
  std::optional<algebra::ShapeId> id = evidence::find_shape_by_name(schema, text);
  if (!id) return base::fail("no shape named <" + std::string(text) + "> in the schema");
  return *id;
}

}  // namespace vezuzo::python::repair_session
