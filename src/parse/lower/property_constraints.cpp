// The path-bound part of a shape: its sh:path, cardinality, sh:hasValue,
// qualified value shapes (with disjoint siblings), property comparisons and
// sh:uniqueLang. Counts and sh:uniqueLang on a shape without a path give
// warnings; the parameter syntax check refuses the others there.

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "parse/lower/lowering_steps.h"
#include "parse/lower/parameter_values.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::parse::lower {

namespace {

using algebra::Path;
using algebra::Shape;
using algebra::ShapeId;

// A warning and not an error: the parameter is left out and the rest of the shape is still
// lowered.
void warn_no_path(LoweringContext& ctx, const rdf::Term& node, std::string_view parameter) {
  push_lowering_diagnostic(ctx, DiagnosticKind::Warning,
                           std::string(parameter) + " ignored: no sh:path", node);
}

// The qualified value shapes of every property shape of every parent of
// node (node's own included), in shape order.
std::vector<rdf::Term> qualified_siblings(LoweringContext& ctx, const rdf::Term& node) {
  const Vocabulary& v = vocabulary();
  std::unordered_set<rdf::Term, rdf::TermHash> seen;
  std::vector<rdf::Term> out;
  // Goes backwards over sh:property to the parents, then forwards to their property shapes. A node
  // shared by two parents gets the siblings of both, and a node that is no object of sh:property
  // gets none.
  for (const rdf::Triple& t : ctx.document.graph.with_predicate_object(v.property, node)) {
    for (const rdf::Term& sibling : object_list(ctx.document, t.subject, v.property)) {
      if (!as_node(sibling)) continue;
      for (rdf::Term& q : object_list(ctx.document, sibling, v.qualified_value_shape)) {
        // A qualified shape reached by several ways is kept once, so it is negated once in the
        // qualifier.
        if (as_node(q) && seen.insert(q).second) out.push_back(std::move(q));
      }
    }
  }
  // Sorting makes the order of the result independent of the order in which the graph gives its
  // triples.
  std::sort(out.begin(), out.end(), shape_order_less);
  return out;
}

// Adds one count conjunct for each qualified value shape, with the same bounds for all. With
// disjointness on, the counted shape is the qualified shape joined with the negation of each
// sibling.
void lower_qualified(LoweringContext& ctx, const rdf::Term& node, const NodeView& view,
                     const std::optional<Path>& path, std::vector<ShapeId>& conjuncts) {
  // Without a path these are errors of the parameter syntax check.
  if (!path) return;
  const Vocabulary& v = vocabulary();
  // Filled at the first need and kept for the later values, as the siblings depend on node and not
  // on q.
  std::optional<std::vector<rdf::Term>> siblings;
  for (const rdf::Term& q : view.all(v.qualified_value_shape)) {
    if (!as_node(q)) continue;
    auto qmin = view.integer(v.qualified_min_count);
    auto qmax = view.integer(v.qualified_max_count);
    std::vector<ShapeId> qualifier{lower_shape(ctx, q)};
    if (view.is_true(v.qualified_value_shapes_disjoint)) {
      if (!siblings) siblings = qualified_siblings(ctx, node);
      for (const rdf::Term& sibling : *siblings) {
        // Negating q beside q itself would make a shape nothing can meet. With q = A and siblings
        // A, B and C the qualifier is A and not B and not C.
        if (sibling == q) continue;
        ShapeId s = lower_shape(ctx, sibling);
        qualifier.push_back(ctx.arena.not_(s));
      }
    }
    ShapeId all = ctx.arena.and_(std::move(qualifier));
    // A bound that is absent or unreadable is passed on as none. The count is added even when both
    // are.
    conjuncts.push_back(ctx.arena.count(*path, qmin, qmax, all));
  }
}

}  // namespace

// No value gives none without a diagnostic, while an unreadable path gives none with an error. A
// caller looking only at the result cannot tell the two apart. The depth limit from the context is
// handed to the path reader.
std::optional<Path> lower_shape_path_value(LoweringContext& ctx, const rdf::Term& node,
                                           const std::optional<rdf::Term>& value) {
  if (!value) return std::nullopt;
  auto path = lower_sh_path(ctx.document, *value, ctx.limits.max_path_depth);
  if (path.ok()) return std::move(path).value();
  push_lowering_diagnostic(ctx, DiagnosticKind::Error, "invalid sh:path: " + path.error().message,
                           node);
  return std::nullopt;
}

