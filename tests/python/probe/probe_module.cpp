// _vezuzo_probe: a test-only module (never installed) that exposes the frame
// of _vezuzo through callables the real module does not have yet, so pytest
// can check binding, conversion, graph inputs, lock release, deferred
// releases, panics and the class machinery from Python.

#include <chrono>
#include <stdexcept>
#include <thread>

#include "engine/evidence/compact/compact.h"
#include "python/classes/constraint_kind.h"
#include "python/classes/evidence_atoms.h"
#include "python/classes/evidence_node.h"
#include "python/classes/path_support.h"
#include "python/classes/sparql_diagnostic.h"
#include "python/frame/adapters.h"
#include "python/frame/arguments.h"
#include "python/frame/conversions.h"
#include "python/frame/field_getters.h"
#include "python/frame/once_text.h"
#include "python/frame/thread_binding.h"
#include "python/inputs/graph_input.h"
#include "python/inputs/input_arguments.h"
#include "python/inputs/options.h"
#include "engine/report/summaries.h"
#include "rdf/read/ntriples_term.h"

namespace vezuzo::python::testing {
namespace {

using frame::CallError;
using frame::PyRef;
using frame::Result;

// Carries the bound arguments as one value, so that bind can return them in a Result. The slots
// start as null, and null is how the callables below recognise a parameter that was not passed.
template <std::size_t N>
struct Bound {
  std::array<PyObject*, N> slots{};
};

// N must be the number of parameters named in the spec, because the slots are read by position in
// that order. A binding error leaves through PY_TRY before any slot is used. The slots are plain
// pointers, to be used only while args and kwargs are alive, which holds for the length of the
// call.
template <std::size_t N>
Result<Bound<N>> bind(const frame::ArgumentSpec& spec, PyObject* args, PyObject* kwargs) {
  Bound<N> bound;
  PY_TRY(frame::bind_arguments(spec, args, kwargs, bound.slots));
  return bound;
}

Result<PyRef> text(const std::string& value) { return frame::to_python(value); }

// choose(node_id, branch_index), named as the plan method whose texts it checks.
constexpr const char* kChooseParams[] = {"node_id", "branch_index"};
// The last number says how many parameters are required: both here, none for origins. The second
// field names the class the callable appears to belong to, and is null for the plain functions
// further down.
const frame::ArgumentSpec kChoose{"choose", "RepairPlan", kChooseParams, 2};

PyObject* choose(PyObject*, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(auto bound, bind<2>(kChoose, args, kwargs));
    PY_ASSIGN_OR_RETURN(std::uint32_t node, frame::u32_argument("node_id", bound.slots[0]));
    PY_ASSIGN_OR_RETURN(std::uint64_t branch, frame::u64_argument("branch_index", bound.slots[1]));
    // Py_BuildValue reads its values as variable arguments, so the casts must match the format
    // letters exactly: k takes an unsigned long, K an unsigned long long.
    return frame::checked(Py_BuildValue("(kK)", static_cast<unsigned long>(node),
                                        static_cast<unsigned long long>(branch)));
  });
}

// origins(statement_id=None): one optional parameter.
constexpr const char* kOriginsParams[] = {"statement_id"};
const frame::ArgumentSpec kOrigins{"origins", "RepairTree", kOriginsParams, 0};

PyObject* origins(PyObject*, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(auto bound, bind<1>(kOrigins, args, kwargs));
    // A parameter left out arrives as null and comes back as None, so the caller gets the same
    // result as for an explicit None.
    return PyRef::borrow(bound.slots[0] ? bound.slots[0] : Py_None);
  });
}

// The options of a validation call, converted in parameter order and parsed.
constexpr const char* kOptionParams[] = {"graph_mode", "entry_shape_names", "run_infer", "minimum_severity",
                                         "on_unsupported", "base"};
const frame::ArgumentSpec kOptions{"options", nullptr, kOptionParams, 0};

