/*
 * Defines the Python Failure class and makes its instances. The traits specialization tells the
 * shared member templates where a record keeps its schemas and witness tree; those templates
 * supply the getters and most methods, and the rest are written here over the same record. The
 * method and getter tables feed the class definition. new_failure checks the handles before it
 * fills a record and wraps it in an instance, and the trait accessors rely on that when they
 * dereference the schemas without a test.
 */
#include "python/findings/failure.h"

#include <utility>

#include "base/result.h"
#include "python/findings/finding_members.h"
#include "python/findings/summary_rows.h"
#include "python/repair_tree/repair_tree.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::findings {

// Must be declared before FindingMembers is first used for this record, since a specialization may
// not follow an implicit instantiation.
template <>
struct FindingTraits<FailureRecord> {
  static constexpr const char* kClassName = "Failure";
  static const algebra::Schema& statement_schema(const FailureRecord& r) { return *r.statement_schema; }
  static const algebra::Schema& evidence_schema(const FailureRecord& r) { return *r.evidence_schema; }
  static evidence::Evidence evidence_copy(const FailureRecord& r) { return evidence::Evidence::fail(r.witness.failure); }
  static const evidence::Failure& tree(const FailureRecord& r) { return r.witness.failure; }
  using Row = classes::WitnessAtomRecord;
  // Shape ids in the witness belong to the evidence schema's arena, so that schema and its
  // prefixes are used here and not the statement schema.
  static void summary_rows(const FailureRecord& r, std::vector<Row>& rows) {
    witness_summary_rows(*r.evidence_schema, r.evidence_schema->prefixes, r.witness.failure, rows);
  }
  static frame::ClassDef& row_class() { return classes::witness_atom_class; }
};

namespace {

using frame::PyRef;
using frame::Result;
using Members = FindingMembers<FailureRecord>;

PyObject* missing_obligations(PyObject* self, PyObject*) {
  return Members::on_copy(self, [](const evidence::Evidence& e, const FailureRecord& r) {
    return missing_obligations_list(e, *r.evidence_schema);
  });
}

PyObject* offending_values(PyObject* self, PyObject*) {
  return Members::on_copy(self, [](const evidence::Evidence& e, const FailureRecord&) {
    return offending_values_list(e);
  });
}

PyObject* synthesize(PyObject* self, PyObject*) {
  // The shared borrow is held through the synthesis, which runs without the lock.
  return classes::with_record<FailureRecord>(self, [](FailureRecord& r) {
    // Passes the session's own label counter, so the fresh nodes of the repair tree continue its
    // numbering, and the evidence schema, against which the witness's shape ids are read.
    return repair_tree::synthesize_repair_tree(r.witness, r.evidence_schema, r.graph, r.labels);
  });
}

using frame::as_cfunction;

// constinit fills the table before any dynamic initialization runs, so the class definition below
// can take its address without depending on start-up order.
constinit std::array<PyGetSetDef, Members::kGetterCount> getters = Members::getters({
    .statement = "Index of the authored statement the focus failed.",
    .statement_id = "Statement id shared with validation violations and reasons.",
    .constraint_id = "Arena id of the statement's top-level shape in the normalized schema (the\n"
                     "same as `normalized_constraint_id`); `RepairSession.describe_shape` takes\n"
                     "`source_constraint_id`.",
});

// CPython reads the part of each doc up to the "--" line as the call signature and shows the rest
// as help, so that layout must be kept. values_for_path takes keywords, hence the cast and the two
// flags together. The all-null row ends the table.
PyMethodDef methods[] = {
    {"summary", Members::summary, METH_NOARGS,
     "summary($self)\n--\n\nThe failing leaves, flattened: the AND/OR structure is dropped (see\n`explain`)."},
    {"explain", Members::explain, METH_NOARGS, "explain($self)\n--\n\nThe full witness tree, rendered as indented text."},
    {"walk", Members::walk, METH_NOARGS,
     "walk($self)\n--\n\nEvery node of the evidence tree, parents before children."},
    {"supporting_triples", Members::supporting_triples, METH_NOARGS,
     "supporting_triples($self)\n--\n\nEvery graph triple that supports a matched or offending value."},
    {"path_supports", Members::path_supports, METH_NOARGS,
     "path_supports($self)\n--\n\nEvery path support of the evidence tree."},
    {"matched_values", Members::matched_values, METH_NOARGS,
     "matched_values($self)\n--\n\nEvery value that qualified or passed its test along a counted path,\n"
     "each once, in traversal order. `offending_values` is the complementary view."},
    {"values_for_path", as_cfunction(Members::values_for_path), METH_VARARGS | METH_KEYWORDS,
     "values_for_path($self, path)\n--\n\nThe matched values counted along `path`, in match order, each once.\n"
     "`path` is the rendered form (`ex:p`, `^ex:p`, `ex:a/ex:b`) or, for a single\n"
     "predicate step, its IRI with or without angle brackets. Empty when nothing\n"
     "was counted along `path`."},
    {"missing_obligations", missing_obligations, METH_NOARGS,
     "missing_obligations($self)\n--\n\nEvery count that came up short, including counts nested inside a\n"
     "rejected candidate: compare `node` against `focus` for the focus's own\ndeficits."},
    {"offending_values", offending_values, METH_NOARGS,
     "offending_values($self)\n--\n\nThe values that made the check fail: the complementary view of\n"
     "`matched_values`."},
    {"source_constraints", Members::source_constraints, METH_NOARGS,
     "source_constraints($self)\n--\n\nThe shape id of the failed statement, as a one-element list."},
    {"to_json", Members::to_json, METH_NOARGS, "to_json($self)\n--\n\nThe evidence JSON text of the whole tree."},
    {"to_dict", Members::to_dict, METH_NOARGS,
     "to_dict($self)\n--\n\nThe evidence JSON of the whole tree, as json.loads reads it."},
    {"repair_tree", synthesize, METH_NOARGS,
     "repair_tree($self)\n--\n\nSynthesize the repair space (`RepairTree`) for this violation."},
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&Members::repr)}};

}  // namespace

frame::ClassDef failure_class = frame::ClassDef::of<FailureRecord>({
    .name = "Failure",
    .doc = "Why one focus node failed one statement, plus its repair tree.",
    .slots = slots,
    .methods = methods,
    .getters = getters.data(),
});

Result<PyRef> new_failure(evidence::FocusFailure witness, FindingContext context, SharedSchema evidence_schema,
                          SharedSchema statement_schema, SharedGraph graph, labels::Shared labels) {
  // Must precede the index check, which dereferences statement_schema.
  VZ_CHECK(evidence_schema && statement_schema && graph, "a Failure holds its schemas and graph");
  // With three statements the valid indexes are 0 to 2; an index of 3 stops here instead of
  // reading past the list later.
  VZ_CHECK(witness.statement < statement_schema->statements.size(), "a Failure's statement is in its schema");
  // Reads the focus and the statement index, so it has to run before the witness is moved into the
  // record.
  auto record = record_from_context<FailureRecord>(witness.focus, witness.statement, std::move(context));
  record.witness = std::move(witness);
  record.evidence_schema = std::move(evidence_schema);
  record.statement_schema = std::move(statement_schema);
  record.graph = std::move(graph);
  record.labels = std::move(labels);
  return frame::new_instance(failure_class, std::move(record));
}

// The record type and the class object must belong together, since the record is read out of an
// object that passed the test against failure_class.
Result<frame::ClassArgument<FailureRecord>> failure_argument(std::string_view name, PyObject* object) {
  return frame::class_argument<FailureRecord>(name, object, failure_class);
}

}  // namespace vezuzo::python::findings
