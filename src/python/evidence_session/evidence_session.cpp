// EvidenceSession: construction, the runs over the snapshot, the catalogs,
// the diagnostics and the representation. The underscore methods live in
// introspection.cpp.

#include <array>
#include <optional>
#include <string>
#include <utility>

#include "engine/shape_eval/preparation.h"
#include "engine/evidence/json/evidence_json.h"
#include "engine/session/validation_request.h"
#include "engine/session/session.h"
#include "python/calls/call_arguments.h"
#include "python/classes/evidence_node.h"
#include "python/evidence_run/conformance.h"
#include "python/evidence_run/evidence_run.h"
#include "python/evidence_session/classes.h"
#include "python/evidence_session/introspection.h"
#include "python/evidence_session/revalidation.h"
#include "python/evidence_session/run_inputs.h"
#include "python/evidence_session/session_record.h"
#include "python/frame/conversions.h"
#include "python/frame/field_getters.h"
#include "python/inputs/input_arguments.h"
#include "python/session/validation_inputs.h"

namespace vezuzo::python::evidence_session {
namespace {

using frame::PyRef;
using frame::Result;
using Engine = vezuzo::session::EvaluationSession;

using frame::as_cfunction;

// Opens a shapes and data snapshot once and answers validation calls over it from Python.
// construct checks the arguments, loads and compiles through open_snapshot, and session_record
// packs the result into the payload that the methods share. A run method binds its arguments,
// checks the entry names or the pair, asks the engine, and hands the outcome to evidence_run to be
// made into objects. Methods that return evidence also ask for the evaluated graph, while the
// conformance calls do without it. The tables at the end tie these functions to their Python
// names.
constexpr const char* kNewParams[] = {"shapes",    "shapes_path", "shapes_format", "data", "data_path",
                                      "data_format", "run_infer", "graph_mode",    "base",
                                      calls::kLimitParams[0], calls::kLimitParams[1], calls::kLimitParams[2]};
const frame::ArgumentSpec kNew{"__new__", "EvidenceSession", kNewParams, 0};

// The order is the slot order: validate passes s[0], s[1] and s[2] on by position, so a name moved
// here must move there too.
constexpr const char* kValidateParams[] = {"entry_shape_names", "minimum_severity", "sort_results"};
const frame::ArgumentSpec kValidate{"validate", "EvidenceSession", kValidateParams, 0};
// Shared by validate_conformance and find_failures, which take the same single argument.
constexpr const char* kNamesParams[] = {"entry_shape_names"};
const frame::ArgumentSpec kValidateConformance{"validate_conformance", "EvidenceSession", kNamesParams, 0};
const frame::ArgumentSpec kFindFailures{"find_failures", "EvidenceSession", kNamesParams, 0};
constexpr const char* kPairParams[] = {"pair"};
const frame::ArgumentSpec kExplain{"explain", "EvidenceSession", kPairParams, 1};
const frame::ArgumentSpec kExplainCanonical{"explain_canonical", "EvidenceSession", kPairParams, 1};

// ---- construction

struct Opened {
  // Owned here just until session_record moves it into the payload.
  std::unique_ptr<Engine> engine;
  // Kept beside the engine because the record takes its schemas and shapes graph from it.
  shape_eval::SharedPreparation preparation;
};

// Shapes first, so a faulty shapes document is reported before the data
// document is read; the interpreter lock stays held.
vezuzo::session::RequestResult<Opened> open_snapshot(const inputs::InputSource& shapes,
                                                     const std::optional<inputs::InputSource>& data,
                                                     const std::optional<std::string>& base_iri,
                                                     const inputs::SessionOptions& options) {
  namespace front = vezuzo::session;
  // The first of four steps: load the shapes, compile them, load the data if there is any, open
  // the engine. A step that fails returns its own error and the later ones do not run. The same
  // base IRI serves both documents.
  front::RequestResult<parse::ParsedRdf> shapes_graph =
      front::load_input(front::InputRole::Shapes, inputs::document_source(shapes), base_iri);
  if (!shapes_graph.ok()) return shapes_graph.take_error();
  front::RequestResult<shape_eval::SharedPreparation> compiled = front::compile_shapes(std::move(shapes_graph).value());
  if (!compiled.ok()) return compiled.take_error();
  Opened opened{nullptr, std::move(compiled).value()};
  // Stays as it is when no data source was given; otherwise it is replaced below by the separate
  // data graph.
  front::SessionInput input = front::SessionInput::embedded();
  if (data) {
    // Read straight into identifiers: the RDF graph is made only when a
    // call needs one (EvidenceSessionRecord::evaluated_graph).
    front::RequestResult<dataset::InternedGraph> data_graph =
        front::load_interned_data(inputs::document_source(*data), base_iri);
    if (!data_graph.ok()) return data_graph.take_error();
    input = front::SessionInput::separate(std::move(data_graph).value(), /*keep_document_order=*/true);
  }
  // The preparation is passed without a move, since `opened` must still carry it to
  // session_record.
  front::RequestResult<front::SessionPtr> engine = front::open_session(opened.preparation, std::move(input), options);
  if (!engine.ok()) return engine.take_error();
  opened.engine = std::move(engine).value();
  return opened;
}

// Gathers what the methods read later, so that they need not go back to the preparation for it.
// `opened` is taken by value and its engine ends up owned by the record.
EvidenceSessionRecord session_record(Opened opened, const inputs::SessionOptions& options,
                                     labels::Shared counter) {
  EvidenceSessionRecord record;
  record.labels = std::move(counter);
  Engine& engine = *opened.engine;
  // Taken once, at construction; the `diagnostics` attribute hands out this stored value.
  record.diagnostics = python::session::validation_diagnostics(engine);
  record.source_schema = opened.preparation->source_schema;
  record.normalized_schema = opened.preparation->normalized_schema;
  record.shapes_document = opened.preparation->shapes_graph;
  // The options as the session was built with them, kept for calls that fall back on them, such as
  // revalidate with no `infer` given.
  record.run_infer = options.run_infer;
  record.graph_mode = options.graph_mode;
  // The thread that builds the session is recorded as its owner, for the thread check the entry
  // points make.
  record.owner = frame::current_thread_id();
  record.engine_session = std::move(opened.engine);
  return record;
}

// Works in three stages: bind and check the arguments, resolve the sources, then load. The order
// decides which error a caller with several mistakes sees; for example, a wrongly typed `base` is
// reported before a shapes source that cannot be resolved.
PyObject* construct(PyTypeObject*, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    // Twelve slots for the twelve names of kNewParams, all null at first. The indexes below follow
    // that order: 0 to 2 shapes, 3 to 5 data, 6 to 8 the options and base, 9 to 11 the inference
    // limits.
    std::array<PyObject*, 12> s{};
    PY_TRY(frame::bind_arguments(kNew, args, kwargs, s));
    PY_ASSIGN_OR_RETURN(calls::RawInput shapes,
                        calls::raw_input("shapes", s[0], "shapes_path", s[1], "shapes_format", s[2]));
    PY_ASSIGN_OR_RETURN(calls::RawInput data,
                        calls::raw_input("data", s[3], "data_path", s[4], "data_format", s[5]));
    inputs::SessionOptions options;
    PY_ASSIGN_OR_RETURN(options.run_infer,
                        frame::flag_argument("run_infer", s[6], inputs::kDefaultRunInfer));
    PY_ASSIGN_OR_RETURN(std::string graph_mode,
                        frame::text_argument("graph_mode", s[7], inputs::kDefaultGraphMode));
    PY_ASSIGN_OR_RETURN(std::optional<std::string> base_iri, frame::optional_text_argument("base", s[8]));
    PY_ASSIGN_OR_RETURN(options.inference_limits, calls::inference_limits(s[9], s[10], s[11]));

    PY_ASSIGN_OR_RETURN(inputs::InputSource shapes_source, calls::resolved(std::move(shapes), "shapes"));
    std::optional<inputs::InputSource> data_source;
    // Data is optional, unlike shapes, which are always resolved. A `data_format` given alone does
    // not count as data, so data_source stays empty then.
    if (data.bytes || data.path) {
      PY_ASSIGN_OR_RETURN(inputs::InputSource resolved, calls::resolved(std::move(data), "data"));
      data_source = std::move(resolved);
    }
    // The text was read earlier, but its value is parsed only here, so an unknown mode is reported
    // after a source that cannot be resolved.
    PY_ASSIGN_OR_RETURN(options.graph_mode, inputs::or_value_error(inputs::parse_graph_mode(graph_mode)));
    // Labels start afresh per session: loading draws the first ones.
    auto counter = std::make_shared<labels::SessionLabels>();
    // The whole load runs inside the counter's `run`, and the same counter then goes into the
    // record. Loading outside it would draw labels that do not belong to this session.
    PY_ASSIGN_OR_RETURN(Opened snapshot, inputs::or_request_error(counter->run(
                                             [&] { return open_snapshot(shapes_source, data_source, base_iri, options); })));
    return frame::new_instance(evidence_session_class, session_record(std::move(snapshot), options, std::move(counter)));
  });
}

