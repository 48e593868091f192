/*
 * Defines the Python type that shows which values a passing property shape reached at a focus
 * node. The class definition ties the record to a repr slot and a getter table: the getters name
 * the record's fields through member pointers, while the repr goes through with_record and so
 * holds a shared borrow as it formats.
 */
#include "python/classes/property_witness.h"

#include "base/quoted_text.h"
#include "python/classes/record_access.h"
#include "python/frame/conversions.h"
#include "python/frame/field_getters.h"

namespace vezuzo::python::classes {
namespace {

using frame::field_getter;

// Gives the number of values rather than the values, so the text does not grow with them: a
// witness with three values ends in "values=3)". The shape is left out.
PyObject* witness_repr(PyObject* self) {
  return with_record<PropertyWitnessRecord>(self, [](PropertyWitnessRecord& r) {
    return frame::to_python("PropertyWitness(focus=" + base::quote_text(r.focus) +
                            ", key=" + base::quote_text(r.key) +
                            ", values=" + std::to_string(r.values.size()) + ")");
  });
}

// The null after each getter is the setter's place, so assigning to one of these attributes from
// Python raises AttributeError. The all-null row ends the table and must stay last.
PyGetSetDef witness_getters[] = {
    {"focus", field_getter<&PropertyWitnessRecord::focus>, nullptr,
     "The focus node (e.g. an equipment IRI) that conformed.", nullptr},
    {"shape", field_getter<&PropertyWitnessRecord::shape>, nullptr,
     "The node shape (application profile) `focus` conformed to.", nullptr},
    {"key", field_getter<&PropertyWitnessRecord::key>, nullptr,
     "A stable id for the `sh:property` shape: the lexical value reached by\n"
     "evaluating `key_path` from the property shape's own node (over the\n"
     "shapes graph) when it resolves to a value, otherwise the property\n"
     "shape's own IRI/blank-node id.",
     nullptr},
    {"values", field_getter<&PropertyWitnessRecord::values>, nullptr,
     "The `sh:path` value nodes, deduped and rendered in full (`<iri>`,\n"
     "`_:label`, `\"lit\"`, `\"lit\"@lang`, `\"lit\"^^<datatype>`) so IRI and\n"
     "literal bindings stay distinguishable. Narrowed to the\n"
     "`sh:qualifiedValueShape` matches when the property shape declares one.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot witness_slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&witness_repr)}};

}  // namespace

frame::ClassDef property_witness_class = frame::ClassDef::of<PropertyWitnessRecord>({
    .name = "PropertyWitness",
    .doc = "The observed binding of one `sh:property` shape at one *conforming* focus\n"
           "node \xE2\x80\x94 the inverse of a violation: not what failed, but what a passing\n"
           "property shape's `sh:path` actually resolved to.",
    .slots = witness_slots,
    .getters = witness_getters,
});

}  // namespace vezuzo::python::classes
