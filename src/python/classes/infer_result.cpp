/*
 * Exposes the result of an inference run to Python. Counts, diagnostics and prefixes are read
 * straight from the record, while the two N-Triples texts are requested through the record's text
 * holders, which receive the serialization as a callable.
 */
#include "python/classes/infer_result.h"

#include "python/classes/record_access.h"
#include "python/frame/field_getters.h"
#include "rdf/write/ntriples_writer.h"

namespace vezuzo::python::classes {
namespace {

using frame::field_getter;
using Record = InferResultRecord;

PyObject* graph_ntriples(PyObject* self, void*) {
  return with_record<Record>(self, [](Record& r) {
    return r.graph_ntriples.get([&r] {
      // Without a graph the property is an empty string, not None or an error.
      return r.graph ? rdf::write_ntriples(*r.graph, rdf::LiteralEscapes::Full) : std::string();
    });
  });
}

PyObject* inferred_ntriples(PyObject* self, void*) {
  return with_record<Record>(self, [](Record& r) {
    // Serializes only the inferred triples, with the same Full escaping as the whole graph, so a
    // term is spelled alike in both texts.
    return r.inferred_ntriples.get([&r] { return rdf::write_ntriples(r.inferred, rdf::LiteralEscapes::Full); });
  });
}

PyObject* repr(PyObject* self) {
  return with_record<Record>(self, [](Record& r) {
    return frame::to_python("InferResult(inferred=" + std::to_string(r.inferred_count) + ")");
  });
}

// Builds a new list of pairs on each read, in the order the record's data_labels yields them. The
// node's label is copied into a string because TextPair is filled with text, not with terms.
PyObject* data_labels(PyObject* self, void*) {
  return with_record<Record>(self, [](Record& r) {
    std::vector<frame::TextPair> pairs;
    pairs.reserve(r.data_labels.size());
    for (const auto& [node, written] : r.data_labels) pairs.emplace_back(std::string(node.value()), written);
    return frame::to_python(pairs);
  });
}

// inferred_ntriples and _inferred_ntriples share one getter and so give the same text.
PyGetSetDef getters[] = {
    {"inferred_count", field_getter<&Record::inferred_count>, nullptr, nullptr, nullptr},
    {"diagnostics", field_getter<&Record::diagnostics>, nullptr, nullptr, nullptr},
    {"graph_ntriples", graph_ntriples, nullptr, nullptr, nullptr},
    {"inferred_ntriples", inferred_ntriples, nullptr,
     "Just the newly inferred triples (not the original data), as\nN-Triples. Empty when nothing was inferred.",
     nullptr},
    {"_inferred_ntriples", inferred_ntriples, nullptr, nullptr, nullptr},
    {"_data_labels", data_labels, nullptr,
     "(label, written label) for each blank node of the data as graph_ntriples names it and as the data "
     "document wrote it.",
     nullptr},
    {"_prefixes", field_getter<&Record::prefixes>, nullptr,
     "The prefixes the data document declared, then the shapes document's, as (prefix, namespace) pairs.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&repr)}};

}  // namespace

frame::ClassDef infer_result_class = frame::ClassDef::of<InferResultRecord>({
    .name = "InferResult",
    .slots = slots,
    .getters = getters,
});

}  // namespace vezuzo::python::classes
