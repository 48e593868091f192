// RepairSession: the Python entry point of the repair road. Every member
// takes a shared borrow only; engine work runs without the interpreter lock
// and Python objects are made after it is taken back.

#include <array>
#include <string>
#include <utility>

#include "base/flat_hash_table.h"
#include "algebra/constraint_kind.h"
#include "algebra/render/compact_notation.h"
#include "algebra/render/description.h"
#include "engine/dataset/graph_copies.h"
#include "engine/evidence/explain/tree_builder.h"
#include "python/calls/call_arguments.h"
#include "python/classes/algebra_result.h"
#include "python/classes/record_access.h"
#include "python/delta/repair_delta.h"
#include "python/delta/term_argument.h"
#include "python/findings/failure.h"
#include "python/frame/arguments.h"
#include "python/frame/conversions.h"
#include "python/frame/field_getters.h"
#include "python/inputs/input_arguments.h"
#include "python/repair_session/classes.h"
#include "python/repair_session/outcome.h"
#include "python/repair_session/session_state.h"
#include "python/repair_tree/repair_tree.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::repair_session {
namespace {

using classes::with_record;
using frame::PyRef;
using frame::Result;
using Record = SessionState;
using RepairDelta = vezuzo::session::RepairDelta;

using frame::as_cfunction;

// Turns a failed engine result into the Python ValueError and hands a good one on unchanged.
// Callers use it after without_lock has returned, so the error is raised with the interpreter lock
// held.
template <class T>
Result<T> value_or_error(base::Result<T> result) {
  return inputs::or_value_error(std::move(result));
}

// Binds a method's arguments and runs `body` on the record under a shared borrow.
template <std::size_t N, class Body>
PyObject* session_method(const frame::ArgumentSpec& spec, PyObject* self, PyObject* args, PyObject* kwargs,
                         Body&& body) {
  // The slots start as null, so an optional argument the caller left out reaches the body as a
  // null pointer; describe_shape_pretty relies on this for width. N has to equal the number of
  // parameter names in the spec, because the body indexes slots by the position of the name. A
  // binding error returns before the body runs.
  return with_record<Record>(self, [&](Record& state) -> Result<PyRef> {
    std::array<PyObject*, N> slots{};
    PY_TRY(frame::bind_arguments(spec, args, kwargs, slots));
    return body(state, slots);
  });
}

// ---- construction ----

constexpr const char* kNewParams[] = {"shapes", "shapes_path", "shapes_format", "data",
                                      "data_path", "data_format", "run_infer", "base",
                                      calls::kLimitParams[0], calls::kLimitParams[1], calls::kLimitParams[2]};
// The last field is the number of required arguments. It is 0 here, so binding alone accepts a
// call without shapes, and what was given is judged later by raw_input and resolved.
const frame::ArgumentSpec kNew{"__new__", "RepairSession", kNewParams, 0};

// Works in three stages: the Python arguments are read into StateInputs under the lock, open_state
// parses, compiles and infers without it, and the instance is allocated once the lock is held
// again. Any failure returns before allocate_instance, so no half-built session reaches Python.
PyObject* construct(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    // Eleven slots in the order of kNewParams: 0 to 2 shapes, 3 to 5 data, 6 run_infer, 7 base, 8
    // to 10 the inference limits. Inserting a parameter shifts the indices used below.
    std::array<PyObject*, 11> s{};
    PY_TRY(frame::bind_arguments(kNew, args, kwargs, s));
    PY_ASSIGN_OR_RETURN(calls::RawInput shapes,
                        calls::raw_input("shapes", s[0], "shapes_path", s[1], "shapes_format", s[2]));
    PY_ASSIGN_OR_RETURN(calls::RawInput data, calls::raw_input("data", s[3], "data_path", s[4], "data_format", s[5]));
    StateInputs state_inputs;
    PY_ASSIGN_OR_RETURN(state_inputs.run_infer, frame::flag_argument("run_infer", s[6], true));
    PY_ASSIGN_OR_RETURN(state_inputs.inference_limits, calls::inference_limits(s[8], s[9], s[10]));
    PY_ASSIGN_OR_RETURN(state_inputs.base, frame::optional_text_argument("base", s[7]));
    PY_ASSIGN_OR_RETURN(state_inputs.shapes, calls::resolved(std::move(shapes), "shapes"));
    // The data input is optional: its format is looked at only when given.
    if (data.bytes || data.path) {
      PY_ASSIGN_OR_RETURN(inputs::InputSource source, calls::resolved(std::move(data), "data"));
      // Leaving this field empty has a meaning of its own: open_labelled_state then opens an
      // embedded session, in which the shapes document is also the data.
      state_inputs.data = std::move(source);
    }
    // The state is plain C++ data and shared handles, so it can be built without the lock. The
    // lambda must not touch the argument slots, which are Python objects.
    base::Result<SessionState> opened = frame::without_lock([&] { return open_state(std::move(state_inputs)); });
    PY_ASSIGN_OR_RETURN(SessionState state, value_or_error(std::move(opened)));
    return frame::allocate_instance<Record>(type, std::move(state));
  });
}