// ---- runs

frame::Status known_entry_names(EvidenceSessionRecord& record, const std::vector<std::string>& names) {
  // Called before the engine runs, so an unknown name ends the call with a request error and no
  // validation is done.
  auto known = vezuzo::session::check_entry_names(*record.engine().preparation(), names);
  if (known.ok()) return frame::Unit{};
  return inputs::request_error(known.take_error());
}

// The full run, with progress views. Options and names are checked first, then the engine
// evaluates, and finish_evidence_run moves the result into Python objects.
Result<PyRef> validate(EvidenceSessionRecord& record, Slots<3>& s) {
  PY_ASSIGN_OR_RETURN(vezuzo::session::EvidenceRunOptions options, evidence_run_options(s[0], s[1], s[2]));
  PY_TRY(known_entry_names(record, options.entry_shape_names));
  PY_ASSIGN_OR_RETURN(evidence::EvidenceRun run,
                      inputs::or_value_error(record.engine().run_evidence(options, /*with_progress=*/true)));
  // The graph is asked for after the run has succeeded, so a refused or failed call does not get
  // as far as making one here.
  return evidence_run::finish_evidence_run(run_sources(record, record.evaluated_graph()), std::move(run));
}


// Decides the pairs and wraps the outcome directly. It does not ask for the evaluated graph,
// because no evidence objects are made.
Result<PyRef> validate_conformance(EvidenceSessionRecord& record, Slots<1>& s) {
  PY_ASSIGN_OR_RETURN(std::vector<std::string> names, frame::text_sequence_argument("entry_shape_names", s[0]));
  PY_TRY(known_entry_names(record, names));
  return evidence_run::new_conformance_run(record.engine().validate_conformance(names));
}

