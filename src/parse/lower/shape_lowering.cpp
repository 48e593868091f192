// lower_shape: one shape node to one Annotated shape (or Top when
// deactivated), its parameters lowered in a fixed order that decides ShapeIds
// and the order of conjuncts. Their syntax is checked first: a value the
// lowering passes over is an error of the shapes graph, never a silent gap.

#include <utility>

#include "algebra/severity.h"
#include "parse/lower/lowering_steps.h"
#include "parse/lower/parameter_syntax.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::parse::lower {

namespace {

using algebra::Shape;
using algebra::ShapeId;
using algebra::ValueType;

std::optional<algebra::NodeKindSet> node_kind_set(const rdf::Term& value) {
  const Vocabulary& v = vocabulary();
  if (!value.is_iri()) return std::nullopt;
  if (value == v.kind_iri) return algebra::NodeKindSet{true, false, false};
  if (value == v.kind_blank_node) return algebra::NodeKindSet{false, true, false};
  if (value == v.kind_literal) return algebra::NodeKindSet{false, false, true};
  if (value == v.kind_blank_node_or_iri) return algebra::NodeKindSet{true, true, false};
  if (value == v.kind_blank_node_or_literal) return algebra::NodeKindSet{false, true, true};
  if (value == v.kind_iri_or_literal) return algebra::NodeKindSet{true, false, true};
  return std::nullopt;
}

std::optional<algebra::Bound> literal_bound(const std::optional<rdf::Term>& value, bool inclusive) {
  if (!value || !value->is_literal()) return std::nullopt;
  return algebra::Bound{*value, inclusive};
}

// Both bounds of one side are kept: with sh:minInclusive 1 and sh:minExclusive
// 5 the values 2 to 5 fail. The first range is the inclusive-first one; a
// second range carries the exclusive bounds that an inclusive one shadowed.
void lower_numeric_range(LoweringContext& ctx, const NodeView& view,
                         std::vector<ShapeId>& values) {
  const Vocabulary& v = vocabulary();
  auto min_in = literal_bound(view.first(v.min_inclusive), true);
  auto min_ex = literal_bound(view.first(v.min_exclusive), false);
  auto max_in = literal_bound(view.first(v.max_inclusive), true);
  auto max_ex = literal_bound(view.first(v.max_exclusive), false);
  ValueType::NumericRange range{min_in ? min_in : min_ex, max_in ? max_in : max_ex};
  if (range.lo || range.hi) {
    values.push_back(ctx.arena.push(Shape::TestType{ValueType(std::move(range))}));
  }
  ValueType::NumericRange shadowed{min_in ? min_ex : std::nullopt,
                                   max_in ? max_ex : std::nullopt};
  if (shadowed.lo || shadowed.hi) {
    values.push_back(ctx.arena.push(Shape::TestType{ValueType(std::move(shadowed))}));
  }
}

std::vector<ShapeId> lower_member_shapes(LoweringContext& ctx, const rdf::Term& list) {
  std::vector<ShapeId> ids;
  for (const rdf::Term& member : read_rdf_list(ctx.document, list)) {
    if (member.is_iri() || member.is_blank()) ids.push_back(lower_shape(ctx, member));
  }
  return ids;
}

// Rows a to h, the value tests. Kept out of line: its frame is large and
// must not sit on the stack of every nested shape.
[[gnu::noinline]] void lower_value_tests(LoweringContext& ctx, const NodeView& view,
                                         std::vector<ShapeId>& values) {
  const Vocabulary& v = vocabulary();
  algebra::ShapeArena& arena = ctx.arena;
  for (const rdf::Term& cls : view.all(v.class_)) {
    ShapeId q = arena.push(Shape::TestConst{cls});
    values.push_back(arena.count(class_membership_path(), 1, std::nullopt, q));
  }
  for (const rdf::Term& dt : view.all(v.datatype)) {
    if (dt.is_iri()) values.push_back(arena.push(Shape::TestType{ValueType::Datatype{dt}}));
  }
  // A value outside the six is an error of the parameter syntax check.
  for (const rdf::Term& kind : view.all(v.node_kind)) {
    if (auto set = node_kind_set(kind)) values.push_back(arena.push(Shape::TestKind{*set}));
  }
  lower_numeric_range(ctx, view, values);
  auto min_length = view.integer(v.min_length);
  auto max_length = view.integer(v.max_length);
  if (min_length || max_length) {
    values.push_back(arena.push(Shape::TestType{ValueType::Length{min_length, max_length}}));
  }
  auto flags_value = view.first(v.flags);
  std::string flags = flags_value && flags_value->is_literal() ? std::string(flags_value->value())
                                                               : std::string();
  for (const rdf::Term& pattern : view.all(v.pattern)) {
    if (!pattern.is_literal()) continue;
    values.push_back(arena.push(
        Shape::TestType{ValueType::Pattern{std::string(pattern.value()), flags}}));
  }
  for (const rdf::Term& list : view.all(v.language_in)) {
    auto ranges = literal_texts(read_rdf_list(ctx.document, list));
    values.push_back(arena.push(Shape::TestType{ValueType::LangIn{std::move(ranges)}}));
  }
  for (const rdf::Term& list : view.all(v.in)) {
    std::vector<ShapeId> members;
    for (const rdf::Term& member : read_rdf_list(ctx.document, list)) {
      members.push_back(arena.push(Shape::TestConst{member}));
    }
    values.push_back(arena.or_(std::move(members)));
  }
}

// Rows a to n: what every value node must satisfy. Rows i to n recurse.
std::vector<ShapeId> lower_value_conjuncts(LoweringContext& ctx, const rdf::Term& node,
                                           const NodeView& view) {
  const Vocabulary& v = vocabulary();
  algebra::ShapeArena& arena = ctx.arena;
  std::vector<ShapeId> values;
  lower_value_tests(ctx, view, values);
  for (const rdf::Term& ref : view.all(v.node)) {
    if (as_node(ref)) values.push_back(lower_shape(ctx, ref));
  }
  for (const rdf::Term& ref : view.all(v.property)) {
    if (as_node(ref)) values.push_back(lower_shape(ctx, ref));
  }
  for (const rdf::Term& ref : view.all(v.not_)) {
    if (as_node(ref)) {
      ShapeId inner = lower_shape(ctx, ref);
      values.push_back(arena.not_(inner));
    }
  }
  for (const rdf::Term& list : view.all(v.and_)) {
    auto members = lower_member_shapes(ctx, list);
    values.push_back(arena.and_(std::move(members)));
  }
  for (const rdf::Term& list : view.all(v.or_)) {
    auto members = lower_member_shapes(ctx, list);
    values.push_back(arena.or_(std::move(members)));
  }
  for (const rdf::Term& list : view.all(v.xone)) {
    auto members = lower_member_shapes(ctx, list);
    auto xone = arena.xone(std::move(members));
    if (xone.ok()) {
      values.push_back(*xone);
    } else {
      push_lowering_diagnostic(ctx, DiagnosticKind::Error, "sh:xone: " + xone.error().message,
                               node);
    }
  }
  return values;
}

// sh:closed: the allowed predicates are the IRI paths of the shape's property
// shapes and the IRIs of sh:ignoredProperties.
ShapeId lower_closed(LoweringContext& ctx, const NodeView& view) {
  const Vocabulary& v = vocabulary();
  std::vector<rdf::Term> allowed;
  for (const rdf::Term& property : view.all(v.property)) {
    if (!as_node(property)) continue;
    auto path = single_object(ctx.document, property, v.path);
    if (path && path->is_iri()) allowed.push_back(*path);
  }
  for (const rdf::Term& list : view.all(v.ignored_properties)) {
    for (rdf::Term& member : read_rdf_list(ctx.document, list)) {
      if (member.is_iri()) allowed.push_back(std::move(member));
    }
  }
  return ctx.arena.push(Shape::Closed::of(std::move(allowed)));
}

void lower_shape_body(LoweringContext& ctx, const rdf::Term& node, ShapeId id) {
  const Vocabulary& v = vocabulary();
  algebra::ShapeArena& arena = ctx.arena;
  NodeView view(ctx.document, node);
  const bool deactivated = view.is_true(v.deactivated);
  check_parameter_syntax(ctx, node, view, deactivated);
  if (deactivated) {
    arena.set(id, Shape::Top{});
    return;
  }
  std::optional<algebra::Path> path = lower_shape_path_value(ctx, node, view.first(v.path));

  std::vector<ShapeId> values = lower_value_conjuncts(ctx, node, view);
  std::vector<ShapeId> conjuncts;
  if (!values.empty()) {
    ShapeId all = arena.and_(std::move(values));
    conjuncts.push_back(path ? arena.count(*path, std::nullopt, 0, arena.not_(all)) : all);
  }
  lower_property_constraints(ctx, node, view, path, conjuncts);
  if (view.is_true(v.closed)) {
    ShapeId closed = lower_closed(ctx, view);
    // On a property shape the closed test applies to each value node.
    conjuncts.push_back(path ? arena.count(*path, std::nullopt, 0, arena.not_(closed)) : closed);
  }
  lower_sparql_constraints(ctx, node, view, path, conjuncts);
  lower_expression_constraints(ctx, node, view, conjuncts);

  ShapeId body;
  if (conjuncts.empty() || (conjuncts.size() == 1 && conjuncts[0] == id)) {
    body = arena.top();
  } else if (conjuncts.size() == 1) {
    body = conjuncts[0];
  } else {
    body = arena.push(Shape::And{std::move(conjuncts)});
  }
  auto severity_value = view.first(v.severity);
  algebra::Severity severity = severity_value && severity_value->is_iri()
                                   ? algebra::severity_from_iri(std::string(severity_value->value()))
                                   : algebra::Severity::violation();
  arena.set(id, Shape::Annotated{std::move(severity),
                                 algebra::make_messages(view.all(v.message)), body});
}

}  // namespace