// Works in two passes: first all six arguments are converted from Python objects, then the three
// option words are parsed. An argument that cannot be converted is therefore reported before an
// unknown word in an earlier one, for example a bad base before an unknown graph_mode. Modes and
// policies are returned as their enum numbers.
PyObject* options(PyObject*, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(auto bound, bind<6>(kOptions, args, kwargs));
    PY_ASSIGN_OR_RETURN(std::string graph_mode, frame::text_argument("graph_mode", bound.slots[0], "union"));
    PY_ASSIGN_OR_RETURN(auto names, frame::text_sequence_argument("entry_shape_names", bound.slots[1]));
    PY_ASSIGN_OR_RETURN(bool run_infer, frame::flag_argument("run_infer", bound.slots[2], true));
    PY_ASSIGN_OR_RETURN(std::string severity, frame::text_argument("minimum_severity", bound.slots[3], "info"));
    PY_ASSIGN_OR_RETURN(std::string policy, frame::text_argument("on_unsupported", bound.slots[4], "ignore"));
    PY_ASSIGN_OR_RETURN(auto base, frame::optional_text_argument("base", bound.slots[5]));
    PY_ASSIGN_OR_RETURN(inputs::GraphMode mode, inputs::or_value_error(inputs::parse_graph_mode(graph_mode)));
    PY_ASSIGN_OR_RETURN(algebra::Severity minimum, inputs::or_value_error(inputs::parse_minimum_severity(severity)));
    PY_ASSIGN_OR_RETURN(inputs::UnsupportedPolicy unsupported,
                        inputs::or_value_error(inputs::parse_on_unsupported(policy)));
    PY_ASSIGN_OR_RETURN(PyRef name_list, frame::to_python(names));
    PY_ASSIGN_OR_RETURN(PyRef base_value, frame::to_python(base));
    PY_ASSIGN_OR_RETURN(PyRef severity_text, text(minimum.text()));
    // The O format takes its own references, so the PyRef locals can release theirs when the frame
    // ends.
    return frame::checked(Py_BuildValue("(iOOiOO)", static_cast<int>(mode), name_list.get(),
                                        run_infer ? Py_True : Py_False, static_cast<int>(unsupported),
                                        severity_text.get(), base_value.get()));
  });
}

// load(data=None, data_path=None, data_format="auto", shapes=None,
// shapes_path=None, shapes_format="auto", base=None, max_file_bytes=None):
// resolves like the validation calls and loads with the lock released.
// Returns ((data triples, data prefixes), shapes triples or None).
constexpr const char* kLoadParams[] = {"data",          "data_path", "data_format", "shapes",
                                       "shapes_path",   "shapes_format", "base",    "max_file_bytes"};
const frame::ArgumentSpec kLoad{"load", nullptr, kLoadParams, 0};