// ---- witnesses and satisfactions ----

// Each authored statement's context, built once per call and shared by its pairs.
class Contexts {
 public:
  // Holds a reference and not a copy, so a Contexts must not outlive the call whose borrow
  // protects the record.
  explicit Contexts(const Record& state) : state_(state) {}

  // The normalized statement an authored one was merged into, or the
  // provenance error.
  Result<std::uint64_t> normalized(std::uint64_t statement) const {
    // The map is indexed by authored statement and holds the normalized one. With a map of {0, 0,
    // 1}, authored statements 0 and 1 both give 0, statement 2 gives 1, and statement 3 is refused
    // by the size check.
    const std::vector<std::uint64_t>& map = *state_.statement_map;
    if (statement >= map.size()) {
      return frame::CallError::value_error("no provenance mapping for statement " + std::to_string(statement));
    }
    const std::uint64_t mapped = map[statement];
    // Checked here because context() indexes the normalized statements with the mapped id and
    // makes no check of its own.
    if (mapped >= state_.normalized_schema->statements.size()) {
      return frame::CallError::value_error("provenance statement " + std::to_string(mapped) + " is out of bounds");
    }
    return mapped;
  }

  // Combines two schemas: constraint ids and kind come from the normalized statement, the target
  // text from the authored one. The cache is therefore keyed by the authored id, since two
  // statements merged into one share a constraint but may have been written with different
  // selectors. It creates Python objects, so the interpreter lock must be held.
  Result<findings::FindingContext> context(std::uint64_t statement) {
    PY_ASSIGN_OR_RETURN(std::uint64_t mapped, normalized(statement));
    auto found = cache_.find(statement);
    if (found == cache_.end()) {
      const algebra::Schema& normalized_schema = *state_.normalized_schema;
      const algebra::Schema& source = *state_.source_schema;
      findings::FindingContext made;
      made.statement_id = mapped;
      // This id belongs to the normalized schema's arena. It must not be used with the source
      // arena, which is the one describe_shape and repair_node_against look into.
      made.constraint_id = normalized_schema.statements[mapped].shape;
      made.constraint_kind = algebra::constraint_kind_of(normalized_schema.arena, made.constraint_id);
      // A failure here returns before emplace, so the cache holds complete contexts and the next
      // request for the statement starts afresh.
      PY_ASSIGN_OR_RETURN(made.constraint, classes::constraint_to_py(normalized_schema, made.constraint_id));
      made.target = algebra::render_target(source.statements[statement].selector, source.arena, source.prefixes);
      found = cache_.emplace(statement, std::move(made)).first;
    }
    const findings::FindingContext& kept = found->second;
    // The caller moves its context into a finding, so it gets its own. The constraint is another
    // reference to the same Python object, and the cached entry stays intact for the statement's
    // next focus.
    return findings::FindingContext{kept.statement_id, kept.constraint_id, kept.constraint_kind,
                                    kept.constraint.share(), kept.target};
  }

 private:
  const Record& state_;
  base::FlatHashMap<std::uint64_t, findings::FindingContext> cache_;
};

// Identifies a reported failure. The statement is the normalized id, not the authored one; with
// authored ids, merged statements would look distinct and the filter in failure_list would drop
// nothing.
struct PairKey {
  rdf::Term focus;
  std::uint64_t statement;
  friend bool operator==(const PairKey&, const PairKey&) = default;
  // Found by the hash table through argument-dependent lookup. It mixes in the same two fields
  // that the defaulted equality compares, so equal keys hash alike; a field added to the struct
  // has to be added here too.
  template <class H>
  friend H AbslHashValue(H h, const PairKey& key) {
    return H::combine(std::move(h), rdf::TermHash{}(key.focus), key.statement);
  }
};

