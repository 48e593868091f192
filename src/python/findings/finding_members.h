/*
 * Builds the Python-facing methods and getters of a finding record from one template, with the
 * differences between record types supplied by FindingTraits<Record>. A builder first fills the
 * common fields through record_from_context and then adds the tree and schema itself. Python calls
 * enter the static functions with a bare object, which classes::with_record turns into a Record&
 * for the lambda doing the work. Statement lookups go through statement_of, while the list and
 * JSON projections go through on_copy or take their own copy of the evidence. The getter table is
 * assembled at compile time, so each record type supplies only its own doc strings.
 */
#pragma once
// The members Failure and Satisfaction share, written once for both records:
// the fields every record fills from its context, repr, summary and explain,
// the statement lookups (shape_name, selector, shape_iri, source_constraints)
// and the projection methods, each run on a private copy of the stored tree
// so that the stored evidence is never changed. A record type provides
//   static const algebra::Schema& statement_schema(const Record&);
//   static const algebra::Schema& evidence_schema(const Record&);
//   static evidence::Evidence evidence_copy(const Record&);
//   static const Tree& tree(const Record&);  // the stored Failure or Satisfaction
//   static void summary_rows(const Record&, std::vector<Row>&);
//   static frame::ClassDef& row_class();
// through FindingTraits<Record>, with kClassName for argument errors and repr.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "algebra/schema.h"
#include "engine/evidence/evidence.h"
#include "engine/evidence/projection/projection.h"
#include "python/classes/evidence_atoms.h"
#include "python/classes/evidence_node.h"
#include "python/classes/record_access.h"
#include "python/findings/explanation.h"
#include "python/findings/failure.h"
#include "python/findings/projections.h"
#include "python/inputs/input_arguments.h"
#include "python/frame/arguments.h"
#include "python/frame/conversions.h"
#include "python/frame/field_getters.h"
#include "python/frame/shown_term.h"
#include "base/quoted_text.h"

namespace vezuzo::python::findings {

// Declared but not defined, so using FindingMembers with a record that lacks a specialization
// fails to compile. The specialization has to appear before the first use that instantiates
// FindingMembers. Besides the functions listed above it must name a Row type, the element that
// summary_rows appends and row_class wraps.
template <class Record>
struct FindingTraits;

// A record with the fields the builder's context and the pair fill.
template <class Record>
Record record_from_context(const rdf::Term& focus, std::uint64_t statement, FindingContext&& context) {
  // Only the common fields are set here; the caller still has to store the tree and the schema
  // before the record is used. The constraint and target are moved out of the context, so the
  // caller must not read those two afterwards.
  Record record;
  record.focus = frame::shown_term(focus);
  record.statement = statement;
  record.statement_id = context.statement_id;
  record.constraint_id = context.constraint_id;
  record.constraint_kind = classes::constraint_kind_field(context.constraint_kind);
  record.constraint = std::move(context.constraint);
  record.target = std::move(context.target);
  return record;
}

// Holds no state: the functions are static so that their addresses fit CPython's method, getter
// and slot tables.
template <class Record>
struct FindingMembers {
  using Traits = FindingTraits<Record>;

  static PyObject* repr(PyObject* self) {
    return classes::with_record<Record>(self, [](Record& r) {
      // The explicit std::string starts the concatenation, because two C string pointers cannot be
      // added. For statement 4 the text ends in ", statement=4)".
      return frame::to_python(std::string(Traits::kClassName) + "(focus=" +
                              base::quote_text(r.focus) +
                              ", statement=" + std::to_string(r.statement) + ")");
    });
  }

  static PyObject* summary(PyObject* self, PyObject*) {
    return classes::with_record<Record>(self, [](Record& r) -> frame::Result<frame::PyRef> {
      // Works in two passes: the traits append plain C++ rows, then each row is moved into a
      // Python object of row_class. The order of the rows is kept, and no rows gives an empty
      // list.
      std::vector<typename Traits::Row> rows;
      Traits::summary_rows(r, rows);
      std::vector<frame::PyRef> atoms;
      atoms.reserve(rows.size());
      for (typename Traits::Row& row : rows) {
        // A failure here leaves the lambda with the error, and the atoms made so far are released
        // with the vector, so no partial list reaches Python.
        PY_ASSIGN_OR_RETURN(frame::PyRef atom, frame::new_instance(Traits::row_class(), std::move(row)));
        atoms.push_back(std::move(atom));
      }
      return frame::to_python(atoms);
    });
  }

