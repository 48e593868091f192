// The EvidenceRun class: conformance, statements, lookups by focus and by
// shape name answered from the indexes, and the run's JSON in full and in
// compact form.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "python/classes/record_access.h"
#include "python/evidence_run/classes.h"
#include "python/evidence_run/run_record.h"
#include "python/frame/arguments.h"
#include "python/frame/conversions.h"
#include "python/frame/field_getters.h"

namespace vezuzo::python::evidence_run {
namespace {

using classes::with_record;
using frame::CallError;
using frame::PyRef;
using frame::Result;
using Record = EvidenceRunRecord;

using frame::as_cfunction;

// Chooses two things at once: which rows pass keeps(), and what project() returns for them. Any
// gives whole evaluations, the other two give bare evidence.
enum class Polarity { Any, Failed, Held };

// The comparison covers both polarities in one test. For Failed the right side is true, so rows
// with failed set are kept; for Held it is false, so rows with failed clear are kept. Any skips
// the test.
bool keeps(const RunRow& row, Polarity polarity) {
  return polarity == Polarity::Any || row.failed == (polarity == Polarity::Failed);
}

// The FocusEvaluation (Any) or the evidence (Failed, Held) of the listed rows.
Result<PyRef> project(const Record& r, std::span<const std::size_t> rows, Polarity polarity) {
  // Starts empty and grows, because how many rows pass the filter is not known beforehand. If none
  // do, the caller gets an empty list, not an error.
  PY_ASSIGN_OR_RETURN(PyRef list, frame::checked(PyList_New(0)));
  for (std::size_t index : rows) {
    // The span holds positions in r.rows, not rows. The result keeps the order of those positions,
    // so statement order comes from the index and not from a sort here.
    const RunRow& row = r.rows[index];
    if (!keeps(row, polarity)) continue;
    // A borrowed pointer is enough, since PyList_Append takes its own reference and the row keeps
    // its one. Repeated calls therefore return new lists holding the very same objects.
    PyObject* item = polarity == Polarity::Any ? row.evaluation.get() : row.evidence.get();
    if (PyList_Append(list.get(), item) < 0) return CallError::fetch();
  }
  return list;
}

// Tells two empty cases apart. No value from the index means the name is unknown and raises
// ValueError; an empty span means a known shape without statements in this run, and the caller
// gets an empty list. The returned span owns nothing, so it must be used within the same
// with_record call.
Result<std::span<const std::size_t>> shape_rows(const Record& r, std::string_view shape_iri) {
  std::optional<std::span<const std::size_t>> rows = r.index.shape_rows(shape_iri);
  if (!rows) return CallError::value_error("no shape named <" + std::string(evidence::focus_key(shape_iri)) + "> in the schema");
  return *rows;
}

// ---- lookups taking one text argument ----

constexpr const char* kFocusParams[] = {"focus"};
constexpr const char* kShapeParams[] = {"shape_iri"};

// Body of the six list lookups. The C signature of a method has no closure argument, unlike that
// of a getter, so the variations are template parameters and each Python method gets its own
// instance. Spec is taken by reference, which requires the specs to be objects with static
// storage, as the constants below are.
template <const frame::ArgumentSpec& Spec, bool ByShape, Polarity Kind>
PyObject* lookup(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_record<Record>(self, [&](Record& r) -> Result<PyRef> {
    std::array<PyObject*, 1> s{};
    PY_TRY(frame::bind_arguments(Spec, args, kwargs, s));
    // The parameter's name comes from the spec, so a wrong type is reported against focus or
    // shape_iri, whichever this method takes.
    PY_ASSIGN_OR_RETURN(std::string key, frame::text_argument(Spec.parameters[0], s[0], ""));
    // Only the shape branch can fail on an unknown key. An unknown focus simply has no rows and
    // gives an empty list.
    if constexpr (ByShape) {
      PY_ASSIGN_OR_RETURN(std::span<const std::size_t> rows, shape_rows(r, key));
      return project(r, rows, Kind);
    } else {
      return project(r, r.index.focus_rows(key), Kind);
    }
  });
}

// The trailing 1 is the number of required arguments, so calling one of these lookups without its
// key is an error. The compact forms further down have 0, as their one parameter has a default.
constexpr frame::ArgumentSpec kResultsFor{"results_for", "EvidenceRun", kFocusParams, 1};
constexpr frame::ArgumentSpec kFailuresFor{"failures_for", "EvidenceRun", kFocusParams, 1};
constexpr frame::ArgumentSpec kSatisfactionsFor{"satisfactions_for", "EvidenceRun", kFocusParams, 1};
constexpr frame::ArgumentSpec kResultsForShape{"results_for_shape", "EvidenceRun", kShapeParams, 1};
constexpr frame::ArgumentSpec kFailuresForShape{"failures_for_shape", "EvidenceRun", kShapeParams, 1};
constexpr frame::ArgumentSpec kSatisfactionsForShape{"satisfactions_for_shape", "EvidenceRun", kShapeParams, 1};

// ---- failure_for, satisfaction_for ----

constexpr const char* kSingleParams[] = {"focus", "statement"};
// One required argument out of two: focus must be given, statement may be left out.
constexpr frame::ArgumentSpec kFailureFor{"failure_for", "EvidenceRun", kSingleParams, 1};
constexpr frame::ArgumentSpec kSatisfactionFor{"satisfaction_for", "EvidenceRun", kSingleParams, 1};

// Finds exactly one piece of evidence or raises. It gathers the matches before deciding, so that
// the error for an ambiguous focus can list them instead of the first one being returned.
template <const frame::ArgumentSpec& Spec, Polarity Kind>
PyObject* single(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_record<Record>(self, [&](Record& r) -> Result<PyRef> {
    std::array<PyObject*, 2> s{};
    PY_TRY(frame::bind_arguments(Spec, args, kwargs, s));
    PY_ASSIGN_OR_RETURN(std::string focus, frame::text_argument("focus", s[0], ""));
    // An optional and not a plain number, because 0 is a valid statement id and must differ from
    // no filter.
    std::optional<std::uint64_t> statement;
    // A null slot is an omitted argument and Py_None an explicit None; both mean that no statement
    // was chosen.
    if (s[1] && s[1] != Py_None) {
      PY_ASSIGN_OR_RETURN(statement, frame::u64_argument("statement", s[1]));
    }
    // Goes into both error texts; the ambiguous one adds an s to make the plural.
    const std::string word = Kind == Polarity::Failed ? "failure" : "satisfaction";
    // Points into r.rows, which stays unchanged for the rest of the call.
    std::vector<const RunRow*> matches;
    for (std::size_t index : r.index.focus_rows(focus)) {
      const RunRow& row = r.rows[index];
      // Compares the id of the authored statement, the same numbering the error below prints, so
      // an id copied from that message works as the next argument.
      if (keeps(row, Kind) && (!statement || row.statement == *statement)) matches.push_back(&row);
    }
    if (matches.size() == 1) return matches.front()->evidence.share();
    // With statement=3 given, the text ends "under statement 3", which shows that the filter may
    // be the reason nothing was found.
    if (matches.empty()) {
      std::string message = "no " + word + " for focus " + focus;
      if (statement) message += " under statement " + std::to_string(*statement);
      return CallError::value_error(std::move(message));
    }
    // Failures under statements 2 and 5 give "has 2 failures (statements 2, 5)". The separator is
    // added before each id but the first, so none trails.
    std::string ids;
    for (const RunRow* row : matches) {
      if (!ids.empty()) ids += ", ";
      ids += std::to_string(row->statement);
    }
    return CallError::value_error("focus " + focus + " has " + std::to_string(matches.size()) + " " + word +
                                  "s (statements " + ids + "); pass statement= to choose one");
  });
}

// ---- the rest ----

PyObject* binding_source_ids(PyObject* self, PyObject*) {
  // Builds a new dict at each call, so changes a caller makes to it do not reach the run.
  return with_record<Record>(self, [](Record& r) -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(PyRef dict, frame::checked(PyDict_New()));
    for (const auto& [shape, owner] : r.binding_source_ids) {
      PY_ASSIGN_OR_RETURN(PyRef key, frame::to_python(shape));
      PY_ASSIGN_OR_RETURN(PyRef value, frame::to_python(owner));
      // PyDict_SetItem takes its own references to key and value, so the two PyRefs can release
      // theirs at the end of each turn.
      if (PyDict_SetItem(dict.get(), key.get(), value.get()) < 0) return CallError::fetch();
    }
    return dict;
  });
}

// Comes straight from the index that also answers the shape lookups, so a name listed here is one
// those lookups can find.
PyObject* covered_shapes(PyObject* self, PyObject*) {
  return with_record<Record>(self, [](Record& r) { return frame::to_python(r.index.covered_shapes()); });
}

PyObject* to_json(PyObject* self, PyObject*) {
  // Writing the text can fail, so it is checked before anything is turned into a str.
  return with_record<Record>(self, [](Record& r) -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(std::string text, run_json(r));
    return frame::to_python(text);
  });
}

