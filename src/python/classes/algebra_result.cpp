/*
 * Carries the outcome of an algebra validation into Python in two stages. First reason_data and
 * violation_data copy engine findings into plain data, sharing one constraint record per
 * constraint id; then the to_py functions, which need the interpreter lock, turn that data into
 * objects from the inside out: constraint, reason, violation, result. The shared record's address
 * is what lets reasons with the same constraint end up with the same Python object. Getters
 * afterwards read the stored records, and the larger texts are produced when asked for.
 */
#include "python/classes/algebra_result.h"

#include <stdexcept>

#include "algebra/constraint_kind.h"
#include "algebra/json/serialize.h"
#include "algebra/render/compact_notation.h"
#include "algebra/render/description.h"
#include "base/quoted_text.h"
#include "python/classes/record_access.h"
#include "python/frame/field_getters.h"
#include "python/frame/shown_term.h"
#include "rdf/write/ntriples_writer.h"
#include "engine/report/summaries.h"

namespace vezuzo::python::classes {
namespace {

using frame::field_getter;
using frame::PyRef;
using frame::Result;
using base::quote_text;

// ---- Constraint ----

PyObject* constraint_json(PyObject* self, void*) {
  // Serialized anew on each access and not stored in the record, unlike render and the two
  // definitions, which constraint_record computes up front.
  return with_record<ConstraintRecord>(self, [](ConstraintRecord& r) {
    std::string out;
    algebra::json::serialize_json(r.node, out);
    return frame::to_python(out);
  });
}

// str() gives the full description while repr() gives the id, kind and one-level rendering.
// Without this slot Python would use repr() for both.
PyObject* constraint_str(PyObject* self) {
  return with_record<ConstraintRecord>(self, [](ConstraintRecord& r) { return frame::to_python(r.definition); });
}

PyObject* constraint_repr(PyObject* self) {
  return with_record<ConstraintRecord>(self, [](ConstraintRecord& r) {
    // kind.number is an index into the enum's member names, so the order of that list must agree
    // with the numbers constraint_kind_field assigns.
    std::string kind(constraint_kind_enum.members()[r.kind.number]);
    return frame::to_python("Constraint(id=" + std::to_string(r.id) + ", kind=" + kind +
                            ", render=" + quote_text(r.render) + ")");
  });
}

// The null in the setter column makes each attribute read-only: assigning to one raises
// AttributeError. The row of nulls at the end marks the end of the table for CPython and must stay
// last.
PyGetSetDef constraint_getters[] = {
    {"id", field_getter<&ConstraintRecord::id>, nullptr, "Algebra arena id for this constraint.", nullptr},
    {"kind", field_getter<&ConstraintRecord::kind>, nullptr, "Stable semantic operator kind.", nullptr},
    {"render", field_getter<&ConstraintRecord::render>, nullptr,
     "One-level algebra rendering. Child constraints appear as `@id`.", nullptr},
    {"definition", field_getter<&ConstraintRecord::definition>, nullptr,
     "Fully-expanded human description, on one line.", nullptr},
    {"definition_pretty", field_getter<&ConstraintRecord::definition_pretty>, nullptr,
     "The same description laid out over several lines and indented by nesting\n"
     "depth. Identical to `definition` whenever that already fits on a line, so\n"
     "a caller can render this unconditionally; only a genuinely nested\n"
     "constraint comes back broken.",
     nullptr},
    {"json", constraint_json, nullptr, "JSON serialization of the algebra node, computed when requested.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot constraint_slots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&constraint_repr)},
    {Py_tp_str, reinterpret_cast<void*>(&constraint_str)},
};

// ---- Reason ----

PyObject* reason_repr(PyObject* self) {
  // Shows only the value and the engine's message; the author's message, path and severity have to
  // be read from their attributes.
  return with_record<ReasonRecord>(self, [](ReasonRecord& r) {
    return frame::to_python("Reason(value=" + quote_text(r.value) + ", message=" + quote_text(r.message) + ")");
  });
}

// The attribute names are the Python interface and need not match the record: constraint_kind
// reads the field kind.
PyGetSetDef reason_getters[] = {
    {"value", field_getter<&ReasonRecord::value>, nullptr, "The node at which the constraint failed.", nullptr},
    {"path", field_getter<&ReasonRecord::path>, nullptr,
     "Path from the focus node to the value, in \xCF\x80 notation (e.g. `ex:name`).", nullptr},
    {"message", field_getter<&ReasonRecord::message>, nullptr,
     "Engine-generated description of the failing constraint \xE2\x80\x94 always present.", nullptr},
    {"author_message", field_getter<&ReasonRecord::author_message>, nullptr,
     "The source shape's `sh:message`, if the author supplied one (with\n"
     "`{$this}`/`{?var}` resolved). `None` otherwise. Prefer this over\n"
     "`message` when it is set.",
     nullptr},
    {"severity", field_getter<&ReasonRecord::severity>, nullptr,
     "SHACL severity (`\"Violation\"`, `\"Warning\"`, `\"Info\"`, or a custom IRI).", nullptr},
    {"constraint", field_getter<&ReasonRecord::constraint>, nullptr,
     "The complete originating algebraic constraint/operator.", nullptr},
    {"constraint_kind", field_getter<&ReasonRecord::kind>, nullptr, "Stable semantic operator kind of `constraint`.",
     nullptr},
    {"constraint_id", field_getter<&ReasonRecord::constraint_id>, nullptr, "Algebra arena id of `constraint`.",
     nullptr},
    {"statement_id", field_getter<&ReasonRecord::statement_id>, nullptr, "Statement id shared with repair witnesses.",
     nullptr},
    {"observed_count", field_getter<&ReasonRecord::observed_count>, nullptr,
     "For a cardinality constraint, how many values along the path satisfied\n"
     "the qualifier. The bound it had to meet is in `constraint` itself, so\n"
     "this is the one number a report needs that the algebra does not carry \xE2\x80\x94\n"
     "state the shortfall from these two rather than parsing `message`.\n"
     "`None` for every other constraint kind.",
     nullptr},
    {"sparql_diagnostic", field_getter<&ReasonRecord::sparql_diagnostic>, nullptr,
     "Present only for a failed `sh:sparql`/custom SPARQL-based constraint\n"
     "component. `None` for every other failed constraint.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot reason_slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&reason_repr)}};

// ---- Violation ----

PyObject* violation_repr(PyObject* self) {
  return with_record<ViolationRecord>(self, [](ViolationRecord& r) {
    // The shape is printed as Some("...") when named and as None otherwise, so an unnamed shape
    // can be told from one whose name is an empty string.
    std::string shape = r.shape_name ? "Some(" + quote_text(*r.shape_name) + ")" : std::string("None");
    // Prints the number of reasons, not the reasons themselves, which keeps the line short for a
    // focus node with many failures.
    return frame::to_python("Violation(focus_node=" + quote_text(r.focus_node) + ", shape=" + shape +
                            ", reasons=" + std::to_string(r.reasons.size()) + ")");
  });
}

PyGetSetDef violation_getters[] = {
    {"focus_node", field_getter<&ViolationRecord::focus_node>, nullptr, nullptr, nullptr},
    {"statement_id", field_getter<&ViolationRecord::statement_id>, nullptr,
     "Statement id shared with repair witnesses.", nullptr},
    {"constraint_id", field_getter<&ViolationRecord::constraint_id>, nullptr,
     "Algebra arena id for the statement's top-level shape.", nullptr},
    {"shape_name", field_getter<&ViolationRecord::shape_name>, nullptr,
     "Named shape IRI if the violated statement was a named SHACL shape.", nullptr},
    {"severity", field_getter<&ViolationRecord::severity>, nullptr, "Most severe reason in this grouped finding.",
     nullptr},
    {"reasons", field_getter<&ViolationRecord::reasons>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot violation_slots[] = {{Py_tp_repr, reinterpret_cast<void*>(&violation_repr)}};

// ---- AlgebraResult ----

// Built from the records behind the objects: they never change, and reading
// them needs no Python call, so nothing here can wait or yield the lock.
std::string render_algebra_summary(const AlgebraResultRecord& r) {
  // A conforming result is the fixed sentence alone; the violations are not looked at.
  if (r.conforms) return std::string(report::kAlgebraConforms);
  std::string out(report::kAlgebraFails);
  for (const PyRef& violation_object : r.violations) {
    // The reference points into the Python object's own record. It stays valid through the loop
    // because r.violations holds the object.
    const auto& violation = frame::record_of<ViolationRecord>(violation_object.get());
    report::append_algebra_violation_header(out, violation.severity, violation.shape_name, violation.focus_node);
    for (const PyRef& reason_object : violation.reasons) {
      const auto& reason = frame::record_of<ReasonRecord>(reason_object.get());
      // Declared inside the loop so that it starts empty for each reason. Declared outside, the
      // query of one SPARQL failure would be printed again under the next reason that has none.
      std::optional<report::SparqlBlock> block;
      if (reason.sparql_diagnostic) {
        const auto& d = frame::record_of<SparqlDiagnosticRecord>(reason.sparql_diagnostic.get());
        block.emplace(report::SparqlBlock{d.query, d.bindings, d.results, d.fallback_reason});
      }
      report::append_algebra_reason(out,
                                  report::AlgebraReasonLines{reason.path, reason.severity, reason.value, reason.message,
                                                           block});
    }
  }
  return out;
}

// Uses the variant that keeps the lock because the summary is read out of other Python objects,
// the violations and their reasons, and not just from this record.
PyObject* results_text(PyObject* self, void*) {
  return with_record<AlgebraResultRecord>(self, [](AlgebraResultRecord& r) {
    return r.results_text.get_holding_lock([&r]() -> Result<std::string> { return render_algebra_summary(r); });
  });
}

// Reads only the C++ graph in the record, no Python object, so it can use the plain get, in
// contrast to results_text.
PyObject* algebra_inferred_ntriples(PyObject* self, void*) {
  return with_record<AlgebraResultRecord>(self, [](AlgebraResultRecord& r) {
    return r.inferred_ntriples.get([&r] { return rdf::write_ntriples(r.inferred, rdf::LiteralEscapes::Full); });
  });
}

PyObject* algebra_repr(PyObject* self) {
  return with_record<AlgebraResultRecord>(self, [](AlgebraResultRecord& r) {
    if (r.conforms) return frame::to_python(std::string("AlgebraResult(conforms=True)"));
    return frame::to_python("AlgebraResult(conforms=False, violations=" + std::to_string(r.violations.size()) + ")");
  });
}

// Makes `if result:` mean "the data conforms". Without this slot the object would be true whatever
// the outcome, since it defines no length either.
int algebra_truth(PyObject* self) {
  return truth_of<AlgebraResultRecord>(self, [](AlgebraResultRecord& r) { return r.conforms; });
}

// conforms and violations are stored fields, while results_text and _inferred_ntriples go through
// functions that produce their text on demand.
PyGetSetDef algebra_getters[] = {
    {"conforms", field_getter<&AlgebraResultRecord::conforms>, nullptr, nullptr, nullptr},
    {"diagnostics", field_getter<&AlgebraResultRecord::diagnostics>, nullptr, nullptr, nullptr},
    {"_inferred_ntriples", algebra_inferred_ntriples, nullptr,
     "Serialize the retained inference delta for the Python write-back path.", nullptr},
    {"violations", field_getter<&AlgebraResultRecord::violations>, nullptr, nullptr, nullptr},
    {"results_text", results_text, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot algebra_slots[] = {
    {Py_tp_repr, reinterpret_cast<void*>(&algebra_repr)},
    {Py_nb_bool, reinterpret_cast<void*>(&algebra_truth)},
};

// Creates no Python object. The records map is shared by the caller across reasons, and its
// entries are keyed by constraint id.
ReasonData reason_data(const shape_eval::Reason& reason, const algebra::Schema& schema,
                       ConstraintRecords& records) {
  ReasonData data;
  data.value = frame::shown_term(reason.value);
  data.path = reason.path;
  data.message = reason.message;
  data.author_message = reason.author_message;
  data.severity = reason.severity.text();
  // try_emplace looks up and inserts in one step, leaving a null pointer for a new id, which the
  // next line fills. If three reasons name constraint 7, the first builds the record with its
  // renderings and the other two only copy the pointer.
  auto [known, fresh] = records.try_emplace(reason.constraint_id);
  if (fresh) known->second = std::make_shared<const ConstraintRecord>(constraint_record(schema, reason.constraint_id));
  data.constraint = known->second;
  data.constraint_id = reason.constraint_id;
  data.statement_id = reason.statement_id;
  data.observed_count = reason.observed_count;
  // Stays unset for a reason without a diagnostic, and reason_to_py then leaves the Python
  // attribute empty too.
  if (reason.sparql_diagnostic) data.sparql_diagnostic = report::sparql_diagnostic_texts(*reason.sparql_diagnostic);
  return data;
}

}  // namespace

// Each definition ties a Python class to the record type its instances carry. The getters and
// slots above read that same type, so a table must not be paired with another record.
frame::ClassDef constraint_class = frame::ClassDef::of<ConstraintRecord>({
    .name = "Constraint", .slots = constraint_slots, .getters = constraint_getters});
frame::ClassDef reason_class =
    frame::ClassDef::of<ReasonRecord>({.name = "Reason", .slots = reason_slots, .getters = reason_getters});
frame::ClassDef violation_class =
    frame::ClassDef::of<ViolationRecord>({.name = "Violation", .slots = violation_slots, .getters = violation_getters});
frame::ClassDef algebra_result_class = frame::ClassDef::of<AlgebraResultRecord>(
    {.name = "AlgebraResult", .slots = algebra_slots, .getters = algebra_getters});

// Renders the constraint three ways at once, while the schema and its prefixes are at hand, so the
// record's text can be read later without them.
ConstraintRecord constraint_record(const algebra::Schema& schema, algebra::ShapeId id) {
  // Valid ids run from 0 to size - 1: with 5 shapes in the arena, 4 is accepted and 5 throws. The
  // check comes first because every call below uses the id to reach into the arena.
  if (id >= schema.arena.size()) throw std::logic_error("constraint id outside the schema's arena");
  ConstraintRecord record{
      .node = schema.arena.at(id),
      .render = algebra::render_shape(schema.arena, id, schema.prefixes),
      .definition = algebra::describe_shape(schema.arena, id, schema.prefixes),
      .definition_pretty = algebra::describe_shape_wrapped(schema.arena, id, schema.prefixes, 100),
      .id = id,
      .kind = constraint_kind_field(algebra::constraint_kind_of(schema.arena, id)),
  };
  return record;
}

// Copies one finding and its reasons into plain data. Pass the same records map for all violations
// of a run, or constraints shared between them will be rendered again and become separate objects.
ViolationData violation_data(const shape_eval::Violation& violation, const algebra::Schema& schema,
                             ConstraintRecords& records) {
  ViolationData data;
  data.focus_node = frame::shown_term(violation.focus_node);
  data.statement_id = violation.statement_id;
  // The statement id is an index, so with 3 statements id 2 is looked up and id 3 is not. In the
  // second case constraint_id keeps its default value and shape_name stays unset, and the
  // violation is still reported.
  if (violation.statement_id < schema.statements.size()) {
    data.constraint_id = schema.statements[violation.statement_id].shape;
    data.shape_name = schema.shape_name(data.constraint_id);
  }
  data.severity = violation.severity.text();
  data.reasons.reserve(violation.reasons.size());
  for (const shape_eval::Reason& reason : violation.reasons) {
    data.reasons.push_back(reason_data(reason, schema, records));
  }
  return data;
}

// Makes a new object on every call; two calls with the same id give equal content but not the same
// object. Sharing happens only through reason_to_py.
Result<PyRef> constraint_to_py(const algebra::Schema& schema, algebra::ShapeId id) {
  return frame::new_instance(constraint_class, constraint_record(schema, id));
}

// Takes the data by value and moves its strings into the record. The caller supplies the objects
// map, which must cover a whole outcome for constraints to be shared across violations.
Result<PyRef> reason_to_py(ReasonData data, ConstraintObjects& objects) {
  ReasonRecord record;
  if (data.sparql_diagnostic) {
    PY_ASSIGN_OR_RETURN(record.sparql_diagnostic,
                        frame::new_instance(sparql_diagnostic_class, std::move(*data.sparql_diagnostic)));
  }
  // Keyed by the record's address, not its id, so reasons share an object only if reason_data gave
  // them the same record. Indexing adds an empty entry for a new address, and shared refers to
  // that entry, so the assignment below fills the map itself.
  PyRef& shared = objects[data.constraint.get()];
  if (!shared) {
    // The Python object gets its own copy of the record, because other reasons still point to the
    // original.
    PY_ASSIGN_OR_RETURN(shared, frame::new_instance(constraint_class, ConstraintRecord(*data.constraint)));
  }
  // The map's entry is left in place, not moved out, since later reasons may need the same
  // constraint.
  record.constraint = PyRef::borrow(shared.get());
  record.kind = data.constraint->kind;
  record.value = std::move(data.value);
  record.path = std::move(data.path);
  record.message = std::move(data.message);
  record.author_message = std::move(data.author_message);
  record.severity = std::move(data.severity);
  record.constraint_id = data.constraint_id;
  record.statement_id = data.statement_id;
  record.observed_count = data.observed_count;
  return frame::new_instance(reason_class, std::move(record));
}

// Reasons are converted first because the violation record stores them as finished objects. If one
// fails, the function returns its error at once and the objects made so far are released with the
// record.
Result<PyRef> violation_to_py(ViolationData data, ConstraintObjects& objects) {
  ViolationRecord record;
  record.reasons.reserve(data.reasons.size());
  for (ReasonData& reason : data.reasons) {
    PY_ASSIGN_OR_RETURN(PyRef object, reason_to_py(std::move(reason), objects));
    record.reasons.push_back(std::move(object));
  }
  record.focus_node = std::move(data.focus_node);
  record.statement_id = data.statement_id;
  record.constraint_id = data.constraint_id;
  record.shape_name = std::move(data.shape_name);
  record.severity = std::move(data.severity);
  return frame::new_instance(violation_class, std::move(record));
}

// Must run with the lock held, as it creates Python objects throughout. It consumes the outcome:
// violations, diagnostics and the inferred graph are moved into the result.
Result<PyRef> algebra_result_to_py(AlgebraOutcome outcome) {
  AlgebraResultRecord record;
  record.violations.reserve(outcome.violations.size());
  // One map for all violations: if two focus nodes fail constraint 7, both reasons refer to a
  // single Constraint object. The map goes away on return, and the constraints live on through the
  // reasons that hold them.
  ConstraintObjects objects;
  for (ViolationData& violation : outcome.violations) {
    PY_ASSIGN_OR_RETURN(PyRef object, violation_to_py(std::move(violation), objects));
    record.violations.push_back(std::move(object));
  }
  record.diagnostics = std::move(outcome.diagnostics);
  // Only the graph is stored here; its N-Triples text is written when _inferred_ntriples is first
  // read.
  record.inferred = std::move(outcome.inferred);
  record.conforms = outcome.conforms;
  return frame::new_instance(algebra_result_class, std::move(record));
}

}  // namespace vezuzo::python::classes