  static PyObject* explain(PyObject* self, PyObject*) {
    return classes::with_record<Record>(self, [](Record& r) -> frame::Result<frame::PyRef> {
      // Reads the stored tree directly instead of a copy. The prefixes come from the evidence
      // schema, which a record type may keep apart from the statement schema.
      PY_ASSIGN_OR_RETURN(std::string text, inputs::or_value_error(explain_text(
                                                Traits::tree(r), Traits::evidence_schema(r).prefixes)));
      return frame::to_python(text);
    });
  }

  // Finds the record's statement by index, or gives null when the index is outside the schema:
  // with three statements, 0 to 2 are found and 3 gives null. The pointer reaches into the
  // schema's own vector, so it must not be kept after the schema is gone.
  static const algebra::Statement* statement_of(const Record& r) {
    const algebra::Schema& schema = Traits::statement_schema(r);
    if (r.statement >= schema.statements.size()) return nullptr;
    return &schema.statements[r.statement];
  }

  // Serves both the shape_name and shape_iri getters, so the two give the same answer. An index
  // outside the schema becomes None here instead of an error.
  static frame::Result<frame::PyRef> shape_name_of(const Record& r) {
    const algebra::Statement* statement = statement_of(r);
    if (!statement) return frame::PyRef::borrow(Py_None);
    return frame::to_python(Traits::statement_schema(r).shape_name(statement->shape));
  }

  static PyObject* shape_name(PyObject* self, void*) { return classes::with_record<Record>(self, shape_name_of); }
  static PyObject* shape_iri(PyObject* self, void*) { return classes::with_record<Record>(self, shape_name_of); }

  static PyObject* selector(PyObject* self, void*) {
    return classes::with_record<Record>(self, [](Record& r) -> frame::Result<frame::PyRef> {
      // Relies on the index being in range, as the two functions for the source shape id below do;
      // for a Satisfaction, new_satisfaction checks it before the record exists.
      const algebra::Statement& statement = *statement_of(r);  // the builders check the index
      return frame::new_instance(classes::target_class,
                                 classes::target_view(statement, Traits::statement_schema(r)));
    });
  }

  // The statement's shape in the authored schema, the arena whose ids
  // RepairSession.describe_shape and repair_node_against take.
  static PyObject* source_constraint_id(PyObject* self, void*) {
    // The id comes from the statement in statement_schema, whereas constraint_id was copied from
    // the builder's context. The two may number different arenas and should not be swapped.
    return classes::with_record<Record>(self, [](Record& r) { return frame::to_python(statement_of(r)->shape); });
  }

  static PyObject* source_constraints(PyObject* self, PyObject*) {
    return classes::with_record<Record>(self, [](Record& r) -> frame::Result<frame::PyRef> {
      // The braces matter: they make a list holding the one id, so shape 7 gives [7]. Parentheses
      // would make seven zeros.
      std::vector<std::uint32_t> ids{statement_of(r)->shape};
      return frame::to_python(ids);
    });
  }

  // A projection of a private copy of the tree: fn(const Evidence&, const Record&).
  template <class Fn>
  static PyObject* on_copy(PyObject* self, Fn&& fn) {
    // fn is captured by reference, which works because it runs before on_copy returns. The copy
    // dies when the lambda ends, so fn has to return finished Python objects and nothing that
    // points into the evidence.
    return classes::with_record<Record>(self, [&](Record& r) -> frame::Result<frame::PyRef> {
      evidence::Evidence copy = Traits::evidence_copy(r);
      return fn(copy, r);
    });
  }

