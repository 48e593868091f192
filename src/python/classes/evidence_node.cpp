/*
 * Turns one node of a failure or satisfaction tree into a self-contained record and exposes it to
 * Python. Both overloads of evidence_node_record reduce their node to a kind number, a shape id
 * and an Evidence value, and make_record derives the rest from these. The subtree is serialized
 * when the record is made, so to_json only returns stored text and to_dict parses that text.
 */
#include "python/classes/evidence_node.h"

#include "engine/evidence/projection/projection.h"
#include "python/frame/adapters.h"
#include "python/frame/field_getters.h"

namespace vezuzo::python::classes {
namespace {

using frame::PyRef;
using frame::Result;

PyObject* to_json(PyObject* self, PyObject*) {
  return frame::object_frame([self]() -> Result<PyRef> {
    return frame::to_python(frame::record_of<EvidenceNodeRecord>(self).json);
  });
}

// The text is parsed anew on each call, so a caller may change the returned objects without
// affecting the record or later calls.
PyObject* to_dict(PyObject* self, PyObject*) {
  return frame::object_frame([self]() -> Result<PyRef> {
    return json_text_to_py(frame::record_of<EvidenceNodeRecord>(self).json);
  });
}

// The "($self)\n--\n\n" prefix is CPython's convention for a text signature: it is cut from the
// doc string and made available to inspect.signature.
PyMethodDef evidence_node_methods[] = {
    {"to_json", to_json, METH_NOARGS, "to_json($self)\n--\n\nThe evidence JSON text of this node's subtree."},
    {"to_dict", to_dict, METH_NOARGS, "to_dict($self)\n--\n\nThe evidence JSON of this node's subtree, as json.loads reads it."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef evidence_node_getters[] = {
    {"evidence_kind", frame::field_getter<&EvidenceNodeRecord::evidence_kind>, nullptr,
     "Exact typed discriminant of this structured node.", nullptr},
    {"kind", frame::field_getter<&EvidenceNodeRecord::kind>, nullptr,
     "Compatibility spelling of `evidence_kind` in snake case.", nullptr},
    {"status", frame::field_getter<&EvidenceNodeRecord::status>, nullptr, nullptr, nullptr},
    {"constraint_id", frame::field_getter<&EvidenceNodeRecord::constraint_id>, nullptr, nullptr, nullptr},
    {"json", frame::field_getter<&EvidenceNodeRecord::json>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Kind, status and evidence_kind all come from the one number, so they cannot disagree. A failure
// node with index 6 arrives as 15 and gives "count_low" and "fail"; a satisfaction node with index
// 4 gives "count_held" and "pass".
EvidenceNodeRecord make_record(std::uint8_t number, std::uint32_t shape, const evidence::Evidence& evidence) {
  EvidenceNodeRecord record;
  record.evidence_kind = EvidenceKindField{number};
  record.kind = evidence_kind_text(number);
  record.status = number < kFirstFailureEvidenceKind ? "pass" : "fail";
  record.constraint_id = shape;
  record.json = evidence::evidence_to_json(evidence);
  return record;
}

}  // namespace

frame::ClassDef evidence_node_class = frame::ClassDef::of<EvidenceNodeRecord>({
    .name = "EvidenceNode",
    .methods = evidence_node_methods,
    .getters = evidence_node_getters,
});

EvidenceNodeRecord evidence_node_record(const evidence::Failure& node) {
  return make_record(evidence_kind_of(node).number, node.shape(), evidence::Evidence::fail(node));
}

EvidenceNodeRecord evidence_node_record(const evidence::Satisfaction& node) {
  return make_record(evidence_kind_of(node).number, node.shape(), evidence::Evidence::pass(node));
}

Result<PyRef> json_text_to_py(const std::string& text) {
  // Imported on every use; after the first, the interpreter answers from sys.modules.
  PY_ASSIGN_OR_RETURN(PyRef json, frame::checked(PyImport_ImportModule("json")));
  // Each step returns early on failure with the Python exception still set.
  PY_ASSIGN_OR_RETURN(PyRef loads, frame::checked(PyObject_GetAttrString(json.get(), "loads")));
  PY_ASSIGN_OR_RETURN(PyRef argument, frame::to_python(text));
  // The trailing nullptr marks the end of the argument list and is required by this call.
  return frame::checked(PyObject_CallFunctionObjArgs(loads.get(), argument.get(), nullptr));
}

}  // namespace vezuzo::python::classes