// Control passes through four stages: convert the arguments, resolve the sources, load without the
// lock, and build the result with the lock held again. Python objects are touched only in the
// stages that hold the lock.
PyObject* load(PyObject*, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(auto bound, bind<8>(kLoad, args, kwargs));
    PY_ASSIGN_OR_RETURN(auto data, inputs::bytes_argument("data", bound.slots[0]));
    PY_ASSIGN_OR_RETURN(auto data_path, inputs::path_argument("data_path", bound.slots[1]));
    PY_ASSIGN_OR_RETURN(std::string data_format, frame::text_argument("data_format", bound.slots[2], "auto"));
    PY_ASSIGN_OR_RETURN(auto shapes, inputs::bytes_argument("shapes", bound.slots[3]));
    PY_ASSIGN_OR_RETURN(auto shapes_path, inputs::path_argument("shapes_path", bound.slots[4]));
    PY_ASSIGN_OR_RETURN(std::string shapes_format, frame::text_argument("shapes_format", bound.slots[5], "auto"));
    PY_ASSIGN_OR_RETURN(auto base, frame::optional_text_argument("base", bound.slots[6]));
    inputs::LoadLimits limits;
    // Both a missing argument and an explicit None keep the default limit in LoadLimits.
    if (bound.slots[7] && bound.slots[7] != Py_None) {
      PY_ASSIGN_OR_RETURN(limits.max_file_bytes, frame::u64_argument("max_file_bytes", bound.slots[7]));
    }
    bool has_shapes = shapes || shapes_path;
    PY_ASSIGN_OR_RETURN(inputs::InputSource data_source,
                        inputs::or_value_error(inputs::resolve_input_source(std::move(data), std::move(data_path),
                                                                            data_format, "data")));
    std::optional<inputs::InputSource> shapes_source;
    // With neither shapes nor shapes_path there is no source to resolve, and the second part of
    // the result is None. A shapes_format passed alone is still converted to text but then not
    // looked at.
    if (has_shapes) {
      PY_ASSIGN_OR_RETURN(shapes_source, inputs::or_value_error(inputs::resolve_input_source(
                                             std::move(shapes), std::move(shapes_path), shapes_format, "shapes")));
    }
    // Holds plain counts only, so it can be filled and returned while the lock is released. The
    // loaded graphs end their life inside the lambda.
    struct Loaded {
      std::size_t data_triples = 0;
      std::size_t data_prefixes = 0;
      std::optional<std::size_t> shapes_triples;
    };
    namespace front = vezuzo::session;
    // This body runs without the lock and must not call the Python API. A failure is returned as a
    // request error and becomes a Python exception only after the lock is held again, in
    // or_request_error below.
    auto loaded = frame::without_lock([&]() -> front::RequestResult<Loaded> {
      Loaded out;
      auto data_rdf = front::load_input(front::InputRole::Data, inputs::document_source(data_source, limits), base);
      if (!data_rdf.ok()) return data_rdf.take_error();
      out.data_triples = data_rdf.value().graph.size();
      out.data_prefixes = data_rdf.value().prefixes.size();
      if (shapes_source) {
        auto shapes_rdf =
            front::load_input(front::InputRole::Shapes, inputs::document_source(*shapes_source, limits), base);
        if (!shapes_rdf.ok()) return shapes_rdf.take_error();
        // An empty shapes graph is refused, whereas an empty data graph is accepted and reported
        // as zero triples.
        if (shapes_rdf.value().graph.empty()) return base::fail(std::string(front::kEmptyShapesText));
        out.shapes_triples = shapes_rdf.value().graph.size();
      }
      return out;
    });
    PY_ASSIGN_OR_RETURN(Loaded result, inputs::or_request_error(std::move(loaded)));
    // PyLong_FromSize_t returns a new reference, which steal takes over, and None is a pointer
    // owned elsewhere, hence borrow. The number can fail to be created, so the null check must
    // come before the reference is handed to Py_BuildValue.
    PyRef shapes_count = result.shapes_triples ? PyRef::steal(PyLong_FromSize_t(*result.shapes_triples))
                                               : PyRef::borrow(Py_None);
    if (!shapes_count) return CallError::fetch();
    return frame::checked(Py_BuildValue("((nn)O)", static_cast<Py_ssize_t>(result.data_triples),
                                        static_cast<Py_ssize_t>(result.data_prefixes), shapes_count.get()));
  });
}

// sparql_diagnostic(query, bindings, results, fallback_reason): terms as
// N-Triples texts, built into the engine record and converted.
constexpr const char* kDiagnosticParams[] = {"query", "bindings", "results", "fallback_reason"};
// All four parameters must be passed, although fallback_reason may be None.
const frame::ArgumentSpec kDiagnostic{"sparql_diagnostic", nullptr, kDiagnosticParams, 4};

// Reads a list of (name, term text) pairs, such as ("x", "<urn:x:a>"), and keeps their order. The
// first element that fails to convert or parse ends the call, and the bindings read so far are
// discarded.
Result<std::vector<shacl_sparql::VariableBinding>> bindings_of(PyObject* list) {
  std::vector<shacl_sparql::VariableBinding> out;
  Py_ssize_t size = PyList_Size(list);
  // PyList_Size gives -1 and sets an exception when the object is not a list, and fetch carries
  // that exception on.
  if (size < 0) return CallError::fetch();
  for (Py_ssize_t i = 0; i < size; ++i) {
    PyObject* pair = PyList_GetItem(list, i);
    PY_ASSIGN_OR_RETURN(std::string name, frame::text_value(PyTuple_GetItem(pair, 0)));
    PY_ASSIGN_OR_RETURN(std::string term_text, frame::text_value(PyTuple_GetItem(pair, 1)));
    PY_ASSIGN_OR_RETURN(rdf::Term term, inputs::or_value_error(rdf::parse_ntriples_term(term_text)));
    out.emplace_back(std::move(name), std::move(term));
  }
  return out;
}