  static PyObject* walk(PyObject* self, PyObject*) {
    // Uses the default PreorderLimits, 256 << 20 or 268,435,456 bytes of JSON for all nodes
    // together.
    return on_copy(self, [](const evidence::Evidence& e, const Record&) { return preorder_list(e); });
  }
  static PyObject* supporting_triples(PyObject* self, PyObject*) {
    return on_copy(self, [](const evidence::Evidence& e, const Record&) { return supporting_triples_list(e); });
  }
  static PyObject* path_supports(PyObject* self, PyObject*) {
    return on_copy(self, [](const evidence::Evidence& e, const Record&) { return path_supports_list(e); });
  }
  static PyObject* matched_values(PyObject* self, PyObject*) {
    return on_copy(self, [](const evidence::Evidence& e, const Record&) { return matched_values_list(e); });
  }
  static PyObject* to_json(PyObject* self, PyObject*) {
    return on_copy(self, [](const evidence::Evidence& e, const Record&) {
      return frame::to_python(evidence::evidence_to_json(e));
    });
  }
  static PyObject* to_dict(PyObject* self, PyObject*) {
    return on_copy(self, [](const evidence::Evidence& e, const Record&) {
      // Parses the same text that to_json returns, so the two methods cannot drift apart.
      return classes::json_text_to_py(evidence::evidence_to_json(e));
    });
  }

  // The getters both classes have; three docs differ between them.
  struct GetterDocs {
    // These pointers are copied into the getter table as they are, so they must refer to text that
    // lives as long as the class, such as string literals.
    const char* statement;
    const char* statement_id;
    const char* constraint_id;
  };
  // Twelve getters plus the null entry by which CPython finds the end. Adding a getter means
  // raising this number too, or the initializer no longer fits the array.
  static constexpr std::size_t kGetterCount = 13;  // with the null entry that ends the table
  static constexpr std::array<PyGetSetDef, kGetterCount> getters(GetterDocs docs) {
    using frame::field_getter;
    // constraint_id and normalized_constraint_id read the same field and differ only in their
    // docs.
    return {{
        {"focus", field_getter<&Record::focus>, nullptr, "The focus node, in N-Triples form.", nullptr},
        {"statement", field_getter<&Record::statement>, nullptr, docs.statement, nullptr},
        {"statement_id", field_getter<&Record::statement_id>, nullptr, docs.statement_id, nullptr},
        {"constraint_id", field_getter<&Record::constraint_id>, nullptr, docs.constraint_id, nullptr},
        {"normalized_constraint_id", field_getter<&Record::constraint_id>, nullptr,
         "Arena id of the statement's top-level shape in the normalized schema.", nullptr},
        {"source_constraint_id", source_constraint_id, nullptr,
         "Arena id of the authored statement's shape in the source schema, the id\n"
         "`RepairSession.describe_shape` and `repair_node_against` take.",
         nullptr},
        {"constraint_kind", field_getter<&Record::constraint_kind>, nullptr,
         "The kind of the statement's top-level shape.", nullptr},
        {"constraint", field_getter<&Record::constraint>, nullptr, "The statement's top-level constraint.", nullptr},
        {"target", field_getter<&Record::target>, nullptr,
         "The statement's target selector, rendered; `selector` is the structured form.", nullptr},
        {"shape_name", shape_name, nullptr,
         "The name of the statement's shape, or None for a shape without one (a blank node).", nullptr},
        {"selector", selector, nullptr, "The statement's target selector, decomposed.", nullptr},
        {"shape_iri", shape_iri, nullptr, "The IRI of the statement's shape, or None.", nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    }};
  }

  static PyObject* values_for_path(PyObject* self, PyObject* args, PyObject* kwargs) {
    static constexpr const char* kParameters[] = {"path"};
    // Being static inside a template, the spec exists once per record type, so argument errors
    // carry that type's class name.
    static const frame::ArgumentSpec kSpec{"values_for_path", Traits::kClassName, kParameters, 1};
    return classes::with_record<Record>(self, [&](Record& r) -> frame::Result<frame::PyRef> {
      PyObject* slot = nullptr;
      // Arguments are bound and converted before the evidence is copied, so a bad call returns its
      // error without paying for the copy.
      PY_TRY(frame::bind_arguments(kSpec, args, kwargs, std::span<PyObject*>(&slot, 1)));
      PY_ASSIGN_OR_RETURN(std::string request, frame::text_argument("path", slot, ""));
      evidence::Evidence copy = Traits::evidence_copy(r);
      // The request string is local to this lambda and is passed on as a view; it stays alive
      // until the list has been built.
      return values_for_path_list(copy, Traits::evidence_schema(r).prefixes, request);
    });
  }
};

}  // namespace vezuzo::python::findings