// Returns a tuple of the conformance run and a list with one handle per selected pair. Without
// failures the list is empty, not None.
Result<PyRef> find_failures(EvidenceSessionRecord& record, Slots<1>& s) {
  PY_ASSIGN_OR_RETURN(std::vector<std::string> names, frame::text_sequence_argument("entry_shape_names", s[0]));
  PY_TRY(known_entry_names(record, names));
  vezuzo::session::FailureSelection selection = record.engine().find_failures(names);
  PY_ASSIGN_OR_RETURN(PyRef run, evidence_run::new_conformance_run(selection.run));
  // Made at full length with empty slots, which the loop fills by position. If a pair cannot be
  // made, the early return drops the partly filled list, which CPython allows.
  PY_ASSIGN_OR_RETURN(PyRef pairs, frame::checked(PyList_New(static_cast<Py_ssize_t>(selection.pairs.size()))));
  for (std::size_t i = 0; i < selection.pairs.size(); ++i) {
    PY_ASSIGN_OR_RETURN(PyRef pair, evidence_run::new_selected_pair(std::move(selection.pairs[i])));
    // PyList_SetItem takes over the reference, hence release(); keeping it in `pair` as well would
    // drop it twice.
    PyList_SetItem(pairs.get(), static_cast<Py_ssize_t>(i), pair.release());
  }
  // PyTuple_Pack takes references of its own, so `run` and `pairs` may drop theirs on return.
  return frame::checked(PyTuple_Pack(2, run.get(), pairs.get()));
}

// The common body of explain and explain_canonical, which differ in the engine call alone. There
// are three ways to fail: the argument is no usable pair, the engine reports an error, or it
// succeeds but has no statements for the pair. The last two become ValueError.
Result<PyRef> explain_pair(EvidenceSessionRecord& record, PyObject* slot, bool with_progress) {
  PY_ASSIGN_OR_RETURN(const vezuzo::session::SelectedPair* pair,
                      evidence_run::selected_pair_argument("pair", slot));
  base::Result<Engine::Explanation> explained =
      with_progress ? record.engine().explain(*pair) : record.engine().explain_canonical(*pair);
  PY_ASSIGN_OR_RETURN(Engine::Explanation statements, inputs::or_value_error(std::move(explained)));
  // An empty explanation is a successful result as far as the engine is concerned, so it needs
  // this test of its own before it is dereferenced.
  if (!statements) return frame::CallError::value_error(vezuzo::session::selected_pair_error());
  // explain_selected_pair works out `conforms` from the verdicts, since the engine returns bare
  // statements here and not a run.
  return evidence_run::explain_selected_pair(run_sources(record, record.evaluated_graph()),
                                             std::move(*statements));
}

Result<PyRef> explain(EvidenceSessionRecord& record, Slots<1>& s) { return explain_pair(record, s[0], true); }

