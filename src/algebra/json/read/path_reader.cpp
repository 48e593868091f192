// Paths and node expressions. Both nest through their payloads; the context's
// depth limit bounds the recursion.

#include "algebra/json/read/readers.h"

namespace vezuzo::algebra::json {

namespace {

constexpr std::string_view kPathVariants[] = {"Id", "Pred", "Inverse", "Seq", "Alt", "Star"};
constexpr std::string_view kNodeExprVariants[] = {"This",         "Constant", "Path",    "Filter",
                                                  "Intersection", "Union",    "Function"};

base::Result<std::vector<Path>> read_paths(ReadContext& ctx, JsonValue& node) {
  return visit_json_list<Path>(ctx, node, read_path);
}

base::Result<std::vector<NodeExpr>> read_node_exprs(ReadContext& ctx, JsonValue& node) {
  return visit_json_list<NodeExpr>(ctx, node, read_node_expr);
}

}  // namespace

base::Result<Path> read_path(ReadContext& ctx, JsonValue& node) {
  VZ_JSON_ENTER(ctx);
  VZ_ASSIGN_OR_RETURN(VariantInput in, open_variant(node));
  VZ_ASSIGN_OR_RETURN(std::size_t index, variant_index(in.name, kPathVariants));
  auto kind = static_cast<PathKind>(index);
  if (kind == PathKind::Id) {
    VZ_TRY(read_unit_payload(ctx, in.payload));
    return Path::id();
  }
  VZ_TRY(require_newtype_payload(in.payload));
  switch (kind) {
    case PathKind::Pred: {
      VZ_ASSIGN_OR_RETURN(rdf::Term iri, read_iri(ctx, *in.payload));
      return Path::pred(std::move(iri));
    }
    case PathKind::Inverse:
    case PathKind::Star: {
      VZ_ASSIGN_OR_RETURN(Path inner, read_path(ctx, *in.payload));
      return kind == PathKind::Inverse ? Path::make_inverse(std::move(inner))
                                       : Path::make_star(std::move(inner));
    }
    case PathKind::Seq:
    case PathKind::Alt: {
      VZ_ASSIGN_OR_RETURN(std::vector<Path> parts, read_paths(ctx, *in.payload));
      return kind == PathKind::Seq ? Path::make_seq(std::move(parts))
                                   : Path::make_alt(std::move(parts));
    }
    case PathKind::Id:
      break;
  }
  return Path::id();
}

base::Result<NodeExpr> read_node_expr(ReadContext& ctx, JsonValue& node) {
  VZ_JSON_ENTER(ctx);
  VZ_ASSIGN_OR_RETURN(VariantInput in, open_variant(node));
  VZ_ASSIGN_OR_RETURN(std::size_t index, variant_index(in.name, kNodeExprVariants));
  auto kind = static_cast<NodeExprKind>(index);
  switch (kind) {
    case NodeExprKind::This:
      VZ_TRY(read_unit_payload(ctx, in.payload));
      return NodeExpr::make_this();
    case NodeExprKind::Constant: {
      VZ_TRY(require_newtype_payload(in.payload));
      VZ_ASSIGN_OR_RETURN(rdf::Term term, read_term(ctx, *in.payload));
      return NodeExpr::make_constant(std::move(term));
    }
    case NodeExprKind::Path: {
      VZ_TRY(require_newtype_payload(in.payload));
      VZ_ASSIGN_OR_RETURN(Path path, read_path(ctx, *in.payload));
      return NodeExpr::make_path(std::move(path));
    }
    case NodeExprKind::Intersection:
    case NodeExprKind::Union: {
      VZ_TRY(require_newtype_payload(in.payload));
      VZ_ASSIGN_OR_RETURN(std::vector<NodeExpr> members, read_node_exprs(ctx, *in.payload));
      return kind == NodeExprKind::Intersection ? NodeExpr::make_intersection(std::move(members))
                                                : NodeExpr::make_union(std::move(members));
    }
    case NodeExprKind::Filter: {
      VZ_TRY(require_struct_payload(in.payload));
      static constexpr std::array<RecordField, 2> kFields{
          {{"input", FieldMode::Required}, {"shape", FieldMode::Required}}};
      RecordTexts texts{"struct variant", "struct variant NodeExpr::Filter with 2 elements",
                        ctx.from_content()};
      NodeExpr input;
      ShapeId shape = 0;
      VZ_TRY(read_record(ctx, *in.payload, kFields, texts, [&](std::size_t i, JsonValue& v) {
        return i == 0 ? assign(input, read_node_expr(ctx, v))
                      : assign(shape, read_shape_id(ctx, v));
      }));
      return NodeExpr::make_filter(std::move(input), shape);
    }
    case NodeExprKind::Function: {
      VZ_TRY(require_struct_payload(in.payload));
      static constexpr std::array<RecordField, 2> kFields{
          {{"iri", FieldMode::Required}, {"args", FieldMode::Required}}};
      RecordTexts texts{"struct variant", "struct variant NodeExpr::Function with 2 elements",
                        ctx.from_content()};
      rdf::Term iri;
      std::vector<NodeExpr> args;
      VZ_TRY(read_record(ctx, *in.payload, kFields, texts, [&](std::size_t i, JsonValue& v) {
        return i == 0 ? assign(iri, read_iri(ctx, v)) : assign(args, read_node_exprs(ctx, v));
      }));
      return NodeExpr::make_function(std::move(iri), std::move(args));
    }
  }
  return NodeExpr::make_this();
}

}  // namespace vezuzo::algebra::json
