/*
 * Reads the shape arena and the shapes in it, with the severities and SPARQL constraints they use.
 * read_arena runs read_shape over the list; read_shape turns the variant name into a ShapeTag and
 * picks the payload check and reader that fit it. Variants with named members go to read_annotated
 * or read_count, the path and IRI pairs to read_comparison, and those wrapping one value to
 * read_newtype_shape. Shapes refer to other shapes by id, so nested shapes are separate arena
 * entries and read_shape does not call itself.
 */
#include "algebra/json/read/readers.h"

namespace vezuzo::algebra::json {

namespace {

// read_shape casts the position of a name to ShapeTag, so the order must match that enum: "Count"
// is at position 15, and ShapeTag::Count must have that value.
constexpr std::string_view kShapeVariants[] = {
    "Annotated", "Top",        "Pending", "TestConst", "TestType", "TestKind",
    "Closed",    "Eq",         "Disj",    "Lt",        "Le",       "UniqueLang",
    "Not",       "And",        "Or",      "Count",     "Sparql",   "Expression"};
// Positions 0 to 2 are cast to SeverityKind. Custom must stay last, because read_severity takes
// positions below 3 as having no data.
constexpr std::string_view kSeverityVariants[] = {"Info", "Warning", "Violation", "Custom"};
// Cast by position in read_query_kind, so Ask must be 0 and Select 1 in SparqlQueryKind.
constexpr std::string_view kQueryKinds[] = {"Ask", "Select"};

// Expects a payload that has already passed require_struct_payload, as read_shape ensures before
// it dereferences the pointer.
base::Result<Shape> read_annotated(ReadContext& ctx, JsonValue& payload) {
  static constexpr std::array<RecordField, 3> kFields{{{"severity", FieldMode::Required},
                                                     {"messages", FieldMode::Defaulted},
                                                     {"shape", FieldMode::Required}}};
  Shape::Annotated annotated;
  // Collected apart because the shape stores what make_messages builds from the terms, not the
  // vector itself. If the callback does not set it, make_messages gets an empty vector.
  std::vector<rdf::Term> messages;
  VZ_TRY(read_record(
      ctx, payload, kFields,
      {"struct variant", "struct variant Shape::Annotated with 3 elements", ctx.from_content()},
      [&](std::size_t i, JsonValue& v) -> base::Status {
        if (i == 0) return assign(annotated.severity, read_severity(ctx, v));
        if (i == 1) return assign(messages, read_terms(ctx, v));
        return assign(annotated.shape, read_shape_id(ctx, v));
      }));
  annotated.messages = make_messages(std::move(messages));
  return Shape(std::move(annotated));
}

base::Result<Shape> read_count(ReadContext& ctx, JsonValue& payload) {
  static constexpr std::array<RecordField, 4> kFields{{{"path", FieldMode::Required},
                                                     {"min", FieldMode::Optional},
                                                     {"max", FieldMode::Optional},
                                                     {"qualifier", FieldMode::Required}}};
  // min and max are stored as read, without comparing one with the other.
  Shape::Count count;
  // Adapts read_u64, which takes no context, to the form assign_optional calls.
  auto u64 = [](ReadContext&, JsonValue& n) { return read_u64(n); };
  VZ_TRY(read_record(
      ctx, payload, kFields,
      {"struct variant", "struct variant Shape::Count with 4 elements", ctx.from_content()},
      [&](std::size_t i, JsonValue& v) -> base::Status {
        switch (i) {
          case 0:
            return assign(count.path, read_path(ctx, v));
          case 1:
            return assign_optional(count.min, ctx, v, u64);
          case 2:
            return assign_optional(count.max, ctx, v, u64);
          default:
            return assign(count.qualifier, read_shape_id(ctx, v));
        }
      }));
  return Shape(std::move(count));
}

// Eq, Disj, Lt, Le: [Path, IRI object].
template <class T>
base::Result<Shape> read_comparison(ReadContext& ctx, JsonValue* payload, std::string_view text) {
  // T has to be constructible from a path followed by an IRI term, in that order. The payload goes
  // on as a pointer, without a check in read_shape, and the outer parentheses protect the template
  // comma from the macro.
  VZ_ASSIGN_OR_RETURN(auto pair, (read_tuple_variant<Path, rdf::Term>(ctx, payload, text, read_path,
                                                                        read_iri)));
  return Shape(T{std::move(pair.first), std::move(pair.second)});
}

// Takes the tags that read_shape's default case leaves over. The default here is Expression, so a
// new tag without a case of its own would be read as a node expression.
base::Result<Shape> read_newtype_shape(ReadContext& ctx, ShapeTag tag, JsonValue& payload) {
  switch (tag) {
    case ShapeTag::TestConst: {
      VZ_ASSIGN_OR_RETURN(rdf::Term term, read_term(ctx, payload));
      return Shape(Shape::TestConst{std::move(term)});
    }
    case ShapeTag::TestType: {
      VZ_ASSIGN_OR_RETURN(ValueType value_type, read_value_type(ctx, payload));
      return Shape(Shape::TestType{std::move(value_type)});
    }
    case ShapeTag::TestKind: {
      VZ_ASSIGN_OR_RETURN(NodeKindSet kinds, read_node_kinds(ctx, payload));
      return Shape(Shape::TestKind{kinds});
    }
    case ShapeTag::Closed: {
      // Kept in the order given: the writers wrote the set sorted.
      VZ_ASSIGN_OR_RETURN(auto iris, visit_json_list<rdf::Term>(ctx, payload, read_iri));
      return Shape(Shape::Closed{std::move(iris)});
    }
    case ShapeTag::UniqueLang: {
      VZ_ASSIGN_OR_RETURN(Path path, read_path(ctx, payload));
      return Shape(Shape::UniqueLang{std::move(path)});
    }
    case ShapeTag::Not: {
      VZ_ASSIGN_OR_RETURN(ShapeId id, read_shape_id(ctx, payload));
      return Shape(Shape::Not{id});
    }
    // And and Or hold member ids, not shapes. An empty list is not refused here.
    case ShapeTag::And: {
      VZ_ASSIGN_OR_RETURN(auto members, read_shape_ids(ctx, payload));
      return Shape(Shape::And{std::move(members)});
    }
    case ShapeTag::Or: {
      VZ_ASSIGN_OR_RETURN(auto members, read_shape_ids(ctx, payload));
      return Shape(Shape::Or{std::move(members)});
    }
    case ShapeTag::Sparql: {
      VZ_ASSIGN_OR_RETURN(SparqlConstraint constraint, read_sparql_constraint(ctx, payload));
      return Shape(Shape::Sparql{std::move(constraint)});
    }
    default: {
      VZ_ASSIGN_OR_RETURN(NodeExpr expr, read_node_expr(ctx, payload));
      return Shape(Shape::Expression{std::move(expr)});
    }
  }
}

}  // namespace

base::Result<Severity> read_severity(ReadContext& ctx, JsonValue& node) {
  VZ_ASSIGN_OR_RETURN(VariantInput in, open_variant(node));
  VZ_ASSIGN_OR_RETURN(std::size_t index, variant_index(in.name, kSeverityVariants));
  // "Warning" is at position 1 and gives SeverityKind value 1 with an empty second member.
  if (index < 3) {
    VZ_TRY(read_unit_payload(ctx, in.payload));
    return Severity{static_cast<SeverityKind>(index), {}};
  }
  VZ_TRY(require_newtype_payload(in.payload));
  // read_iri makes sure the text has a scheme and no forbidden character; after that just the
  // string is kept, not the term.
  VZ_ASSIGN_OR_RETURN(rdf::Term iri, read_iri(ctx, *in.payload));
  return Severity::custom(std::string(iri.value()));
}

base::Result<SparqlQueryKind> read_query_kind(ReadContext& ctx, JsonValue& node) {
  VZ_ASSIGN_OR_RETURN(VariantInput in, open_variant(node));
  VZ_ASSIGN_OR_RETURN(std::size_t index, variant_index(in.name, kQueryKinds));
  VZ_TRY(read_unit_payload(ctx, in.payload));
  return static_cast<SparqlQueryKind>(index);
}

base::Result<SparqlConstraint> read_sparql_constraint(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 7> kFields{{{"kind", FieldMode::Required},
                                                     {"query", FieldMode::Required},
                                                     {"path", FieldMode::Optional},
                                                     {"shape", FieldMode::Optional},
                                                     {"messages", FieldMode::Required},
                                                     {"extra_bindings", FieldMode::Required},
                                                     {"bind_value_to_this", FieldMode::Required}}};
  SparqlConstraint c;
  // An extra binding is a pair of a string and an RDF term.
  auto read_binding = [](ReadContext& ctx, JsonValue& n) {
    return read_pair<std::string, rdf::Term>(ctx, n, read_string_value, read_term);
  };
  VZ_TRY(read_record(
      ctx, node, kFields, {"struct SparqlConstraint", "struct SparqlConstraint with 7 elements"},
      [&](std::size_t i, JsonValue& v) -> base::Status {
        switch (i) {
          case 0:
            return assign(c.kind, read_query_kind(ctx, v));
          case 1:
            return assign(c.query, read_string(v));
          case 2:
            return assign_optional(c.path, ctx, v, read_path);
          case 3:
            // This shape is an RDF term, unlike the shape members elsewhere here, which are ids
            // read by read_shape_id.
            return assign_optional(c.shape, ctx, v, read_term);
          case 4:
            return assign(c.messages, read_terms(ctx, v));
          case 5:
            return assign(c.extra_bindings, visit_json_list<std::pair<std::string, rdf::Term>>(
                                                ctx, v, read_binding));
          default:
            return assign(c.bind_value_to_this, read_bool(v));
        }
      }));
  return c;
}

base::Result<Shape> read_shape(ReadContext& ctx, JsonValue& node) {
  VZ_JSON_ENTER(ctx);
  VZ_ASSIGN_OR_RETURN(VariantInput in, open_variant(node));
  VZ_ASSIGN_OR_RETURN(std::size_t index, variant_index(in.name, kShapeVariants));
  // The index comes from a table lookup that has succeeded, so the cast depends on the table order
  // alone.
  auto tag = static_cast<ShapeTag>(index);
  switch (tag) {
    case ShapeTag::Top:
    case ShapeTag::Pending:
      // Top and Pending carry no data and share the payload check; the tag then decides which one
      // is built.
      VZ_TRY(read_unit_payload(ctx, in.payload));
      return tag == ShapeTag::Top ? Shape(Shape::Top{}) : Shape(Shape::Pending{});
    case ShapeTag::Annotated:
      // The struct check comes before the dereference, here and for Count, so that a bad payload
      // returns an error first.
      VZ_TRY(require_struct_payload(in.payload));
      return read_annotated(ctx, *in.payload);
    case ShapeTag::Count:
      VZ_TRY(require_struct_payload(in.payload));
      return read_count(ctx, *in.payload);
    case ShapeTag::Eq:
      return read_comparison<Shape::Eq>(ctx, in.payload, "tuple variant Shape::Eq");
    case ShapeTag::Disj:
      return read_comparison<Shape::Disj>(ctx, in.payload, "tuple variant Shape::Disj");
    case ShapeTag::Lt:
      return read_comparison<Shape::Lt>(ctx, in.payload, "tuple variant Shape::Lt");
    case ShapeTag::Le:
      return read_comparison<Shape::Le>(ctx, in.payload, "tuple variant Shape::Le");
    // The remaining tags wrap exactly one value. A variant with another payload form needs its own
    // case above, or it meets the wrong check.
    default:
      VZ_TRY(require_newtype_payload(in.payload));
      return read_newtype_shape(ctx, tag, *in.payload);
  }
}

base::Result<ShapeArena> read_arena(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 1> kFields{{{"shapes", FieldMode::Required}}};
  // The list is read in full before the arena is filled, so a bad shape returns its error and no
  // partial arena is built.
  std::vector<Shape> shapes;
  VZ_TRY(read_record(ctx, node, kFields, {"struct ShapeArena", "struct ShapeArena with 1 element"},
                     [&](std::size_t, JsonValue& v) {
                       return assign(shapes, visit_json_list<Shape>(ctx, v, read_shape));
                     }));
  ShapeArena arena;
  // Appended as read: ids are positions and are not checked against the size.
  for (Shape& shape : shapes) arena.push(std::move(shape));
  return arena;
}

}  // namespace vezuzo::algebra::json