// Asks for evidence without progress, so a focus that comes back with no progress view shows None
// as its progress.
Result<PyRef> explain_canonical(EvidenceSessionRecord& record, Slots<1>& s) {
  return explain_pair(record, s[0], false);
}

// The entry points, each binding its arguments before the thread check.
template <std::size_t N, Result<PyRef> (*Body)(EvidenceSessionRecord&, Slots<N>&),
          const frame::ArgumentSpec* Spec>
PyObject* method(PyObject* self, PyObject* args, PyObject* kwargs) {
  // Body and Spec are template arguments, so each instantiation is a plain function that fits a
  // method table, which has no room for extra state. N has to match the number of names in the
  // spec: 3 for validate, 1 for the other methods made this way.
  return session_call<N>(self, *Spec, args, kwargs, Body);
}

// Writes the prepared validator's catalog as JSON and reads that text back into Python values, so
// the dict has the same form as the catalog in a run's JSON.
PyObject* constraints(PyObject* self, PyObject*) {
  return with_session(self, [](EvidenceSessionRecord& record) -> Result<PyRef> {
    std::string text;
    text.reserve(128);
    evidence::json::serialize_json(record.engine().prepared_validator().constraint_catalog(), text);
    return classes::json_text_to_py(text);
  });
}

// Only converts what session_record stored; the engine is not asked again.
PyObject* diagnostics(PyObject* self, void*) {
  return with_session(self, [](EvidenceSessionRecord& record) { return frame::to_python(record.diagnostics); });
}

// Counts the authored statements and the triples of the evaluated graph. It calls evaluated_graph,
// so printing a session can be the call that has the RDF graph made.
PyObject* repr(PyObject* self) {
  return with_session(self, [](EvidenceSessionRecord& record) {
    std::string statements = std::to_string(record.source_schema->statements.size());
    std::string triples = std::to_string(record.evaluated_graph()->size());
    return frame::to_python("EvidenceSession(statements=" + statements + ", triples=" + triples + ")");
  });
}

