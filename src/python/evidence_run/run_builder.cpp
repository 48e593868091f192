// From the engine's statement evaluations to the objects of an EvidenceRun:
// one Constraint per statement shared by its evidence, one FocusEvaluation
// per focus held by both its statement and the run's rows, and the indexes
// by focus key and by every name of a statement's shape. Also the run's
// JSON, written from the trees those objects hold.

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "algebra/render/compact_notation.h"
#include "base/interrupt.h"
#include "base/result.h"
#include "engine/evidence/compact/compact.h"
#include "engine/evidence/json/evidence_json.h"
#include "python/classes/algebra_result.h"
#include "python/evidence_run/classes.h"
#include "python/evidence_run/evidence_run.h"
#include "python/evidence_run/records.h"
#include "python/evidence_run/run_record.h"
#include "engine/session/owner_map.h"
#include "python/findings/failure.h"
#include "python/frame/class_table.h"
#include "python/frame/shown_term.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::evidence_run {
namespace {

using frame::CallError;
using frame::PyRef;
using frame::Result;

// Turns the engine's finished statement evaluations into linked Python objects, and turns those
// objects back into JSON text or a dict. On the way in, build_evidence_run passes the statements
// to Builder, which moves the foci's trees into evidence objects, adds rows and index entries in
// step, and keeps the emptied statements as headers. On the way out, focus_views borrows pointers
// into those trees and the writers match them to the headers by position. Progress objects stand
// apart: progress_of makes them on the first request. An error during the build returns at once,
// and the half-filled record goes with it.
Result<PyRef> new_progress(const evidence::EvaluationProgress& progress) {
  EvaluationProgressRecord record;
  record.evaluated_children.reserve(progress.evaluated_children.size());
  for (const evidence::ChildEvaluation& child : progress.evaluated_children) {
    ChildEvaluationRecord child_record;
    child_record.status = child.status == evidence::EvaluationStatus::Fail ? "fail" : "pass";
    child_record.normalized_constraint_ref = child.normalized_constraint_ref;
    child_record.source_constraint_ref = child.source_constraint_ref;
    child_record.constraint_kind = classes::constraint_kind_field(child.evidence_summary.constraint_kind);
    PY_ASSIGN_OR_RETURN(PyRef object, frame::new_instance(child_evaluation_class, std::move(child_record)));
    record.evaluated_children.push_back(std::move(object));
  }
  return frame::new_instance(evaluation_progress_class, std::move(record));
}

// What every focus of one statement shares.
struct StatementContext {
  // The position of the statement in the source schema, where `normalized` and `constraint_id` are
  // the identities after normalization. Evidence carries both sides, so the two must not be
  // swapped.
  std::uint64_t authored = 0;
  std::uint64_t normalized = 0;
  std::uint32_t constraint_id = 0;
  algebra::ConstraintKind constraint_kind = algebra::ConstraintKind::Unknown;
  // Borrowed, like `target`, from locals of add_statement, so a context must not outlive that
  // call.
  const PyRef* constraint = nullptr;
  const std::string* target = nullptr;
};

// Shares the statement's one Constraint instead of converting it again, so the evidence of all its
// foci refers to the same object.
findings::FindingContext finding_context(const StatementContext& statement) {
  return findings::FindingContext{statement.normalized, statement.constraint_id, statement.constraint_kind,
                                  statement.constraint->share(), *statement.target};
}

// The Failure or Satisfaction of one focus; the focus's tree is moved in.
Result<PyRef> new_evidence(const RunSources& sources, const StatementContext& statement,
                           evidence::FocusEvaluation& focus) {
  // get_if gives null for the other alternative, so what falls through to std::get below is
  // expected to be a Satisfaction; another alternative would throw there.
  if (auto* failure = std::get_if<evidence::Failure>(&focus.evidence.verdict)) {
    evidence::FocusFailure witness{focus.focus, statement.authored, std::move(*failure)};
    // A Failure is also given the normalized schema, the evaluated graph and the labels; a
    // Satisfaction needs just the source schema.
    return findings::new_failure(std::move(witness), finding_context(statement), sources.normalized_schema,
                                 sources.source_schema, sources.evaluated_graph, sources.labels);
  }
  auto& satisfaction = std::get<evidence::Satisfaction>(focus.evidence.verdict);
  evidence::FocusSatisfaction held{focus.focus, statement.authored, std::move(satisfaction)};
  return findings::new_satisfaction(std::move(held), finding_context(statement), sources.source_schema);
}

// Collects one run. `sources` is a reference and must outlive the builder. `record` is filled
// statement by statement, with `statements` and `headers` growing together and `rows` growing with
// the index.
struct Builder {
  const RunSources& sources;
  EvidenceRunRecord record;

