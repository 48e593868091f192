/*
 * Exposes the details of a failed SPARQL constraint as a Python object with read-only attributes.
 * sparql_diagnostic_to_py has the engine's record turned into texts and moves them into a new
 * instance; the getters and the repr then read that instance alone. The record type is the report
 * engine's own struct under another name, so a field renamed there must be renamed in the getter
 * table here.
 */
#include "python/classes/sparql_diagnostic.h"

#include "base/quoted_text.h"

namespace vezuzo::python::classes {
namespace {

using frame::field_getter;
using Record = SparqlDiagnosticRecord;

PyObject* repr(PyObject* self) {
  return frame::object_frame([self]() -> frame::Result<frame::PyRef> {
    // Declared before the reference to the record and so held until the text is built.
    PY_ASSIGN_OR_RETURN(frame::Borrow borrow, frame::Borrow::shared(frame::borrow_flag_of<Record>(self)));
    const Record& record = frame::record_of<Record>(self);
    // Only the row count is shown, not the rows: a query that returned two rows ends in
    // "results=2)". An ASK query shows 0, as it has no rows.
    std::string text = "SparqlDiagnostic(query=" + base::quote_text(record.query) +
                       ", results=" + std::to_string(record.results.size()) + ")";
    return frame::to_python(text);
  });
}

// Each row has a null setter, which makes the attribute read-only, and the all-null row marks the
// end for Python.
PyGetSetDef getters[] = {
    {"query", field_getter<&Record::query>, nullptr,
     "The query actually executed, after every static SHACL substitution\n"
     "(`$PATH`/`$currentShape`/`$shapesGraph`/custom-component parameters).\n"
     "`$this` is left as a free variable here; its value is the first entry\n"
     "of `bindings`.",
     nullptr},
    {"bindings", field_getter<&Record::bindings>, nullptr,
     "`(name, value)` SHACL prebindings applied before execution, in\napplication order.", nullptr},
    {"results", field_getter<&Record::results>, nullptr,
     "The solution rows the query actually produced: one entry per row, each\n"
     "a `(name, value)` list in projection order. Empty for `ASK` queries.",
     nullptr},
    {"fallback_reason", field_getter<&Record::fallback_reason>, nullptr,
     "Why native lowering did not apply, when known. `None` when the query\n"
     "ran natively, or when it's a custom constraint component (always\n"
     "opaque today).",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&repr)}};

}  // namespace

frame::ClassDef sparql_diagnostic_class = frame::ClassDef::of<SparqlDiagnosticRecord>({
    .name = "SparqlDiagnostic",
    .doc = "Debugging detail for a failed `sh:sparql`/custom SPARQL-based constraint\n"
           "component: what query ran, what it was bound to, and what it returned, so\n"
           "a SPARQL failure is never a dead end.",
    .slots = slots,
    .getters = getters,
});

// The texts are a temporary, so they go into the instance without a name of their own; a failure
// to create the object is returned to the caller.
frame::Result<frame::PyRef> sparql_diagnostic_to_py(const shacl_sparql::SparqlDiagnostic& diagnostic) {
  return frame::new_instance(sparql_diagnostic_class, report::sparql_diagnostic_texts(diagnostic));
}

}  // namespace vezuzo::python::classes