PyObject* sparql_diagnostic(PyObject*, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(auto bound, bind<4>(kDiagnostic, args, kwargs));
    shacl_sparql::SparqlDiagnostic record;
    PY_ASSIGN_OR_RETURN(record.query, frame::text_value(bound.slots[0]));
    PY_ASSIGN_OR_RETURN(record.bindings, bindings_of(bound.slots[1]));
    Py_ssize_t rows = PyList_Size(bound.slots[2]);
    for (Py_ssize_t i = 0; i < rows; ++i) {
      // A result row has the same form as the bindings list, so the same reader serves both:
      // [[("x", "<urn:x:a>")]] is one row with one binding.
      PY_ASSIGN_OR_RETURN(auto row, bindings_of(PyList_GetItem(bound.slots[2], i)));
      record.results.push_back(std::move(row));
    }
    PY_ASSIGN_OR_RETURN(record.fallback_reason, frame::optional_text_argument("fallback_reason", bound.slots[3]));
    return classes::sparql_diagnostic_to_py(record);
  });
}

// sparql_block(diagnostic): the summaries' SPARQL detail block of a diagnostic.
constexpr const char* kSparqlBlockParams[] = {"diagnostic"};
const frame::ArgumentSpec kSparqlBlock{"sparql_block", nullptr, kSparqlBlockParams, 1};

PyObject* sparql_block(PyObject*, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(auto bound, bind<1>(kSparqlBlock, args, kwargs));
    PY_ASSIGN_OR_RETURN(auto diagnostic, frame::class_argument<classes::SparqlDiagnosticRecord>(
                                             "diagnostic", bound.slots[0], classes::sparql_diagnostic_class));
    // d refers into the record reached through diagnostic, so diagnostic has to stay in scope
    // until the block is rendered.
    const classes::SparqlDiagnosticRecord& d = *diagnostic.record;
    std::string out;
    report::render_sparql_diagnostic_text(out, "  ", report::SparqlBlock{d.query, d.bindings, d.results, d.fallback_reason});
    return frame::to_python(out);
  });
}

// query_of(diagnostic): a class-typed argument.
constexpr const char* kQueryOfParams[] = {"diagnostic"};
const frame::ArgumentSpec kQueryOf{"query_of", nullptr, kQueryOfParams, 1};

PyObject* query_of(PyObject*, PyObject* args, PyObject* kwargs) {
  return frame::object_frame([&]() -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(auto bound, bind<1>(kQueryOf, args, kwargs));
    PY_ASSIGN_OR_RETURN(auto diagnostic, frame::class_argument<classes::SparqlDiagnosticRecord>(
                                             "diagnostic", bound.slots[0], classes::sparql_diagnostic_class));
    return frame::to_python(diagnostic.record->query);
  });
}

// constraint_kind(number): the member through a stored member-number field.
PyObject* constraint_kind(PyObject*, PyObject* arg) {
  return frame::object_frame([&]() -> Result<PyRef> {
    // The bound is the number of the last member, so the cast below cannot produce a value outside
    // the enum.
    PY_ASSIGN_OR_RETURN(std::uint64_t number, frame::integer_value(arg, algebra::kConstraintKindCount - 1));
    return frame::to_python(classes::constraint_kind_field(static_cast<algebra::ConstraintKind>(number)));
  });
}

// The class objects of this module's copy of the classes.
PyObject* classes_of_probe(PyObject*, PyObject*) {
  return frame::object_frame([]() -> Result<PyRef> {
    // The type objects are reached through a Result, so a class that cannot be provided ends the
    // call with an error before Py_BuildValue sees its pointer.
    PY_ASSIGN_OR_RETURN(PyTypeObject * diagnostic, classes::sparql_diagnostic_class.type());
    PY_ASSIGN_OR_RETURN(PyTypeObject * kind, classes::constraint_kind_enum.class_def().type());
    return frame::checked(Py_BuildValue("(OO)", diagnostic, kind));
  });
}

// Offers the frame two kinds of C++ exception: an int, which has no what() text, and a
// std::logic_error that carries the message. Neither may pass beyond object_frame, because the
// caller is the interpreter's C code, which cannot handle C++ exceptions.
PyObject* panic(PyObject*, PyObject* arg) {
  return frame::object_frame([&]() -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(std::string message, frame::text_value(arg));
    if (message.empty()) throw 42;  // a failure without a message
    // Thrown with the lock released: the frame takes it back first.
    frame::without_lock([&] { throw std::logic_error(message); });
    // Not reached, since the lambda above throws on each run; it gives this lambda a value to
    // return.
    return PyRef::borrow(Py_None);
  });
}