  frame::Status add_statement(evidence::StatementEvaluation& evaluation);
  Result<PyRef> add_focus(const StatementContext& statement, evidence::FocusEvaluation& focus);
};

// Makes the FocusEvaluation of one focus and its row. The row takes one reference and the returned
// one goes to the statement, so both hold the same object. The engine's focus is left moved-from.
Result<PyRef> Builder::add_focus(const StatementContext& statement, evidence::FocusEvaluation& focus) {
  FocusEvaluationRecord focus_record;
  focus_record.focus = frame::shown_term(focus.focus);
  focus_record.progress_view = std::move(focus.progress);
  // Read before new_evidence moves the verdict's contents out of the focus. The flag then decides
  // the status text, which of the two evidence fields is set, and the row's `failed`.
  const bool failed = focus.evidence.status() == evidence::EvaluationStatus::Fail;
  PY_ASSIGN_OR_RETURN(PyRef evidence, new_evidence(sources, statement, focus));
  focus_record.status = failed ? "fail" : "pass";
  (failed ? focus_record.failure : focus_record.satisfaction) = evidence.share();
  // One add_row goes with one push_back on `rows`, in the same order. That keeps the index's row
  // numbers equal to positions in `rows`; a row added on one side alone would shift the numbers
  // after it.
  record.index.add_row(focus_record.focus);
  PY_ASSIGN_OR_RETURN(PyRef object, frame::new_instance(focus_evaluation_class, std::move(focus_record)));
  record.rows.push_back(RunRow{object.share(), std::move(evidence), failed, statement.authored});
  return object;
}

// Checks the statement's identities, converts its foci in order, then stores the object and its
// header. The checks come before the first row is added. A later error can leave rows behind, so
// the caller must give up the whole record then, as build_evidence_run does.
frame::Status Builder::add_statement(evidence::StatementEvaluation& evaluation) {
  const algebra::Schema& source = *sources.source_schema;
  if (!evaluation.normalized_statement_id) return CallError::value_error("statement has no normalized identity");
  // The id is used as an index just below: with 3 source statements, 0 to 2 pass and 3 is refused.
  if (evaluation.source_statement_id >= source.statements.size()) {
    return CallError::value_error("raw statement is out of bounds");
  }
  const algebra::Statement& authored = source.statements[evaluation.source_statement_id];
  std::string target = algebra::render_target(authored.selector, source.arena, source.prefixes);
  if (!evaluation.normalized_constraint_id) return CallError::value_error("statement has no normalized constraint");
  PY_ASSIGN_OR_RETURN(PyRef constraint,
                      classes::constraint_to_py(*sources.normalized_schema, *evaluation.normalized_constraint_id));

  // Holds the addresses of `constraint` and `target`, so both may be moved into the statement
  // record only once the loop over the foci is done.
  StatementContext context{evaluation.source_statement_id, *evaluation.normalized_statement_id,
                           *evaluation.normalized_constraint_id, evaluation.constraint_kind, &constraint, &target};
  StatementEvaluationRecord statement;
  statement.selected_foci.reserve(evaluation.selected_foci.size());
  // With 5 rows already present and two foci here, first_row is 5 and this statement owns rows 5
  // and 6.
  const std::size_t first_row = record.rows.size();
  for (evidence::FocusEvaluation& focus : evaluation.selected_foci) {
    // Asked once per focus, so Ctrl-C is heard within a statement that selects many foci.
    if (base::Status go_on = base::check_interrupt(); !go_on.ok()) {
      return CallError::value_error(go_on.error().message);
    }
    PY_ASSIGN_OR_RETURN(PyRef object, add_focus(context, focus));
    statement.selected_foci.push_back(std::move(object));
  }

  // Comes after the loop because the statement's rows run from first_row to the current end. A
  // statement without foci adds no rows.
  record.index.add_statement(source, authored.shape, first_row);

  statement.normalized_statement_id = evaluation.normalized_statement_id;
  statement.target = std::move(target);
  statement.normalized_constraint_id = evaluation.normalized_constraint_id;
  statement.constraint = std::move(constraint);
  statement.source_schema = sources.source_schema;
  statement.source_statement_id = evaluation.source_statement_id;
  statement.source_constraint_id = evaluation.source_constraint_id;
  statement.constraint_kind = classes::constraint_kind_field(evaluation.constraint_kind);
  PY_ASSIGN_OR_RETURN(PyRef object, frame::new_instance(statement_evaluation_class, std::move(statement)));
  record.statements.push_back(std::move(object));
  evaluation.selected_foci = {};  // moved into the objects
  // The header goes in right after its statement object, so headers[i] and statements[i] describe
  // the same statement. The JSON writers rely on that.
  record.headers.push_back(std::move(evaluation));
  return frame::Unit{};
}

// The run's foci as the JSON writers take them: views of the trees its
// objects hold.
std::vector<std::vector<evidence::json::FocusView>> focus_views(const EvidenceRunRecord& record) {
  // One slot per statement, made up front, so a statement without foci still has its empty list
  // and the positions match the headers.
  std::vector<std::vector<evidence::json::FocusView>> foci(record.statements.size());
  for (std::size_t i = 0; i < record.statements.size(); ++i) {
    const auto& statement = frame::record_of<StatementEvaluationRecord>(record.statements[i].get());
    foci[i].reserve(statement.selected_foci.size());
    for (const PyRef& object : statement.selected_foci) {
      const auto& focus = frame::record_of<FocusEvaluationRecord>(object.get());
      // The view holds plain pointers into the records of the Python objects. It stays valid while
      // the run keeps those objects and nobody changes them, so views are made anew for each
      // writing.
      evidence::json::FocusView view;
      if (focus.failure) {
        const auto& held = frame::record_of<findings::FailureRecord>(focus.failure.get()).witness;
        view.focus = &held.focus;
        view.failure = &held.failure;
      } else {
        const auto& held = frame::record_of<findings::SatisfactionRecord>(focus.satisfaction.get()).satisfaction;
        view.focus = &held.focus;
        view.satisfaction = &held.satisfaction;
      }
      view.progress = focus.progress_view ? &*focus.progress_view : nullptr;
      foci[i].push_back(view);
    }
  }
  return foci;
}

}  // namespace

