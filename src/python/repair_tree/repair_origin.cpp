/*
 * Shows Python which piece of evidence led to a repair-tree node, as a read-only object that
 * compares by content. new_repair_origin flattens the engine's origin into plain fields, turning
 * the node into text and deriving status and kind from evidence_kind; the getters, repr and
 * equality then work from those fields alone.
 */
#include "base/quoted_text.h"
#include "python/frame/field_getters.h"
#include "python/repair_tree/tree_records.h"
#include "python/frame/shown_term.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::repair_tree {
namespace {

using frame::field_getter;
using frame::PyRef;
using frame::Result;
using Record = RepairOriginRecord;

bool same_origin(const Record& a, const Record& b) {
  return a.statement_id == b.statement_id && a.path == b.path && a.constraint_id == b.constraint_id &&
         a.node == b.node && a.status == b.status && a.evidence_kind.number == b.evidence_kind.number &&
         a.kind == b.kind;
}

PyObject* richcompare(PyObject* self, PyObject* other, int op) {
  return frame::object_frame([&]() -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(PyTypeObject * type, repair_origin_class.type());
    // This has to come before record_of reads other, which would otherwise take a foreign object
    // for a RepairOrigin. The type must match exactly, so a subclass also gets NotImplemented.
    // Unless the other operand answers, Python then falls back to identity for == and raises
    // TypeError for an ordering such as <.
    if ((op != Py_EQ && op != Py_NE) || Py_TYPE(other) != type) return PyRef::borrow(Py_NotImplemented);
    bool equal = same_origin(frame::record_of<Record>(self), frame::record_of<Record>(other));
    return frame::to_python(op == Py_EQ ? equal : !equal);
  });
}

PyObject* repr(PyObject* self) {
  return frame::object_frame([self]() -> Result<PyRef> {
    const Record& r = frame::record_of<Record>(self);
    std::string text = "RepairOrigin(statement=";
    // Statement 4 with path {0, 2} begins "RepairOrigin(statement=Some(4), path=[0, 2]". The node,
    // status and constraint id are left out, so unequal origins can print alike.
    text += r.statement_id ? "Some(" + std::to_string(*r.statement_id) + ")" : "None";
    text += ", path=[";
    for (std::size_t i = 0; i < r.path.size(); ++i) {
      if (i > 0) text += ", ";
      text += std::to_string(r.path[i]);
    }
    text += "], kind=" + base::quote_text(r.kind) + ")";
    return frame::to_python(text);
  });
}

PyGetSetDef getters[] = {
    {"statement_id", field_getter<&Record::statement_id>, nullptr,
     "Authored statement id, absent for direct node/sub-shape repairs.", nullptr},
    {"path", field_getter<&Record::path>, nullptr, nullptr, nullptr},
    {"constraint_id", field_getter<&Record::constraint_id>, nullptr, nullptr, nullptr},
    {"node", field_getter<&Record::node>, nullptr, nullptr, nullptr},
    {"status", field_getter<&Record::status>, nullptr, nullptr, nullptr},
    {"evidence_kind", field_getter<&Record::evidence_kind>, nullptr, nullptr, nullptr},
    {"kind", field_getter<&Record::kind>, nullptr, "Compatibility spelling of `evidence_kind` in snake case.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot slots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&repr)},
    {Py_tp_richcompare, reinterpret_cast<void*>(&richcompare)},
};

}  // namespace

frame::ClassDef repair_origin_class = frame::ClassDef::of<RepairOriginRecord>({
    .name = "RepairOrigin",
    .doc = "The evidence occurrence that justified one repair-tree node.",
    .slots = slots,
    .getters = getters,
});

Result<PyRef> new_repair_origin(const repair::RepairOrigin& origin) {
  Record record;
  record.statement_id = origin.statement_id;
  record.path = origin.path;
  record.constraint_id = origin.constraint_id;
  if (origin.node) record.node = frame::shown_term(*origin.node);
  record.evidence_kind = classes::EvidenceKindField{origin.evidence_kind};
  // Relies on the order of the kind numbers: those below kFirstFailureEvidenceKind pass, that one
  // and those above it fail. A passing kind numbered after it would be reported as "fail".
  record.status = origin.evidence_kind < classes::kFirstFailureEvidenceKind ? "pass" : "fail";
  record.kind = classes::evidence_kind_text(origin.evidence_kind);
  return frame::new_instance(repair_origin_class, std::move(record));
}

}  // namespace vezuzo::python::repair_tree