// Turns witnesses into a Python list in the order the engine gave them, with the lock held. Of
// several authored statements merged into one, the first witness for a focus wins, and its
// statement supplies the target text. With the map {0, 0, 1}, a focus failing statements 0, 1 and
// 2 yields the keys 0, 0 and 1, hence two failures.
Result<PyRef> failure_list(const Record& state, std::vector<evidence::FocusFailure> witnesses) {
  Contexts contexts(state);
  base::FlatHashSet<PairKey> seen;
  PY_ASSIGN_OR_RETURN(PyRef list, frame::checked(PyList_New(0)));
  for (evidence::FocusFailure& witness : witnesses) {
    // The mapping is asked for on its own first, so a duplicate is dropped before a context is
    // prepared for it.
    PY_ASSIGN_OR_RETURN(std::uint64_t mapped, contexts.normalized(witness.statement));
    // Authored statements merged into one are reported once per focus.
    if (!seen.insert(PairKey{witness.focus, mapped}).second) continue;
    // Has to come before new_failure, which takes the witness by move; the statement id is still
    // readable here.
    PY_ASSIGN_OR_RETURN(findings::FindingContext context, contexts.context(witness.statement));
    // The witness was explained against the authored schema, so its ids make sense in
    // source_schema and not in the normalized one. The failure also receives the session's graph
    // and label handles.
    PY_ASSIGN_OR_RETURN(PyRef failure, findings::new_failure(std::move(witness), std::move(context),
                                                             state.source_schema, state.source_schema,
                                                             state.evaluated_graph, state.labels));
    // PyList_Append takes its own reference and the local one is released at the end of the
    // iteration. On failure Python has already set the exception, which fetch() picks up.
    if (PyList_Append(list.get(), failure.get()) < 0) return frame::CallError::fetch();
  }
  return list;
}

// Shared by witnesses and witnesses_for: an empty shape means the statements of the whole schema.
// The engine run yields C++ values without the lock, and failure_list makes the Python objects
// afterwards.
Result<PyRef> run_failures(const Record& state, std::optional<algebra::ShapeId> shape) {
  base::Result<std::vector<evidence::FocusFailure>> run =
      frame::without_lock([&] { return state_witnesses(state, shape); });
  PY_ASSIGN_OR_RETURN(std::vector<evidence::FocusFailure> witnesses, value_or_error(std::move(run)));
  return failure_list(state, std::move(witnesses));
}

const frame::ArgumentSpec kWitnesses{"witnesses", "RepairSession", {}, 0};
constexpr const char* kShapeIriParams[] = {"shape_iri"};
const frame::ArgumentSpec kWitnessesFor{"witnesses_for", "RepairSession", kShapeIriParams, 1};
const frame::ArgumentSpec kSatisfactionsFor{"satisfactions_for", "RepairSession", kShapeIriParams, 1};

PyObject* witnesses(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_method<0>(kWitnesses, self, args, kwargs,
                           [](Record& state, auto&) { return run_failures(state, std::nullopt); });
}

// The name is looked up in the authored schema, the one the witness and satisfaction runs
// evaluate, so the id can be passed to them directly. An unknown name becomes a ValueError before
// any evaluation starts.
Result<algebra::ShapeId> shape_argument(const Record& state, PyObject* slot) {
  PY_ASSIGN_OR_RETURN(std::string text, frame::text_argument("shape_iri", slot, ""));
  return value_or_error(shape_named(*state.source_schema, text));
}

PyObject* witnesses_for(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_method<1>(kWitnessesFor, self, args, kwargs, [](Record& state, auto& s) -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(algebra::ShapeId shape, shape_argument(state, s[0]));
    return run_failures(state, shape);
  });
}

// Follows the same path as witnesses_for but has no PairKey filter: each pair the engine returns
// becomes one item, so authored statements merged into one are listed separately.
PyObject* satisfactions_for(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_method<1>(kSatisfactionsFor, self, args, kwargs, [](Record& state, auto& s) -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(algebra::ShapeId shape, shape_argument(state, s[0]));
    base::Result<std::vector<evidence::FocusSatisfaction>> run =
        frame::without_lock([&] { return state_satisfactions(state, shape); });
    PY_ASSIGN_OR_RETURN(std::vector<evidence::FocusSatisfaction> found, value_or_error(std::move(run)));
    Contexts contexts(state);
    PY_ASSIGN_OR_RETURN(PyRef list, frame::checked(PyList_New(0)));
    for (evidence::FocusSatisfaction& satisfaction : found) {
      // As in failure_list, the statement id is read before the satisfaction is moved into its
      // Python object.
      PY_ASSIGN_OR_RETURN(findings::FindingContext context, contexts.context(satisfaction.statement));
      PY_ASSIGN_OR_RETURN(PyRef item,
                          findings::new_satisfaction(std::move(satisfaction), std::move(context), state.source_schema));
      if (PyList_Append(list.get(), item.get()) < 0) return frame::CallError::fetch();
    }
    return list;
  });
}

