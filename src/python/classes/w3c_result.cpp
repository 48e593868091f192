/*
 * Serves a validation outcome to Python: the verdict, the report in several forms and the inferred
 * triples. Each hand-written getter enters through with_record, which holds a shared borrow while
 * the body runs. The larger forms are not built by the getter itself; it passes a function to the
 * record's field, whose get supplies the value. Those functions read only the record and touch no
 * Python object.
 */
#include "python/classes/w3c_result.h"

#include "engine/report/summaries.h"
#include "python/classes/record_access.h"
#include "python/frame/field_getters.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::classes {
namespace {

using frame::field_getter;
using Record = W3cResultRecord;

PyObject* results_text(PyObject* self, void*) {
  return with_record<Record>(self, [](Record& r) {
    return r.results_text.get([&r] {
      // The renderer takes a span of parts, so this single result is passed as a span of one. The
      // part is a local that lives until the rendering returns.
      const report::ReportPart part{r.results, r.report, r.paths};
      return report::render_w3c_results_text(r.conforms, std::span(&part, 1));
    });
  });
}

PyObject* report_turtle(PyObject* self, void*) {
  return with_record<Record>(self, [](Record& r) {
    // The function captures the record by reference, so it has to run before this getter returns
    // and the borrow ends.
    return r.report_turtle.get([&r] { return report::report_to_turtle(r.report); });
  });
}

PyObject* report_ntriples(PyObject* self, void*) {
  return with_record<Record>(self, [](Record& r) {
    return r.report_ntriples.get([&r] { return rdf::write_ntriples(r.report, rdf::LiteralEscapes::Full); });
  });
}

PyObject* inferred_ntriples(PyObject* self, void*) {
  return with_record<Record>(self, [](Record& r) {
    // Writes only the inferred triples, not the data graph they were added to, with the same
    // escaping as the report's N-Triples.
    return r.inferred_ntriples.get([&r] { return rdf::write_ntriples(r.inferred, rdf::LiteralEscapes::Full); });
  });
}

PyObject* report_terms(PyObject* self, void*) {
  return with_record<Record>(self, [](Record& r) {
    // The shapes labels may be a null pointer, which the lookup accepts. Where both maps name a
    // node, the label from caller_labels wins, because it is entered first and a later emplace
    // does not replace it.
    return r.report_terms.get(r.report, r.caller_labels, r.shapes_labels.get());
  });
}

PyObject* result_count(PyObject* self, void*) {
  // Counts the result records directly, so asking for the number renders no text.
  return with_record<Record>(self, [](Record& r) { return frame::to_python(static_cast<std::uint64_t>(r.results.size())); });
}

PyObject* repr(PyObject* self) {
  return with_record<Record>(self, [](Record& r) {
    return frame::to_python(std::string(r.conforms ? "W3cResult(conforms=True)" : "W3cResult(conforms=False)"));
  });
}

// Makes "if result:" in Python test conformance. A failure to borrow comes back as -1, the value
// by which Python recognises an error from this slot, so it is not mistaken for False.
int truth(PyObject* self) {
  return truth_of<Record>(self, [](Record& r) { return r.conforms; });
}

PyGetSetDef getters[] = {
    {"conforms", field_getter<&Record::conforms>, nullptr, "Whether the data graph conforms to all shapes.", nullptr},
    {"diagnostics", field_getter<&Record::diagnostics>, nullptr, nullptr, nullptr},
    {"results_text", results_text, nullptr,
     "A human-readable summary of the validation results.", nullptr},
    {"_result_count", result_count, nullptr, "How many results the report holds.", nullptr},
    {"report_turtle", report_turtle, nullptr, "The sh:ValidationReport graph as a Turtle document.", nullptr},
    {"_report_ntriples", report_ntriples, nullptr, "The sh:ValidationReport graph as N-Triples.", nullptr},
    {"_report_terms", report_terms, nullptr,
     "The sh:ValidationReport graph as (report_node, [(s, p, o), ...]) with terms as tuples: (0, iri), "
     "(1, label, data_label or None), (2, lexical, datatype or None, language or None).",
     nullptr},
    {"_prefixes", field_getter<&Record::prefixes>, nullptr,
     "The prefixes the data document declared, then the shapes document's, as (prefix, namespace) pairs.",
     nullptr},
    {"_inferred_ntriples", inferred_ntriples, nullptr,
     "Serialize the retained inference delta for the Python write-back path.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Without the nb_bool entry Python would treat every instance as true, even one that does not
// conform.
const PyType_Slot slots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&repr)},
    {Py_nb_bool, reinterpret_cast<void*>(&truth)},
};

}  // namespace

frame::ClassDef w3c_result_class = frame::ClassDef::of<W3cResultRecord>({
    .name = "W3cResult",
    .slots = slots,
    .getters = getters,
});

}  // namespace vezuzo::python::classes