// Makes the object from the view on the first call and keeps it in the record, which is why later
// calls give the same one. Without a view the reference stays empty.
Result<PyRef> progress_of(FocusEvaluationRecord& record) {
  if (!record.progress && record.progress_view) {
    PY_ASSIGN_OR_RETURN(record.progress, new_progress(*record.progress_view));
  }
  return frame::to_python(record.progress);
}

Result<std::string> run_json(const EvidenceRunRecord& record) {
  std::vector<std::vector<evidence::json::FocusView>> foci = focus_views(record);
  std::string json;
  // The first text starts from 128 bytes; a second one starts from the full size of the text
  // before it.
  json.reserve(std::max<std::size_t>(record.json_size, 128));
  try {
    base::Status written =
        evidence::json::serialize_run_json(record.conforms, record.constraints, record.headers, foci, json);
    // A Status error and an ordinary exception both become ValueError. bad_alloc is itself a
    // std::exception, so its handler has to come first or it would be turned into a ValueError
    // too.
    if (!written.ok()) return CallError::value_error(written.error().message);
  } catch (const std::bad_alloc&) {
    throw;  // MemoryError, as everywhere
  } catch (const std::exception& e) {
    return CallError::value_error("cannot serialize evidence: " + std::string(e.what()));
  }
  // Set only after a successful write, so a stopped or failed one leaves the earlier size in
  // place. The field is mutable because the record is const here.
  record.json_size = json.size();
  return json;
}