// Takes one sh:path object even if the node has several. Repetition is left to the parameter
// syntax check.
std::optional<Path> lower_shape_path(LoweringContext& ctx, const rdf::Term& node) {
  return lower_shape_path_value(ctx, node, single_object(ctx.document, node, vocabulary().path));
}

namespace {

[[gnu::noinline]] void lower_cardinality_and_values(LoweringContext& ctx, const rdf::Term& node,
                                                    const NodeView& view,
                                                    const std::optional<Path>& path,
                                                    std::vector<ShapeId>& conjuncts) {
  const Vocabulary& v = vocabulary();
  algebra::ShapeArena& arena = ctx.arena;
  auto min = view.integer(v.min_count);
  auto max = view.integer(v.max_count);
  // One bound is enough. sh:minCount 1 alone gives a count with minimum 1 and no maximum over all
  // values of the path, since the counted shape is top.
  if (min || max) {
    if (path) {
      ShapeId any = arena.top();
      conjuncts.push_back(arena.count(*path, min, max, any));
    } else {
      warn_no_path(ctx, node, "sh:minCount/sh:maxCount");
    }
  }
  for (const rdf::Term& value : view.all(v.has_value)) {
    ShapeId q = arena.push(Shape::TestConst{value});
    // With a path at least one value node must equal the constant. Without one the test applies to
    // the focus node itself, so sh:hasValue works on node shapes too. Several values give several
    // conjuncts, all of which must hold.
    conjuncts.push_back(path ? arena.count(*path, 1, std::nullopt, q) : q);
  }
}

[[gnu::noinline]] void lower_comparisons(LoweringContext& ctx, const rdf::Term& node,
                                         const NodeView& view, const std::optional<Path>& path,
                                         std::vector<ShapeId>& conjuncts) {
  const Vocabulary& v = vocabulary();
  algebra::ShapeArena& arena = ctx.arena;
  // The order matters: the switch below picks the constructor by position in this array.
  const rdf::Term* comparisons[] = {&v.equals, &v.disjoint, &v.less_than, &v.less_than_or_equals};
  for (std::size_t i = 0; i < 4; ++i) {
    for (const rdf::Term& iri : view.all(*comparisons[i])) {
      // Skipped without a word here, as the syntax check reports a value that is no IRI.
      if (!iri.is_iri()) continue;
      // A fresh copy for each value, because the cases move it away. The identity path makes
      // sh:equals and sh:disjoint compare the focus node itself when there is no path.
      Path p = path ? *path : Path::id();
      switch (i) {
        case 0: conjuncts.push_back(arena.push(Shape::Eq{std::move(p), iri})); break;
        case 1: conjuncts.push_back(arena.push(Shape::Disj{std::move(p), iri})); break;
        // Without a path these are errors of the parameter syntax check too.
        case 2:
          if (path) conjuncts.push_back(arena.push(Shape::Lt{std::move(p), iri}));
          break;
        case 3:
          if (path) conjuncts.push_back(arena.push(Shape::Le{std::move(p), iri}));
          break;
      }
    }
  }
  // Only the first value is read, and by the stricter rule of unique_lang_value, so
  // "1"^^xsd:boolean adds neither a conjunct nor a warning.
  if (auto unique = view.first(v.unique_lang); unique && unique_lang_value(*unique)) {
    if (path) {
      conjuncts.push_back(arena.push(Shape::UniqueLang{*path}));
    } else {
      warn_no_path(ctx, node, "sh:uniqueLang");
    }
  }
}

}  // namespace

// Appends to conjuncts in a fixed order, cardinality and constants first, then qualified shapes,
// then comparisons, and leaves what is already there. Lowering a qualified shape also lowers the
// shapes it refers to through the shared context.
void lower_property_constraints(LoweringContext& ctx, const rdf::Term& node, const NodeView& view,
                                const std::optional<Path>& path,
                                std::vector<ShapeId>& conjuncts) {
  lower_cardinality_and_values(ctx, node, view, path, conjuncts);
  lower_qualified(ctx, node, view, path, conjuncts);
  lower_comparisons(ctx, node, view, path, conjuncts);
}

}  // namespace vezuzo::parse::lower