PyObject* to_dict(PyObject* self, PyObject*) {
  return with_record<Record>(self, [](Record& r) { return run_dict(r); });
}

constexpr const char* kCompactParams[] = {"include_catalog"};
constexpr frame::ArgumentSpec kToCompactJson{"to_compact_json", "EvidenceRun", kCompactParams, 0};
constexpr frame::ArgumentSpec kToCompactDict{"to_compact_dict", "EvidenceRun", kCompactParams, 0};

// One body for both compact forms, so they parse include_catalog the same way and share its
// default. AsDict only decides whether the caller gets Python objects or text.
template <const frame::ArgumentSpec& Spec, bool AsDict>
PyObject* to_compact(PyObject* self, PyObject* args, PyObject* kwargs) {
  return with_record<Record>(self, [&](Record& r) -> Result<PyRef> {
    std::array<PyObject*, 1> s{};
    PY_TRY(frame::bind_arguments(Spec, args, kwargs, s));
    // The catalog is included unless the caller passes a false value; the default here has to
    // agree with the include_catalog=True shown in the method table.
    PY_ASSIGN_OR_RETURN(bool include_catalog, frame::flag_argument("include_catalog", s[0], true));
    if constexpr (AsDict) return run_compact_dict(r, include_catalog);
    PY_ASSIGN_OR_RETURN(std::string text, run_compact_json(r, include_catalog));
    return frame::to_python(text);
  });
}