namespace {

// json.loads over a few hundred kilobytes at a time: a large run's whole text
// (about a gigabyte at a million triples) never exists, and Ctrl-C is heard
// between pieces.
constexpr std::size_t kPieceBytes = std::size_t{256} << 10;

Result<PyRef> json_loads() {
  // Imported on every use; after the first, the interpreter answers from sys.modules.
  PY_ASSIGN_OR_RETURN(PyRef json, frame::checked(PyImport_ImportModule("json")));
  return frame::checked(PyObject_GetAttrString(json.get(), "loads"));
}

// Turns an interrupt into a call error, in a form that PY_TRY can pass on.
frame::Status go_on() {
  if (base::Status status = base::check_interrupt(); !status.ok()) {
    return CallError::value_error(status.error().message);
  }
  return frame::Unit{};
}

// Parses one complete JSON text with the `loads` the caller looked up, so the import and lookup
// are done once per dict and not once per piece.
Result<PyRef> read_piece(const PyRef& loads, const std::string& text) {
  PY_ASSIGN_OR_RETURN(PyRef argument, frame::to_python(text));
  return frame::checked(PyObject_CallFunctionObjArgs(loads.get(), argument.get(), nullptr));
}

// `text` must be a JSON array. Assigning to the empty slice at the end of the list extends it by
// the array's entries; a plain append would nest the array as one element.
frame::Status append_piece(PyObject* list, const PyRef& loads, const std::string& text) {
  PY_ASSIGN_OR_RETURN(PyRef piece, read_piece(loads, text));
  Py_ssize_t end = PyList_Size(list);
  if (PyList_SetSlice(list, end, end, piece.get()) < 0) return CallError::fetch();
  return frame::Unit{};
}

// Appends the entries of `entries` to `list`, and frees their text.
frame::Status append_entries(PyObject* list, const PyRef& loads, evidence::TextList& entries) {
  // `ends` holds the offset just past each entry, and one comma stands between entries. With ends
  // 100000, 200001 and 300002 and a limit of 262144, the first piece takes two entries, since
  // 300002 is too far. The next starts at 200002, past the comma, and takes the last 100000 bytes.
  std::string text;
  std::size_t start = 0;
  for (std::size_t k = 0; k < entries.ends.size();) {
    PY_TRY(go_on());
    // Taking one entry without looking at its size lets an entry larger than a piece through
    // whole, and makes sure the loop moves on.
    std::size_t end = k + 1;  // one entry at least, then while the piece is small
    while (end < entries.ends.size() && entries.ends[end] - start < kPieceBytes) ++end;
    text.assign(1, '[');
    text.append(entries.text, start, entries.ends[end - 1] - start);
    text.push_back(']');
    PY_TRY(append_piece(list, loads, text));
    start = entries.ends[end - 1] + 1;  // past the comma
    k = end;
  }
  // Gives the text back before the caller turns to its next list, so text and parsed objects do
  // not pile up together.
  entries = {};
  return frame::Unit{};
}

}  // namespace

// Reads a skeleton with an empty statements list first, then fills it in: one header at a time,
// with the foci added to its list in pieces.
Result<PyRef> run_dict(const EvidenceRunRecord& record) {
  PY_ASSIGN_OR_RETURN(PyRef loads, json_loads());
  std::string text = record.conforms ? "{\"conforms\":true" : "{\"conforms\":false";
  text += ",\"constraints\":";
  evidence::json::serialize_json(record.constraints, text);
  text += ",\"statements\":[]}";
  PY_ASSIGN_OR_RETURN(PyRef run, read_piece(loads, text));
  // The list belongs to `run`, which stays alive to the end of the function, so no reference is
  // taken.
  PyObject* statements = PyDict_GetItemString(run.get(), "statements");  // borrowed

  std::vector<std::vector<evidence::json::FocusView>> foci = focus_views(record);
  for (std::size_t i = 0; i < record.headers.size(); ++i) {
    text.clear();
    evidence::json::serialize_statement_header(record.headers[i], text);
    PY_ASSIGN_OR_RETURN(PyRef statement, read_piece(loads, text));
    PyObject* selected = PyDict_GetItemString(statement.get(), "selected_foci");  // borrowed
    for (std::size_t k = 0; k < foci[i].size();) {
      text.assign(1, '[');
      // The size is tested before a focus is written, and `text` starts as one byte, so a piece
      // holds at least one focus and may pass the limit by its last one.
      for (std::size_t first = k; k < foci[i].size() && text.size() < kPieceBytes; ++k) {
        PY_TRY(go_on());
        if (k > first) text.push_back(',');
        evidence::json::serialize_json(foci[i][k], text);
      }
      text.push_back(']');
      PY_TRY(append_piece(selected, loads, text));
    }
    // PyList_Append takes its own reference; the local one is dropped at the end of the turn.
    if (PyList_Append(statements, statement.get()) < 0) return CallError::fetch();
  }
  return run;
}