// ---- deltas: gate, apply, advance ----

constexpr const char* kDeltaParams[] = {"delta"};
const frame::ArgumentSpec kGate{"gate", "RepairSession", kDeltaParams, 1};
const frame::ArgumentSpec kApply{"apply_ntriples", "RepairSession", kDeltaParams, 1};
const frame::ArgumentSpec kAdvance{"advance", "RepairSession", kDeltaParams, 1};
const frame::ArgumentSpec kCurrent{"current_ntriples", "RepairSession", {}, 0};

// Consumes one list of plain records and builds their Python objects, so it needs the lock. The
// ConstraintObjects helper is shared by the records of one list and starts empty for each call.
// The first failure abandons the list.
Result<std::vector<PyRef>> violation_objects(std::vector<classes::ViolationData> records) {
  std::vector<PyRef> out;
  out.reserve(records.size());
  classes::ConstraintObjects constraints;
  for (classes::ViolationData& record : records) {
    PY_ASSIGN_OR_RETURN(PyRef object, classes::violation_to_py(std::move(record), constraints));
    out.push_back(std::move(object));
  }
  return out;
}

// Evaluation and conversion are kept apart: gate_state returns three lists of plain records from
// the lock-free run, and these become Python objects only after the lock is back. The session is
// read and not modified, so the same one can gate many candidate deltas.
PyObject* gate(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_method<1>(kGate, self, args, kwargs, [](Record& state, auto& s) -> Result<PyRef> {
    // The holder must stay in scope until the engine run ends, because delta below is a reference
    // into its record and is read while the lock is released.
    PY_ASSIGN_OR_RETURN(auto held, delta::delta_argument("delta", s[0]));
    const RepairDelta& delta = held.record->delta;
    base::Result<GateRecords> run = frame::without_lock([&] { return gate_state(state, delta); });
    PY_ASSIGN_OR_RETURN(GateRecords records, value_or_error(std::move(run)));
    PY_ASSIGN_OR_RETURN(std::vector<PyRef> fixed, violation_objects(std::move(records.fixed)));
    PY_ASSIGN_OR_RETURN(std::vector<PyRef> introduced, violation_objects(std::move(records.introduced)));
    PY_ASSIGN_OR_RETURN(std::vector<PyRef> remaining, violation_objects(std::move(records.remaining)));
    return new_repair_outcome(std::move(fixed), std::move(introduced), std::move(remaining));
  });
}

// Starts from the evaluated graph, so inferred triples are part of the text. Nothing is validated
// or inferred again; to learn what a delta does to the violations, use gate, which starts from the
// asserted graph instead.
PyObject* apply_ntriples(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_method<1>(kApply, self, args, kwargs, [](Record& state, auto& s) -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(auto held, delta::delta_argument("delta", s[0]));
    const RepairDelta& delta = held.record->delta;
    // The delta is applied to a new graph that lives just long enough to be written. Literals are
    // escaped with the same setting as in current_ntriples, so one the delta leaves alone reads
    // the same in both texts.
    std::string text = frame::without_lock([&] {
      return rdf::write_ntriples(dataset::apply_ntriples_delta(*state.evaluated_graph, delta),
                                 rdf::LiteralEscapes::Full);
    });
    return frame::to_python(text);
  });
}

// Writes the graph the witnesses are computed on, inferred triples included, and not the asserted
// input.
PyObject* current_ntriples(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_method<0>(kCurrent, self, args, kwargs, [](Record& state, auto&) -> Result<PyRef> {
    std::string text = frame::without_lock(
        [&] { return rdf::write_ntriples(*state.evaluated_graph, rdf::LiteralEscapes::Full); });
    return frame::to_python(text);
  });
}

// The new state is built without the lock and has no error path of its own: no inference or
// validation runs, so there are no limits to exceed. Call gate first if the effect on violations
// matters.
PyObject* advance(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_method<1>(kAdvance, self, args, kwargs, [](Record& state, auto& s) -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(auto held, delta::delta_argument("delta", s[0]));
    const RepairDelta& delta = held.record->delta;
    SessionState next = frame::without_lock([&] { return advanced_state(state, delta); });
    // Built from repair_session_class whatever the class of self, whereas construct uses the type
    // it was called on.
    return frame::new_instance(repair_session_class, std::move(next));
  });
}