PyObject* repr(PyObject* self) {
  return with_record<Record>(self, [](Record& r) {
    return frame::to_python(std::string("EvidenceRun(conforms=") + (r.conforms ? "true" : "false") +
                            ", statements=" + std::to_string(r.statements.size()) + ")");
  });
}

// bool(run) follows conformance, so a run without statements is not false merely for being empty.
int truth(PyObject* self) {
  return classes::truth_of<Record>(self, [](Record& r) { return r.conforms; });
}

// For functions that take args and kwargs. as_cfunction casts the signature away, so a
// two-parameter function listed with these flags would compile and then be called with three
// arguments; those use METH_NOARGS.
constexpr int kWithArguments = METH_VARARGS | METH_KEYWORDS;

// Each lookup entry repeats its method in three places: the Python name, the spec and the template
// arguments. The compiler does not check that they agree, so a failures entry given Held would
// quietly return satisfactions. The first line of each doc, up to the "--" and blank line, is the
// form Python reads as the signature for help() and inspect, and $self marks the bound argument.
PyMethodDef methods[] = {
    {"_binding_source_ids", binding_source_ids, METH_NOARGS, "_binding_source_ids($self)\n--\n\n"},
    {"results_for", as_cfunction(lookup<kResultsFor, false, Polarity::Any>), kWithArguments,
     "results_for($self, focus)\n--\n\n"
     "Every evaluation of `focus`, one per statement that selected it, in\n"
     "statement order. `focus` is an IRI with or without angle brackets, or a\n"
     "blank node / literal in its rendered form. Empty when no statement\n"
     "selected `focus` — an unselected focus is not an error."},
    {"failures_for", as_cfunction(lookup<kFailuresFor, false, Polarity::Failed>), kWithArguments,
     "failures_for($self, focus)\n--\n\n"
     "The failing evaluations of `focus`, in statement order — `results_for`\n"
     "restricted to one polarity. Empty when `focus` failed nothing."},
    {"satisfactions_for", as_cfunction(lookup<kSatisfactionsFor, false, Polarity::Held>), kWithArguments,
     "satisfactions_for($self, focus)\n--\n\n"
     "The passing evaluations of `focus`, in statement order — the dual of\n"
     "`failures_for`. Empty when `focus` satisfied nothing."},
    {"failure_for", as_cfunction(single<kFailureFor, Polarity::Failed>), kWithArguments,
     "failure_for($self, focus, statement=None)\n--\n\n"
     "The single failure of `focus`, or the one under authored statement\n"
     "`statement`. Raises `ValueError` when there is no such failure, and when\n"
     "`focus` failed more than one statement and `statement` does not pick one\n"
     "out — an ambiguous match is never resolved silently."},
    {"covered_shapes", covered_shapes, METH_NOARGS,
     "covered_shapes($self)\n--\n\n"
     "The named shapes this run has statements for, in statement order and\n"
     "without duplicates — the coverage the shape-scoped projections address.\n"
     "\n"
     "A shape rooted at a blank node has no IRI to report and appears only in\n"
     "`statements`, so this is a list of the *nameable* coverage, not a count\n"
     "of every statement. An IRI absent from this list but present in the\n"
     "schema projects empty rather than raising; see `failures_for_shape`."},
    {"results_for_shape", as_cfunction(lookup<kResultsForShape, true, Polarity::Any>), kWithArguments,
     "results_for_shape($self, shape_iri)\n--\n\n"
     "Every evaluation made under `shape_iri`, in statement order — the\n"
     "shape-scoped counterpart of `results_for`. Raises `ValueError` if the\n"
     "schema names no such shape; returns `[]` for a shape this run holds no\n"
     "statements for, which `covered_shapes()` lets you check up front."},
    {"failures_for_shape", as_cfunction(lookup<kFailuresForShape, true, Polarity::Failed>), kWithArguments,
     "failures_for_shape($self, shape_iri)\n--\n\n"
     "The failing evaluations made under `shape_iri`, in statement order.\n"
     "Raises and projects like `results_for_shape`."},
    {"satisfactions_for_shape", as_cfunction(lookup<kSatisfactionsForShape, true, Polarity::Held>), kWithArguments,
     "satisfactions_for_shape($self, shape_iri)\n--\n\n"
     "The passing evaluations made under `shape_iri`, in statement order — the\n"
     "dual of `failures_for_shape`."},
    {"satisfaction_for", as_cfunction(single<kSatisfactionFor, Polarity::Held>), kWithArguments,
     "satisfaction_for($self, focus, statement=None)\n--\n\n"
     "The single satisfaction of `focus`, or the one under authored statement\n"
     "`statement` — the dual of `failure_for`, and equally strict about an\n"
     "ambiguous match."},
    {"to_json", to_json, METH_NOARGS, "to_json($self)\n--\n\n"},
    {"to_dict", to_dict, METH_NOARGS, "to_dict($self)\n--\n\n"},
    {"to_compact_json", as_cfunction(to_compact<kToCompactJson, false>), kWithArguments,
     "to_compact_json($self, include_catalog=True)\n--\n\n"
     "Compact encoding of this run: evidence nodes and RDF terms hash-consed\n"
     "into shared tables, and optionally without the constraint catalog.\n"
     "Lossless — `_vezuzo.expand_evidence_json` restores the full run."},
    {"to_compact_dict", as_cfunction(to_compact<kToCompactDict, true>), kWithArguments,
     "to_compact_dict($self, include_catalog=True)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef getters[] = {
    {"conforms", frame::field_getter<&Record::conforms>, nullptr, nullptr, nullptr},
    {"statements", frame::field_getter<&Record::statements>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Without the bool slot Python would treat any run as true, since the class defines no length
// either, and `if run:` would pass for a failing one.
const PyType_Slot slots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&repr)},
    {Py_nb_bool, reinterpret_cast<void*>(&truth)},
};

}  // namespace

frame::ClassDef evidence_run_class = frame::ClassDef::of<Record>({
    .name = "EvidenceRun",
    .doc = "Complete statement-oriented coverage for one evidence validation run.",
    .slots = slots,
    .methods = methods,
    .getters = getters,
});

}  // namespace vezuzo::python::evidence_run
