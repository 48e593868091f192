/*
 * Turns an engine path support into a tree of Python objects and serves its fields.
 * render_path_support works bottom up: each child becomes a finished object before its parent's
 * record is moved into an instance, and the JSON text is stored at the same time. After that the
 * methods only read the record under a shared borrow, to_json handing out the stored text and
 * to_dict parsing it again on each call.
 */
#include "python/classes/path_support.h"

#include "engine/evidence/json/evidence_json.h"
#include "python/classes/evidence_node.h"
#include "python/frame/adapters.h"
#include "python/frame/field_getters.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::classes {
namespace {

using frame::PyRef;
using frame::Result;

PyObject* to_json(PyObject* self, PyObject*) {
  return frame::object_frame([self]() -> Result<PyRef> {
    PY_ASSIGN_OR_RETURN(frame::Borrow borrow, frame::Borrow::shared(frame::borrow_flag_of<PathSupportRecord>(self)));
    return frame::to_python(frame::record_of<PathSupportRecord>(self).json);
  });
}

PyObject* to_dict(PyObject* self, PyObject*) {
  return frame::object_frame([self]() -> Result<PyRef> {
    std::string json;
    {
      // The borrow covers only the copy of the text and ends with this block, so it is not held
      // while the parse below builds Python objects.
      PY_ASSIGN_OR_RETURN(frame::Borrow borrow,
                          frame::Borrow::shared(frame::borrow_flag_of<PathSupportRecord>(self)));
      json = frame::record_of<PathSupportRecord>(self).json;
    }
    return json_text_to_py(json);
  });
}

PyMethodDef path_support_methods[] = {
    {"to_json", to_json, METH_NOARGS, "to_json($self)\n--\n\nThe JSON text of this support."},
    {"to_dict", to_dict, METH_NOARGS, "to_dict($self)\n--\n\nThe JSON of this support, as json.loads reads it."},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef path_support_getters[] = {
    {"kind", frame::field_getter<&PathSupportRecord::kind>, nullptr, nullptr, nullptr},
    {"triple", frame::field_getter<&PathSupportRecord::triple>, nullptr, nullptr, nullptr},
    {"children", frame::field_getter<&PathSupportRecord::children>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const char* kind_text(evidence::PathSupport::Kind kind) {
  switch (kind) {
    case evidence::PathSupport::Kind::Empty:
      return "empty";
    case evidence::PathSupport::Kind::Edge:
      return "edge";
    case evidence::PathSupport::Kind::Chain:
      return "chain";
    case evidence::PathSupport::Kind::Alt:
      return "alt";
  }
  // Reached only by a value outside the four kinds, since each case above returns.
  return "empty";
}

}  // namespace

frame::ClassDef path_support_class = frame::ClassDef::of<PathSupportRecord>({
    .name = "PathSupport",
    .methods = path_support_methods,
    .getters = path_support_getters,
});

// Recursion follows the nesting of the path that produced the support, which
// the shapes loader bounds.
Result<PyRef> render_path_support(evidence::PathSupport support) {
  PathSupportRecord record;
  record.kind = kind_text(support.kind);
  // Must come before the loop below, which moves the children out of the support; written later,
  // the JSON would be taken from moved-from children.
  evidence::json::serialize_json(support, record.json);  // the writer cannot fail
  if (support.kind == evidence::PathSupport::Kind::Edge) {
    record.triple = rdf::triple_text(support.edge, rdf::LiteralEscapes::Full);
  }
  record.children.reserve(support.children.size());
  for (evidence::PathSupport& child : support.children) {
    // An early return here drops the record and with it the children already built. For a chain of
    // two edges, both edge objects are made and pushed in path order before the chain's own object
    // exists.
    PY_ASSIGN_OR_RETURN(PyRef object, render_path_support(std::move(child)));
    record.children.push_back(std::move(object));
  }
  return frame::new_instance(path_support_class, std::move(record));
}

}  // namespace vezuzo::python::classes