// Sleeps with the lock released, so other Python threads can run meanwhile.
PyObject* sleep_without_lock(PyObject*, PyObject* arg) {
  return frame::object_frame([&]() -> Result<PyRef> {
    // The number is read before the lock is released, because reading it needs the Python API. The
    // bound keeps a sleep to ten seconds at most.
    PY_ASSIGN_OR_RETURN(std::uint64_t millis, frame::integer_value(arg, 10000));
    frame::without_lock([&] { std::this_thread::sleep_for(std::chrono::milliseconds(millis)); });
    return PyRef::borrow(Py_None);
  });
}

// Drops its reference to the object while the lock is released: the release
// is queued and happens when the next frame starts.
PyObject* drop_without_lock(PyObject*, PyObject* arg) {
  return frame::object_frame([&]() -> Result<PyRef> {
    // Takes a reference of its own next to the caller's. With a count of n before the call, the
    // object stands at n + 1 until the queued release is carried out, which lets a test see the
    // delay.
    PyRef held = PyRef::borrow(arg);
    frame::without_lock([&] { held.reset(); });
    return PyRef::borrow(Py_None);
  });
}

// Borrow texts: an exclusive borrow refuses a shared one and the reverse.
PyObject* borrow_conflicts(PyObject*, PyObject*) {
  // Each block holds one kind of borrow and tries the other on the same flag. The blocks matter:
  // the first borrow must end before the second block starts, or the shared borrow there would be
  // refused as well. A text that comes back empty means that the conflicting borrow was granted.
  // The last number is the flag after both blocks, which shows whether the borrows were given
  // back.
  return frame::object_frame([]() -> Result<PyRef> {
    frame::BorrowFlag flag{0};
    std::string shared_refused, exclusive_refused;
    {
      PY_ASSIGN_OR_RETURN(frame::Borrow exclusive, frame::Borrow::exclusive(&flag));
      Result<frame::Borrow> shared = frame::Borrow::shared(&flag);
      if (!shared.ok()) shared_refused = shared.take_error().message();
    }
    {
      PY_ASSIGN_OR_RETURN(frame::Borrow shared, frame::Borrow::shared(&flag));
      Result<frame::Borrow> exclusive = frame::Borrow::exclusive(&flag);
      if (!exclusive.ok()) exclusive_refused = exclusive.take_error().message();
    }
    return frame::checked(Py_BuildValue("(ssk)", shared_refused.c_str(), exclusive_refused.c_str(),
                                        static_cast<unsigned long>(flag.load())));
  });
}

// A one-time text cell read by many threads: the text is computed once.
frame::OnceText probe_cell;
// Atomic because calls from several threads read it and the computation raises it. The count is
// returned with the text, so a test can tell one computation from several that gave equal texts.
std::atomic<int> probe_cell_computations{0};
frame::OnceText probe_locked_cell;

PyObject* once_text(PyObject*, PyObject*) {
  return frame::object_frame([]() -> Result<PyRef> {
    // The sleep keeps the first computation running long enough for other threads to ask for the
    // same text meanwhile. The cell is a global, so later calls in the process get the text of the
    // first computation, "computed 1".
    PY_ASSIGN_OR_RETURN(PyRef text, probe_cell.get([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return "computed " + std::to_string(++probe_cell_computations);
    }));
    return frame::checked(Py_BuildValue("(Oi)", text.get(), probe_cell_computations.load()));
  });
}

// Uses a cell of its own, so that neither function finds a text the other has stored. The
// computation here returns a Result and could therefore report a Python error, unlike the plain
// string above.
PyObject* once_text_holding_lock(PyObject*, PyObject*) {
  return frame::object_frame([]() -> Result<PyRef> {
    return probe_locked_cell.get_holding_lock([]() -> Result<std::string> { return std::string("kept"); });
  });
}

// A class bound to its creating thread, holding one Python object.
constexpr std::string_view kThreadBoundPath = "_vezuzo_probe::ThreadBound";