// The first line of each text, up to the `--` line, is the form CPython reads as the signature.
// The defaults there are just text: the real ones are applied where the arguments are read, so
// both places must change together. The flags must fit the function: METH_NOARGS for those taking
// two arguments, VARARGS with KEYWORDS for those taking three. The null entry ends the table.
PyMethodDef methods[] = {
    {"validate", as_cfunction(method<3, validate, &kValidate>), METH_VARARGS | METH_KEYWORDS,
     "validate($self, entry_shape_names=None, minimum_severity=\"info\", sort_results=True)\n--\n\n"},
    {"revalidate", as_cfunction(revalidate_method), METH_VARARGS | METH_KEYWORDS,
     "revalidate($self, delta, infer=None, entry_shape_names=None, minimum_severity=\"info\", "
     "sort_results=True)\n--\n\n"
     "Validate `G \xE2\x8A\x95 \xCE\x94G`: the run `validate()` would produce over this\n"
     "session's graph with `delta` applied. Pure \xE2\x80\x94 the session keeps its own\n"
     "snapshot, so a run taken before the edit stays valid and comparable.\n\n"
     "Unlike `validate()`, this cannot reuse the prepared snapshot: a patched\n"
     "graph needs its own indexing and SPARQL preparation. It still reuses\n"
     "the compiled shapes, skipping file I/O, parsing, and schema lowering.\n\n"
     "`infer` re-runs SHACL-AF rules over the patched graph, so an added\n"
     "triple can fire a rule and a deleted one stops supporting what it\n"
     "derived. It defaults to whatever the session was built with, which keeps\n"
     "the before and after runs on the same baseline. Passing `False` patches\n"
     "the already-inferred graph instead and leaves the rules alone \xE2\x80\x94 cheaper,\n"
     "and sound only if the edit fires none of them."},
    {"validate_conformance", as_cfunction(method<1, validate_conformance, &kValidateConformance>),
     METH_VARARGS | METH_KEYWORDS,
     "validate_conformance($self, entry_shape_names=None)\n--\n\n"
     "Decide every selected pair without materializing any evidence \xE2\x80\x94 the\n"
     "cheapest of the four entry points, and the baseline the others are\n"
     "measured against.\n\n"
     "`minimum_severity` is not honored: with no failure evidence there is no\n"
     "per-constraint severity to weigh, so any failing pair makes `conforms`\n"
     "false. Only `entry_shape_names` applies."},
    {"find_failures", as_cfunction(method<1, find_failures, &kFindFailures>), METH_VARARGS | METH_KEYWORDS,
     "find_failures($self, entry_shape_names=None)\n--\n\n"
     "The same pass as `validate_conformance`, also returning a handle for each\n"
     "pair that failed.\n\n"
     "Paying only a term clone per failing pair, this plus `explain` on each\n"
     "result is far cheaper than `validate` when failures are a small share of\n"
     "selected pairs \xE2\x80\x94 which is the usual case."},
    {"explain", as_cfunction(method<1, explain, &kExplain>), METH_VARARGS | METH_KEYWORDS,
     "explain($self, pair)\n--\n\n"
     "Materialize evidence for one pair, as a run holding just that pair.\n\n"
     "Every projection works on the result, so it reads like a slice of a full\n"
     "run: one `StatementEvaluation` per authored statement that normalizes to\n"
     "the pair's, each carrying the single focus.\n\n"
     "Target selection is *not* re-run \xE2\x80\x94 the pair is taken as already\n"
     "selected, which is the point. Pairs should come from `find_failures` or\n"
     "an earlier run over this snapshot.\n\n"
     "The returned run carries **no constraint catalog**: it is fixed per\n"
     "snapshot rather than per pair, so take it once from `constraints()`.\n"
     "That only affects serialization; the `constraint` objects on statements\n"
     "and evidence are present either way."},
    {"explain_canonical", as_cfunction(method<1, explain_canonical, &kExplainCanonical>),
     METH_VARARGS | METH_KEYWORDS,
     "explain_canonical($self, pair)\n--\n\n"
     "`explain` without the authored-statement progress view, keeping the\n"
     "satisfaction trace or failure witness and the authored identities."},
    {"constraints", as_cfunction(constraints), METH_NOARGS,
     "constraints($self)\n--\n\n"
     "The source and normalized constraint catalogs for this snapshot, as a\n"
     "dict.\n\n"
     "Fixed for the snapshot, so a caller explaining pairs one at a time takes\n"
     "this once instead of paying for it per pair. It is also the `catalog`\n"
     "argument of `_vezuzo.expand_evidence_json`, which is what makes\n"
     "`to_compact_json(include_catalog=False)` usable: the catalog travels once,\n"
     "out of band."},
    {"_evidence_for", as_cfunction(evidence_for_method), METH_VARARGS | METH_KEYWORDS,
     "_evidence_for($self, focus, constraint_id)\n--\n\n"
     "Evidence for one focus against any normalized constraint in the run's\n"
     "catalog, including constraints below a statement's top-level shape."},
    {"_binding_names", as_cfunction(binding_names_method), METH_VARARGS | METH_KEYWORDS,
     "_binding_names($self, name_path=None)\n--\n\n"},
    {"_binding_source_ids", as_cfunction(binding_source_ids_method), METH_NOARGS,
     "_binding_source_ids($self)\n--\n\n"},
    {"_binding_values", as_cfunction(binding_values_method), METH_VARARGS | METH_KEYWORDS,
     "_binding_values($self, focus, constraint_id)\n--\n\n"},
    {"_shape_name_of", as_cfunction(shape_name_of_method), METH_VARARGS | METH_KEYWORDS,
     "_shape_name_of($self, constraint_id)\n--\n\n"},
    {"_resolve_path", as_cfunction(resolve_path_method), METH_VARARGS | METH_KEYWORDS,
     "_resolve_path($self, nodes, path)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// The null after the getter is the setter, so `diagnostics` is read-only. The entry of nulls ends
// the table.
PyGetSetDef getters[] = {
    {"diagnostics", diagnostics, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&repr)}};

}  // namespace

// Joins the payload type, the tables above and the constructor into the Python class. The
// signature in the doc repeats the names of kNewParams in order, so a parameter added there must
// be added here as well.
frame::ClassDef evidence_session_class = frame::ClassDef::of<EvidenceSessionRecord>({
    .name = "EvidenceSession",
    .doc = "EvidenceSession(shapes=None, shapes_path=None, shapes_format=\"auto\", data=None, data_path=None, "
           "data_format=\"auto\", run_infer=True, graph_mode=\"union\", base=None, max_inference_passes=None, max_inferred_triples=None, inference_time_limit=None)\n--\n\n"
           "Prepared evidence validation over one immutable shapes/data snapshot.\n"
           "Normalization, inference, indexing, and SPARQL preparation are retained\n"
           "across calls to `validate()`.",
    .slots = slots,
    .methods = methods,
    .getters = getters,
    .constructor = &construct,
});

}  // namespace vezuzo::python::evidence_session