ShapeId lower_shape(LoweringContext& ctx, const rdf::Term& node) {
  if (auto it = ctx.shape_ids.find(node); it != ctx.shape_ids.end()) return it->second;
  ShapeId id = ctx.arena.pending();
  ctx.shape_ids.emplace(node, id);
  ctx.lowered_shapes.push_back(node);
  if (ctx.shape_depth >= ctx.limits.shape_recursion_depth) {
    // Too deep for the call stack: the id is fixed now, the body comes later.
    ctx.deferred_shapes.emplace_back(node, id);
    return id;
  }
  const bool outermost = ctx.shape_depth == 0;
  ++ctx.shape_depth;
  lower_shape_body(ctx, node, id);
  if (outermost) {
    while (!ctx.deferred_shapes.empty()) {
      auto [deferred_node, deferred_id] = std::move(ctx.deferred_shapes.front());
      ctx.deferred_shapes.pop_front();
      lower_shape_body(ctx, deferred_node, deferred_id);
    }
  }
  --ctx.shape_depth;
  return id;
}

void push_lowering_diagnostic(LoweringContext& ctx, DiagnosticKind kind, std::string message,
                              const rdf::Term& node) {
  ctx.diagnostics.push_back(LoweringDiagnostic{std::move(message), node_text(node), kind});
}

}  // namespace vezuzo::parse::lower