// Pairs the id of the owning thread with the object it keeps alive. The record is built as a
// temporary and moved into its Python instance, so more than one destructor runs for each object
// made.
struct ThreadBoundRecord {
  unsigned long owner = 0;
  PyRef payload;
  ThreadBoundRecord(unsigned long owner_thread, PyRef held) : owner(owner_thread), payload(std::move(held)) {}
  ThreadBoundRecord(ThreadBoundRecord&& other) noexcept = default;
  // Relies on a moved-from PyRef being empty: the temporary left behind by a move reports nothing,
  // and only the record still holding the object does. The body runs before the payload member is
  // destroyed, so the reference is still present during the report.
  ~ThreadBoundRecord() {
    if (payload) frame::report_foreign_drop(owner, kThreadBoundPath);
  }
};

PyObject* thread_bound_touch(PyObject* self, PyObject*) {
  return frame::object_frame([self]() -> Result<PyRef> {
    ThreadBoundRecord& record = frame::record_of<ThreadBoundRecord>(self);
    // The owner is checked first, before the borrow flag or the payload is used. The borrow then
    // stays in scope until share() has made the reference that is returned.
    frame::check_thread(record.owner, kThreadBoundPath);
    PY_ASSIGN_OR_RETURN(frame::Borrow borrow, frame::Borrow::shared(frame::borrow_flag_of<ThreadBoundRecord>(self)));
    return record.payload.share();
  });
}