// ---- shapes: node repairs and descriptions ----

constexpr const char* kNodeParams[] = {"node", "shape_id"};
const frame::ArgumentSpec kNodeRepair{"repair_node_against", "RepairSession", kNodeParams, 2};
constexpr const char* kDescribeParams[] = {"shape_id"};
const frame::ArgumentSpec kDescribe{"describe_shape", "RepairSession", kDescribeParams, 1};
constexpr const char* kPrettyParams[] = {"shape_id", "width"};
const frame::ArgumentSpec kPretty{"describe_shape_pretty", "RepairSession", kPrettyParams, 1};

// A shape id of the authored schema's arena, refused when it names no shape.
Result<algebra::ShapeId> shape_id_argument(const Record& state, PyObject* slot) {
  // Valid ids run from 0 to size - 1: with an arena of 12 shapes, 11 is accepted and 12 is a
  // ValueError. The check comes before the rendering and synthesis calls, which take the id as an
  // arena index.
  PY_ASSIGN_OR_RETURN(std::uint32_t id, frame::u32_argument("shape_id", slot));
  const std::size_t size = state.source_schema->arena.size();
  if (id >= size) return frame::CallError::value_error(evidence::unknown_shape_text(id, size));
  return id;
}

// Needs no target statement: the node is tested directly against the given sub-shape. An error, a
// conforming node and a repair are three separate outcomes, which is why the result wraps an
// optional; the empty optional becomes None.
PyObject* repair_node_against(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_method<2>(kNodeRepair, self, args, kwargs, [](Record& state, auto& s) -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(rdf::Term node, delta::term_argument("node", s[0]));
    PY_ASSIGN_OR_RETURN(algebra::ShapeId shape, shape_id_argument(state, s[1]));
    // The synthesis reads only the evidence and the arena; it runs in the
    // same lock-free stretch as the witness.
    base::Result<std::optional<repair::RepairTree>> run =
        frame::without_lock([&] { return state_node_repair(state, node, shape); });
    PY_ASSIGN_OR_RETURN(std::optional<repair::RepairTree> tree, value_or_error(std::move(run)));
    if (!tree) return PyRef::borrow(Py_None);
    // The tree was synthesized from the source arena, so it has to be paired with source_schema
    // for its shape ids to resolve. It receives shared handles and can therefore outlive this
    // session object.
    return repair_tree::new_repair_tree(std::move(*tree), state.source_schema, state.evaluated_graph, state.labels);
  });
}

// Rendering happens with the lock held, since it reads just the schema and evaluates no graph. The
// prefixes are those of the authored schema, as in the target texts of findings.
PyObject* describe_shape(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_method<1>(kDescribe, self, args, kwargs, [](Record& state, auto& s) -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(algebra::ShapeId shape, shape_id_argument(state, s[0]));
    const algebra::Schema& schema = *state.source_schema;
    return frame::to_python(algebra::describe_shape(schema.arena, shape, schema.prefixes));
  });
}

PyObject* describe_shape_pretty(PyObject* self, PyObject* args, PyObject* kwargs) {
  return session_method<2>(kPretty, self, args, kwargs, [](Record& state, auto& s) -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(algebra::ShapeId shape, shape_id_argument(state, s[0]));
    // Used when the caller leaves width out, which shows as a null slot. The docstring in the
    // method table states the same default, so the two must change together.
    std::uint64_t width = 100;
    if (s[1]) {
      PY_ASSIGN_OR_RETURN(width, frame::u64_argument("width", s[1]));
    }
    const algebra::Schema& schema = *state.source_schema;
    return frame::to_python(
        algebra::describe_shape_wrapped(schema.arena, shape, schema.prefixes, static_cast<std::size_t>(width)));
  });
}

// ---- getters and repr ----

PyObject* repr(PyObject* self) {
  // Counts authored statements, before merging, and evaluated triples, including inferred ones.
  // Three authored statements merged into two over 120 triples read RepairSession(statements=3,
  // triples=120).
  return with_record<Record>(self, [](Record& state) {
    return frame::to_python("RepairSession(statements=" + std::to_string(state.source_schema->statements.size()) +
                            ", triples=" + std::to_string(state.evaluated_graph->size()) + ")");
  });
}