// The same piecewise reading as run_dict, over parts already serialized by the engine: head first,
// then nodes, statements and terms, each list's text freed once it is read.
Result<PyRef> run_compact_dict(const EvidenceRunRecord& record, bool include_catalog) {
  base::Result<evidence::CompactRunParts> made = evidence::compact_run_parts(
      record.conforms, record.constraints, record.headers, focus_views(record), include_catalog);
  if (!made.ok()) return CallError::value_error(made.error().message);
  evidence::CompactRunParts& parts = *made;
  PY_ASSIGN_OR_RETURN(PyRef loads, json_loads());
  PY_ASSIGN_OR_RETURN(PyRef doc, read_piece(loads, parts.head()));
  // The head has been read by now, so the catalog can be dropped before the long lists are read.
  parts.catalog.reset();
  PY_TRY(append_entries(PyDict_GetItemString(doc.get(), "nodes"), loads, parts.nodes));
  PyObject* statements = PyDict_GetItemString(doc.get(), "statements");  // borrowed
  for (evidence::CompactRunParts::Statement& part : parts.statements) {
    // The two halves of the statement's text join into one object, whose selected_foci list then
    // receives the foci.
    PY_ASSIGN_OR_RETURN(PyRef statement, read_piece(loads, part.before + part.after));
    PY_TRY(append_entries(PyDict_GetItemString(statement.get(), "selected_foci"), loads, part.foci));
    if (PyList_Append(statements, statement.get()) < 0) return CallError::fetch();
  }
  PY_TRY(append_entries(PyDict_GetItemString(doc.get(), "terms"), loads, parts.terms));
  return doc;
}

Result<std::string> run_compact_json(const EvidenceRunRecord& record, bool include_catalog) {
  base::Result<std::string> text = evidence::compact_run_json(record.conforms, record.constraints, record.headers,
                                                              focus_views(record), include_catalog);
  if (!text.ok()) return CallError::value_error(text.error().message);
  return std::move(*text);
}

// Takes the statements by value because their trees are moved into the objects. The record itself
// is moved into the EvidenceRun at the end, after the last step that can fail.
Result<PyRef> build_evidence_run(const RunSources& sources, bool conforms,
                                 std::vector<evidence::StatementEvaluation> statements,
                                 evidence::ConstraintCatalog constraints) {
  VZ_CHECK(sources.source_schema && sources.shapes_document && sources.normalized_schema && sources.evaluated_graph,
           "an evidence run needs every session handle");
  Builder builder{sources, {}};
  EvidenceRunRecord& record = builder.record;
  // The index is set up from the source schema before the first statement, as add_statement writes
  // to it.
  record.index = evidence::RunIndex(*sources.source_schema);
  record.statements.reserve(statements.size());
  for (evidence::StatementEvaluation& evaluation : statements) PY_TRY(builder.add_statement(evaluation));

  for (const auto& [shape, owner] :
       vezuzo::session::property_shape_owners(*sources.source_schema, *sources.shapes_document)) {
    record.binding_source_ids.emplace_back(shape, owner);
  }
  record.constraints = std::move(constraints);
  record.conforms = conforms;
  return frame::new_instance(evidence_run_class, std::move(record));
}

Result<PyRef> finish_evidence_run(const RunSources& sources, evidence::EvidenceRun run) {
  return build_evidence_run(sources, run.conforms, std::move(run.statements), std::move(run.constraints));
}

// Makes a run from the statements of one explained pair. No catalog is filled in, and one failing
// focus is enough to make `conforms` false.
Result<PyRef> explain_selected_pair(const RunSources& sources, std::vector<evidence::StatementEvaluation> statements) {
  evidence::EvidenceRun run;
  for (const evidence::StatementEvaluation& statement : statements) {
    for (const evidence::FocusEvaluation& focus : statement.selected_foci) {
      if (focus.evidence.status() == evidence::EvaluationStatus::Fail) run.conforms = false;
    }
  }
  // Moved only after the scan above, which still needs the verdicts.
  run.statements = std::move(statements);
  return finish_evidence_run(sources, std::move(run));
}

}  // namespace vezuzo::python::evidence_run
