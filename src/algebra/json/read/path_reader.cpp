// Paths and node expressions. Both nest through their payloads; the context's
// depth limit bounds the recursion.

#include "algebra/json/read/readers.h"

namespace vezuzo::algebra::json {

namespace {

// A name's position here is its kind: read_path casts the index found in this table straight to
// PathKind, so the order must match the values of that enum. A reordered entry would still compile
// and would send payloads to the wrong reader.
constexpr std::string_view kPathVariants[] = {"Id", "Pred", "Inverse", "Seq", "Alt", "Star"};
// Tied to NodeExprKind in the same way, through the cast in read_node_expr.
constexpr std::string_view kNodeExprVariants[] = {"This",         "Constant", "Path",    "Filter",
                                                  "Intersection", "Union",    "Function"};

// The array takes a nesting level of its own on top of the one each read_path call enters.
// {"Seq":["Id"]} therefore needs three: the outer path, the list and the inner path.
base::Result<std::vector<Path>> read_paths(ReadContext& ctx, JsonValue& node) {
  return visit_json_list<Path>(ctx, node, read_path);
}

// An empty array gives an empty vector, and the first member that fails ends the list with its
// error.
base::Result<std::vector<NodeExpr>> read_node_exprs(ReadContext& ctx, JsonValue& node) {
  return visit_json_list<NodeExpr>(ctx, node, read_node_expr);
}

// Each payload is read out of line: the frames that recur per nesting level
// (read_path, read_node_expr) then hold only the variant's name, which keeps
// the deepest accepted input well inside the stack, sanitizers included.
[[gnu::noinline]] base::Result<Path> read_pred_payload(ReadContext& ctx, JsonValue& payload) {
  VZ_ASSIGN_OR_RETURN(rdf::Term iri, read_iri(ctx, payload));
  return Path::pred(std::move(iri));
}

// Serves Inverse and Star alone: whatever is not Inverse is built as a star, so no other kind may
// be passed. The inner path recurses through read_path while the caller's level is still held.
[[gnu::noinline]] base::Result<Path> read_unary_path_payload(ReadContext& ctx, PathKind kind,
                                                             JsonValue& payload) {
  VZ_ASSIGN_OR_RETURN(Path inner, read_path(ctx, payload));
  return kind == PathKind::Inverse ? Path::make_inverse(std::move(inner))
                                   : Path::make_star(std::move(inner));
}

// Expects Seq or Alt, since each kind other than Seq falls through to an alternative.
[[gnu::noinline]] base::Result<Path> read_path_list_payload(ReadContext& ctx, PathKind kind,
                                                            JsonValue& payload) {
  VZ_ASSIGN_OR_RETURN(std::vector<Path> parts, read_paths(ctx, payload));
  return kind == PathKind::Seq ? Path::make_seq(std::move(parts))
                               : Path::make_alt(std::move(parts));
}

[[gnu::noinline]] base::Result<NodeExpr> read_constant_payload(ReadContext& ctx,
                                                               JsonValue& payload) {
  VZ_ASSIGN_OR_RETURN(rdf::Term term, read_term(ctx, payload));
  return NodeExpr::make_constant(std::move(term));
}

[[gnu::noinline]] base::Result<NodeExpr> read_path_expr_payload(ReadContext& ctx,
                                                                JsonValue& payload) {
  VZ_ASSIGN_OR_RETURN(Path path, read_path(ctx, payload));
  return NodeExpr::make_path(std::move(path));
}

// Everything but Intersection becomes a union here, which the default branch of read_node_expr
// relies on.
[[gnu::noinline]] base::Result<NodeExpr> read_expr_list_payload(ReadContext& ctx,
                                                                NodeExprKind kind,
                                                                JsonValue& payload) {
  VZ_ASSIGN_OR_RETURN(std::vector<NodeExpr> members, read_node_exprs(ctx, payload));
  return kind == NodeExprKind::Intersection ? NodeExpr::make_intersection(std::move(members))
                                            : NodeExpr::make_union(std::move(members));
}

[[gnu::noinline]] base::Result<NodeExpr> read_filter_payload(ReadContext& ctx,
                                                             JsonValue& payload) {
  // The order counts twice: it gives the index that the callback below tests, and the position of
  // each value in the sequence form.
  static constexpr std::array<RecordField, 2> kFields{
      {{"input", FieldMode::Required}, {"shape", FieldMode::Required}}};
  // The last member allows the sequence form only for buffered content. From a value tree, a
  // Filter whose payload is an array fails with "invalid type: sequence, expected struct variant".
  RecordTexts texts{"struct variant", "struct variant NodeExpr::Filter with 2 elements",
                    ctx.from_content()};
  // Placeholders until the callback fills them. Both fields are Required, so a missing one returns
  // an error before these defaults could reach make_filter.
  NodeExpr input;
  ShapeId shape = 0;
  VZ_TRY(read_record(ctx, payload, kFields, texts, [&](std::size_t i, JsonValue& v) {
    return i == 0 ? assign(input, read_node_expr(ctx, v)) : assign(shape, read_shape_id(ctx, v));
  }));
  return NodeExpr::make_filter(std::move(input), shape);
}

[[gnu::noinline]] base::Result<NodeExpr> read_function_payload(ReadContext& ctx,
                                                               JsonValue& payload) {
  static constexpr std::array<RecordField, 2> kFields{
      {{"iri", FieldMode::Required}, {"args", FieldMode::Required}}};
  RecordTexts texts{"struct variant", "struct variant NodeExpr::Function with 2 elements",
                    ctx.from_content()};
  rdf::Term iri;
  std::vector<NodeExpr> args;
  // Calls follow the node, not kFields: a map iterates in key order, so "args" (index 1) is read
  // before "iri" (index 0), while a sequence gives iri first. The callback must not depend on one
  // field being set before the other, and with two bad fields the form decides which error is
  // reported.
  VZ_TRY(read_record(ctx, payload, kFields, texts, [&](std::size_t i, JsonValue& v) {
    return i == 0 ? assign(iri, read_iri(ctx, v)) : assign(args, read_node_exprs(ctx, v));
  }));
  return NodeExpr::make_function(std::move(iri), std::move(args));
}

}  // namespace

// The variant's name selects the kind, and the kind selects the payload reader. The level entered
// first stays held until this function returns, so it covers all recursion below it.
base::Result<Path> read_path(ReadContext& ctx, JsonValue& node) {
  VZ_JSON_ENTER(ctx);
  VZ_ASSIGN_OR_RETURN(VariantInput in, open_variant(node));
  VZ_ASSIGN_OR_RETURN(std::size_t index, variant_index(in.name, kPathVariants));
  auto kind = static_cast<PathKind>(index);
  // Handled before the payload check because Id may come without a payload: both "Id" and
  // {"Id":null} are accepted.
  if (kind == PathKind::Id) {
    VZ_TRY(read_unit_payload(ctx, in.payload));
    return Path::id();
  }
  // Must precede the dereferences below. A bare "Pred" leaves the payload pointer null and stops
  // here with "invalid type: unit variant, expected newtype variant".
  VZ_TRY(require_newtype_payload(in.payload));
  switch (kind) {
    case PathKind::Pred:
      return read_pred_payload(ctx, *in.payload);
    case PathKind::Inverse:
    case PathKind::Star:
      return read_unary_path_payload(ctx, kind, *in.payload);
    case PathKind::Seq:
    case PathKind::Alt:
      return read_path_list_payload(ctx, kind, *in.payload);
    // Already returned above; the label and the final return only complete the switch and the
    // function.
    case PathKind::Id:
      break;
  }
  return Path::id();
}

// Follows the same steps as read_path and shares its context, so the levels of an embedded path
// add to those of the expression: {"Path":"Id"} takes two.
base::Result<NodeExpr> read_node_expr(ReadContext& ctx, JsonValue& node) {
  VZ_JSON_ENTER(ctx);
  VZ_ASSIGN_OR_RETURN(VariantInput in, open_variant(node));
  VZ_ASSIGN_OR_RETURN(std::size_t index, variant_index(in.name, kNodeExprVariants));
  auto kind = static_cast<NodeExprKind>(index);
  if (kind == NodeExprKind::This) {
    VZ_TRY(read_unit_payload(ctx, in.payload));
    return NodeExpr::make_this();
  }
  // These two carry named fields, so a bare name must be reported against "struct variant", not
  // "newtype variant".
  if (kind == NodeExprKind::Filter || kind == NodeExprKind::Function) {
    VZ_TRY(require_struct_payload(in.payload));
    return kind == NodeExprKind::Filter ? read_filter_payload(ctx, *in.payload)
                                        : read_function_payload(ctx, *in.payload);
  }
  VZ_TRY(require_newtype_payload(in.payload));
  switch (kind) {
    case NodeExprKind::Constant:
      return read_constant_payload(ctx, *in.payload);
    case NodeExprKind::Path:
      return read_path_expr_payload(ctx, *in.payload);
    // Only Intersection and Union are left, as This, Filter and Function returned earlier.
    default:
      return read_expr_list_payload(ctx, kind, *in.payload);
  }
}

}  // namespace vezuzo::algebra::json