// Each docstring opens with the signature and a "--" line, the form from which CPython fills
// __text_signature__. The flags must stay paired with functions taking self, args and kwargs, and
// the null entry ends the table.
PyMethodDef methods[] = {
    {"witnesses", as_cfunction(witnesses), METH_VARARGS | METH_KEYWORDS,
     "witnesses($self)\n--\n\n"
     "The horizon: one `Failure` per (focus, failed statement) of the session's\n"
     "graph."},
    {"witnesses_for", as_cfunction(witnesses_for), METH_VARARGS | METH_KEYWORDS,
     "witnesses_for($self, shape_iri)\n--\n\n"
     "The horizon restricted to the statements targeting one shape; angle\n"
     "brackets around the IRI are optional. Raises when no shape has that name."},
    {"satisfactions_for", as_cfunction(satisfactions_for), METH_VARARGS | METH_KEYWORDS,
     "satisfactions_for($self, shape_iri)\n--\n\n"
     "The satisfaction-side dual of `witnesses_for`: one `Satisfaction` per\n"
     "passing (focus, statement) of the shape."},
    {"gate", as_cfunction(gate), METH_VARARGS | METH_KEYWORDS,
     "gate($self, delta)\n--\n\n"
     "Re-validate the asserted graph with `delta` applied and diff the\n"
     "whole-session violations. Decides nothing and applies nothing."},
    {"current_ntriples", as_cfunction(current_ntriples), METH_VARARGS | METH_KEYWORDS,
     "current_ntriples($self)\n--\n\n"
     "The session's current graph as N-Triples; after `advance`, the graph with\n"
     "every accepted delta applied."},
    {"apply_ntriples", as_cfunction(apply_ntriples), METH_VARARGS | METH_KEYWORDS,
     "apply_ntriples($self, delta)\n--\n\n"
     "The session's graph with `delta` applied, as an N-Triples string. The\n"
     "session is not changed."},
    {"repair_node_against", as_cfunction(repair_node_against), METH_VARARGS | METH_KEYWORDS,
     "repair_node_against($self, node, shape_id)\n--\n\n"
     "Synthesize a `RepairTree` that makes `node` conform to sub-shape\n"
     "`shape_id`; None when the node already conforms."},
    {"describe_shape", as_cfunction(describe_shape), METH_VARARGS | METH_KEYWORDS,
     "describe_shape($self, shape_id)\n--\n\n"
     "A fully expanded, human-readable definition of the shape, every child\n"
     "shape inlined. `shape_id` is a source-schema id: a finding's\n"
     "`source_constraint_id` or a hole's `conforms_to`, not `constraint_id`."},
    {"describe_shape_pretty", as_cfunction(describe_shape_pretty), METH_VARARGS | METH_KEYWORDS,
     "describe_shape_pretty($self, shape_id, width=...)\n--\n\n"
     "The definition laid out over several lines, indented by nesting depth,\n"
     "breaking only where a subtree does not fit in `width` (default 100)."},
    {"advance", as_cfunction(advance), METH_VARARGS | METH_KEYWORDS,
     "advance($self, delta)\n--\n\n"
     "A new session over the graph with `delta` applied: the same schema, no\n"
     "re-inference. This session is not changed."},
    {nullptr, nullptr, 0, nullptr},
};

// Gives the field getter the plain function signature that PyGetSetDef expects. The closure
// argument is unused, because the field is fixed by the template argument.
PyObject* diagnostics(PyObject* self, void*) {
  return frame::field_getter<&Record::diagnostics>(self, nullptr);
}

// The null setter makes the attribute read-only from Python, in keeping with a session that does
// not change. The null entry ends the table.
PyGetSetDef getters[] = {
    {"diagnostics", diagnostics, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&repr)}};

}  // namespace

// The signature in the doc text is documentation only. Names and order are really set by
// kNewParams and the defaults by construct, for example run_infer being true, so a change there
// has to be repeated here.
frame::ClassDef repair_session_class = frame::ClassDef::of<SessionState>({
    .name = "RepairSession",
    .doc = "RepairSession(shapes=None, shapes_path=None, shapes_format=\"auto\", data=None, data_path=None, "
           "data_format=\"auto\", run_infer=True, base=None, max_inference_passes=None, max_inferred_triples=None, inference_time_limit=None)\n--\n\n"
           "A repair session over one (schema, data-graph) pair.\n\n"
           "Holds the evaluated graph (with what the rules inferred) and is reusable\n"
           "and immutable: `advance` returns a new session.",
    .slots = slots,
    .methods = methods,
    .getters = getters,
    .constructor = &construct,
});

}  // namespace vezuzo::python::repair_session
