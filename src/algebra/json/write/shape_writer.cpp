/*
 * Writes the shape arena and what a shape can contain: severities, SPARQL constraints and term
 * lists. write_arena runs through the shapes in order and write_shape picks the form by the
 * variant's alternative, passing paths, node expressions and terms on to their own writers. Where
 * one shape refers to another, only its number is written, so write_shape does not recurse into
 * other shapes, and shared or cyclic references need no special care. Alternatives without data
 * become bare strings, the others go through write_tagged under their own name.
 */
#include "algebra/json/write/writers.h"

namespace vezuzo::algebra::json {

namespace {

template <class E>
void write_terms(E& e, const std::vector<rdf::Term>& terms) {
  e.begin_array();
  for (std::size_t i = 0; i < terms.size(); ++i) {
    if (i) e.comma();
    write_term(e, terms[i]);
  }
  e.end_array();
}

// [Path, IRI object], the payload of Eq, Disj, Lt and Le.
template <class E>
void write_path_pair(E& e, std::string_view name, const Path& path, const rdf::Term& iri) {
  write_tagged(e, name, [&] {
    e.begin_array();
    write_path(e, path);
    e.comma();
    write_iri(e, iri);
    e.end_array();
  });
}

}  // namespace

template <class E>
void write_severity(E& e, const Severity& severity) {
  // There is no default branch: a kind outside these four would write nothing and leave the
  // caller's "severity" key without a value. A new kind therefore needs a case here.
  switch (severity.kind) {
    case SeverityKind::Info:
      e.name("Info");
      return;
    case SeverityKind::Warning:
      e.name("Warning");
      return;
    case SeverityKind::Violation:
      e.name("Violation");
      return;
    case SeverityKind::Custom:
      // Custom stores its IRI as text rather than as an rdf::Term, hence write_iri_text instead of
      // write_iri.
      write_tagged(e, "Custom", [&] { write_iri_text(e, severity.custom_iri); });
      return;
  }
}

template <class E>
void write_query_kind(E& e, SparqlQueryKind kind) {
  // Two-way choice: any kind other than Ask is written as "Select", so a third kind would need its
  // own test.
  e.name(kind == SparqlQueryKind::Ask ? "Ask" : "Select");
}

template <class E>
void write_sparql_constraint(E& e, const SparqlConstraint& c) {
  e.begin_object();
  e.key("kind");
  write_query_kind(e, c.kind);
  e.comma();
  e.key("query");
  e.string(c.query);
  e.comma();
  e.key("path");
  // All seven keys are written each time; an absent path or shape becomes null instead of being
  // dropped.
  if (c.path) {
    write_path(e, *c.path);
  } else {
    e.null();
  }
  e.comma();
  e.key("shape");
  if (c.shape) {
    // Here the shape is an RDF term written in full, unlike the "shape" members of write_shape,
    // which are numbers.
    write_term(e, *c.shape);
  } else {
    e.null();
  }
  e.comma();
  e.key("messages");
  write_terms(e, c.messages);
  e.comma();
  e.key("extra_bindings");
  e.begin_array();
  for (std::size_t i = 0; i < c.extra_bindings.size(); ++i) {
    if (i) e.comma();
    // Each binding is a [name, term] array, which keeps the order and any repeated names, as
    // object members in a value tree would not.
    e.begin_array();
    e.string(c.extra_bindings[i].first);
    e.comma();
    write_term(e, c.extra_bindings[i].second);
    e.end_array();
  }
  e.end_array();
  e.comma();
  e.key("bind_value_to_this");
  e.boolean(c.bind_value_to_this);
  e.end_object();
}

template <class E>
void write_shape(E& e, const Shape& shape) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Shape::Annotated>) {
          write_tagged(e, "Annotated", [&] {
            e.begin_object();
            e.key("severity");
            write_severity(e, v.severity);
            // This comma is needed in both cases, since "shape" follows even without messages; the
            // optional block adds its own after itself. Without messages, an Info severity and
            // shape 3 give {"severity":"Info","shape":3}.
            e.comma();
            // Left out when empty, so the common case stays short.
            if (!v.message_list().empty()) {
              e.key("messages");
              write_terms(e, v.message_list());
              e.comma();
            }
            e.key("shape");
            e.unsigned_number(v.shape);
            e.end_object();
          });
        } else if constexpr (std::is_same_v<T, Shape::Top>) {
          e.name("Top");
        } else if constexpr (std::is_same_v<T, Shape::Pending>) {
          e.name("Pending");
        } else if constexpr (std::is_same_v<T, Shape::TestConst>) {
          write_tagged(e, "TestConst", [&] { write_term(e, v.term); });
        } else if constexpr (std::is_same_v<T, Shape::TestType>) {
          write_tagged(e, "TestType", [&] { write_value_type(e, v.value_type); });
        } else if constexpr (std::is_same_v<T, Shape::TestKind>) {
          write_tagged(e, "TestKind", [&] { write_node_kinds(e, v.kinds); });
        } else if constexpr (std::is_same_v<T, Shape::Closed>) {
          // Held sorted already; written as held.
          write_tagged(e, "Closed", [&] {
            e.begin_array();
            for (std::size_t i = 0; i < v.iris.size(); ++i) {
              if (i) e.comma();
              write_iri(e, v.iris[i]);
            }
            e.end_array();
          });
        } else if constexpr (std::is_same_v<T, Shape::Eq>) {
          write_path_pair(e, "Eq", v.path, v.iri);
        } else if constexpr (std::is_same_v<T, Shape::Disj>) {
          write_path_pair(e, "Disj", v.path, v.iri);
        } else if constexpr (std::is_same_v<T, Shape::Lt>) {
          write_path_pair(e, "Lt", v.path, v.iri);
        } else if constexpr (std::is_same_v<T, Shape::Le>) {
          write_path_pair(e, "Le", v.path, v.iri);
        } else if constexpr (std::is_same_v<T, Shape::UniqueLang>) {
          write_tagged(e, "UniqueLang", [&] { write_path(e, v.path); });
        } else if constexpr (std::is_same_v<T, Shape::Not>) {
          write_tagged(e, "Not", [&] { e.unsigned_number(v.shape); });
        } else if constexpr (std::is_same_v<T, Shape::And>) {
          // Members are written as shape ids, so nested And and Or shapes stay flat in the output.
          write_tagged(e, "And", [&] { write_shape_ids(e, v.members); });
        } else if constexpr (std::is_same_v<T, Shape::Or>) {
          write_tagged(e, "Or", [&] { write_shape_ids(e, v.members); });
        } else if constexpr (std::is_same_v<T, Shape::Count>) {
          write_tagged(e, "Count", [&] {
            e.begin_object();
            e.key("path");
            write_path(e, v.path);
            e.comma();
            e.key("min");
            // The test is for presence, not for a nonzero value: a minimum of 0 is written as 0
            // and only a missing bound as null. With path Id, min 1, no max and qualifier 5 the
            // payload is {"path":"Id","min":1,"max":null,"qualifier":5}.
            v.min ? e.unsigned_number(*v.min) : e.null();
            e.comma();
            e.key("max");
            v.max ? e.unsigned_number(*v.max) : e.null();
            e.comma();
            e.key("qualifier");
            e.unsigned_number(v.qualifier);
            e.end_object();
          });
        } else if constexpr (std::is_same_v<T, Shape::Sparql>) {
          write_tagged(e, "Sparql", [&] { write_sparql_constraint(e, v.constraint); });
        } else {
          // Catches a new shape alternative at compile time, before it could be written as an
          // Expression.
          static_assert(std::is_same_v<T, Shape::Expression>);
          write_tagged(e, "Expression", [&] { write_node_expr(e, v.expr); });
        }
      },
      shape.node);
}

template <class E>
void write_arena(E& e, const ShapeArena& arena) {
  e.begin_object();
  e.key("shapes");
  e.begin_array();
  // The array carries no ids, so a shape's position is all that identifies it here. Shapes must
  // therefore be written in arena order with none skipped, which is why even a Pending one gets an
  // entry.
  const std::vector<Shape>& shapes = arena.shapes();
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (i) e.comma();
    write_shape(e, shapes[i]);
  }
  e.end_array();
  e.end_object();
}

// write_terms and write_path_pair have no line here because they are local to this file and are
// instantiated by their callers above.
VZ_JSON_INSTANTIATE(write_severity, const Severity&);
VZ_JSON_INSTANTIATE(write_query_kind, SparqlQueryKind);
VZ_JSON_INSTANTIATE(write_sparql_constraint, const SparqlConstraint&);
VZ_JSON_INSTANTIATE(write_shape, const Shape&);
VZ_JSON_INSTANTIATE(write_arena, const ShapeArena&);

}  // namespace vezuzo::algebra::json