// The null entry ends the table, since Python reads the entries until it meets a null name.
PyMethodDef thread_bound_methods[] = {
    {"touch", thread_bound_touch, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The record type given here must be the one that record_of and borrow_flag_of name in
// thread_bound_touch, because they find the record inside an instance by that type.
frame::ClassDef thread_bound_class = frame::ClassDef::of<ThreadBoundRecord>({
    .name = "ThreadBound",
    .methods = thread_bound_methods,
    .module = "_vezuzo_probe",
});

PyObject* thread_bound(PyObject*, PyObject* arg) {
  return frame::object_frame([arg]() -> Result<PyRef> {
    // The thread that makes this call becomes the owner, whichever thread later touches or drops
    // the object.
    return frame::new_instance(thread_bound_class, ThreadBoundRecord(frame::current_thread_id(), PyRef::borrow(arg)));
  });
}

// compact_run(run_json, include_catalog): the engine's compact encoding of a
// run's JSON text, which the evidence run class will expose.
PyObject* compact_run(PyObject*, PyObject* args) {
  return frame::object_frame([args]() -> Result<PyRef> {
    const char* run = nullptr;
    int include_catalog = 0;
    // The s format lends a pointer into the string object, valid while args is alive, so run is
    // used within this call and not kept. The p format writes a truth value as an int, which is
    // why include_catalog is not a bool.
    if (!PyArg_ParseTuple(args, "sp", &run, &include_catalog)) return CallError::fetch();
    base::Result<std::string> compact = evidence::compact_run_text(run, include_catalog != 0);
    PY_ASSIGN_OR_RETURN(std::string done, inputs::or_value_error(std::move(compact)));
    return text(done);
  });
}

// evidence_nodes(): the EvidenceNodes of a failed conjunction of two atoms
// (shape 7 over shapes 3 and 4) at <urn:x:a>, root first, then of an
// irrefutable satisfaction (shape 2): what a walk hands out.
PyObject* evidence_nodes(PyObject*, PyObject*) {
  // The conjunction is built from the inside out and owns its two atoms. The list then describes
  // the shapes 7, 4 and 2 in that order; the atom for shape 3 is present in the root but gets no
  // node of its own.
  return frame::object_frame([]() -> Result<PyRef> {
    rdf::Term focus = rdf::Term::iri("urn:x:a");
    evidence::Failure::Atom first;
    first.shape = 3;
    first.node = focus;
    // Copies the first atom while it is still whole, as it is moved into the conjunction below.
    // The two differ only in their shape number.
    evidence::Failure::Atom second = first;
    second.shape = 4;
    evidence::Failure::All all;
    all.shape = 7;
    all.node = focus;
    all.failed.emplace_back(std::move(first));
    all.failed.emplace_back(std::move(second));
    evidence::Failure root(std::move(all));
    std::vector<classes::EvidenceNodeRecord> records;
    records.push_back(classes::evidence_node_record(root));
    // Reads the atom from inside root because the local variable second has been moved from by
    // now.
    records.push_back(classes::evidence_node_record(std::get<evidence::Failure::All>(root.value).failed[1]));
    records.push_back(classes::evidence_node_record(evidence::Satisfaction(evidence::Satisfaction::Irrefutable{2})));
    PY_ASSIGN_OR_RETURN(PyRef list, frame::checked(PyList_New(0)));
    for (auto& record : records) {
      PY_ASSIGN_OR_RETURN(PyRef node, frame::new_instance(classes::evidence_node_class, std::move(record)));
      // PyList_Append takes its own reference, so node may release its one at the end of each
      // turn. On failure it returns -1 with an exception set, and the partly filled list is
      // released with its PyRef.
      if (PyList_Append(list.get(), node.get()) < 0) return CallError::fetch();
    }
    return list;
  });
}

// path_support(): alt(chain(edge a-p->b, edge b-q->"v"), empty), as an
// evidence projection hands it out.
PyObject* path_support(PyObject*, PyObject*) {
  // Builds from the leaves up, moving each part into its parent. The blank node b is the object of
  // the first edge and the subject of the second, which is what joins them into a chain. The order
  // of the routes is kept: the chain first, then the empty support.
  return frame::object_frame([]() -> Result<PyRef> {
    rdf::Term a = rdf::Term::iri("urn:x:a");
    rdf::Term b = rdf::Term::blank("b1");
    auto first = evidence::PathSupport::make_edge(rdf::Triple{a, rdf::Term::iri("urn:x:p"), b});
    auto second = evidence::PathSupport::make_edge(rdf::Triple{b, rdf::Term::iri("urn:x:q"), rdf::Term::literal("v")});
    std::vector<evidence::PathSupport> steps;
    steps.push_back(std::move(first));
    steps.push_back(std::move(second));
    std::vector<evidence::PathSupport> routes;
    routes.push_back(evidence::PathSupport::chain(std::move(steps)));
    routes.push_back(evidence::PathSupport::empty());
    return classes::render_path_support(evidence::PathSupport::alt(std::move(routes)));
  });
}

// evidence_atoms(): one WitnessAtom, SatAtom, MissingObligation (qualifier
// None) and Target, with quotes and a tab in their texts.
PyObject* evidence_atoms(PyObject*, PyObject*) {
  return frame::object_frame([]() -> Result<PyRef> {
    using namespace classes;
    // These records are filled by position, so the place of a value decides its field.
    // Neighbouring fields of the same type, such as the bare numbers of the missing obligation,
    // can be swapped without an error from the compiler.
    PY_ASSIGN_OR_RETURN(PyRef witness, frame::new_instance(witness_atom_class, WitnessAtomRecord{
        "have 0, need 1", "ex:knows", std::nullopt, 12, WitnessKindField{3}, EvidenceKindField{15},
        ConstraintKindField{15}}));
    PY_ASSIGN_OR_RETURN(PyRef sat, frame::new_instance(sat_atom_class, SatAtomRecord{
        "matched \"x\"", std::nullopt, "<urn:x:b>", SatKindField{1}, EvidenceKindField{4}}));
    PY_ASSIGN_OR_RETURN(PyRef missing, frame::new_instance(missing_obligation_class, MissingObligationRecord{
        "<urn:x:a>", "ex:knows\tex:name", PyRef(), 9, 1, 3, 2}));
    PY_ASSIGN_OR_RETURN(PyRef target, frame::new_instance(target_class, TargetRecord{
        "class(ex:Person)", "<http://example.org/Person>", "rdf:type/rdfs:subClassOf*", TargetKindField{0}}));
    // The leading 4 must equal the number of objects that follow, because PyTuple_Pack reads
    // variable arguments. The tuple takes its own references and the four locals release theirs.
    return frame::checked(PyTuple_Pack(4, witness.get(), sat.get(), missing.get(), target.get()));
  });
}

// targets(): the Target of each selector kind, over a schema with the
// prefix ex: for http://example.org/.
PyObject* targets(PyObject*, PyObject*) {
  // Returns five targets in the order in which the selectors are added. HasPath appears twice:
  // once with the class membership path to a constant, and once with an inverse path to the top
  // shape.
  return frame::object_frame([]() -> Result<PyRef> {
    using algebra::Selector;
    algebra::Schema schema;
    schema.prefixes.decls.emplace_back("ex", "http://example.org/");
    rdf::Term knows = rdf::Term::iri("http://example.org/knows");
    // push returns an id within this schema's arena. The selector stores just that id, so
    // target_view has to be given the same schema to find the shape behind it.
    algebra::ShapeId person = schema.arena.push(algebra::Shape(algebra::Shape::TestConst{
        rdf::Term::iri("http://example.org/Person")}));
    std::vector<Selector> selectors;
    selectors.emplace_back(Selector::HasPath{algebra::class_membership_path(), person});
    selectors.emplace_back(Selector::HasOut{knows});
    selectors.emplace_back(Selector::HasIn{knows});
    selectors.emplace_back(Selector::IsConst{rdf::Term::literal("a \"b\"")});
    selectors.emplace_back(Selector::HasPath{algebra::Path::make_inverse(algebra::Path::pred(knows)),
                                             schema.arena.top()});
    PY_ASSIGN_OR_RETURN(PyRef list, frame::checked(PyList_New(0)));
    for (Selector& selector : selectors) {
      // The selector is moved into the statement, so the loop takes it by non-const reference and
      // each entry of selectors is used once.
      algebra::Statement statement{std::move(selector), 0};
      PY_ASSIGN_OR_RETURN(PyRef view, frame::new_instance(classes::target_class, classes::target_view(statement, schema)));
      if (PyList_Append(list.get(), view.get()) < 0) return CallError::fetch();
    }
    return list;
  });
}

// The flags must agree with the signature of each function, as Python picks the way to call it
// from them. Functions with keywords take three parameters and PyCFunction only two, so they are
// cast by way of void (*)(), and METH_KEYWORDS tells Python to pass the third. A new callable
// needs an entry here, above the null entry that ends the table.
PyMethodDef probe_functions[] = {
    {"targets", targets, METH_NOARGS, nullptr},
    {"evidence_atoms", evidence_atoms, METH_NOARGS, nullptr},
    {"path_support", path_support, METH_NOARGS, nullptr},
    {"evidence_nodes", evidence_nodes, METH_NOARGS, nullptr},
    {"compact_run", compact_run, METH_VARARGS, nullptr},
    {"thread_bound", thread_bound, METH_O, nullptr},
    {"once_text", once_text, METH_NOARGS, nullptr},
    {"once_text_holding_lock", once_text_holding_lock, METH_NOARGS, nullptr},
    {"choose", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(choose)), METH_VARARGS | METH_KEYWORDS,
     nullptr},
    {"origins", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(origins)), METH_VARARGS | METH_KEYWORDS,
     nullptr},
    {"options", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(options)), METH_VARARGS | METH_KEYWORDS,
     nullptr},
    {"load", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(load)), METH_VARARGS | METH_KEYWORDS, nullptr},
    {"sparql_diagnostic", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(sparql_diagnostic)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"sparql_block", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(sparql_block)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"query_of", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(query_of)),
     METH_VARARGS | METH_KEYWORDS, nullptr},
    {"constraint_kind", constraint_kind, METH_O, nullptr},
    {"classes", classes_of_probe, METH_NOARGS, nullptr},
    {"panic", panic, METH_O, nullptr},
    {"sleep_without_lock", sleep_without_lock, METH_O, nullptr},
    {"drop_without_lock", drop_without_lock, METH_O, nullptr},
    {"borrow_conflicts", borrow_conflicts, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// Python keeps using this definition after the module is created, so it must have static storage.
// The 0 declares no memory per module: state such as probe_cell lives in C++ globals and is shared
// by the whole process.
PyModuleDef probe_def = {
    PyModuleDef_HEAD_INIT, "_vezuzo_probe", "Test hooks into the binding frame.", 0, probe_functions,
    nullptr, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace vezuzo::python::testing

// The import looks this function up by name, PyInit_ followed by the module name, so a renamed
// module needs a new name here too. C linkage and default visibility keep the symbol findable in
// the built library. If creation fails, PyModule_Create returns null with an exception set, and
// both go to the importer unchanged.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__vezuzo_probe(void) {
  return PyModule_Create(&vezuzo::python::testing::probe_def);
}
