/*
 * Turns shapes into readable text by building a tree of description nodes and then rendering it
 * inline or wrapped. Two mutually recursive builders do the work, one describing a shape and one
 * its negation, so that a negation can be pushed inward instead of being stacked in front. They
 * share a context that holds the shapes currently being described and a running character total.
 * Both consult these on entry to cut off recursion, excessive depth and overlong output.
 */
#include "algebra/render/description.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "algebra/render/compact_notation.h"
#include "algebra/selector.h"

namespace vezuzo::algebra {

namespace {

// Keeps the shape being described on the context's stack for its children.
class StackGuard {
 public:
  // The guard must be created after the entry check, or the shape would find itself on the stack
  // and be reported as recursive.
  StackGuard(DescriptionContext& ctx, ShapeId id) : ctx_(ctx) { ctx_.stack.push_back(id); }
  ~StackGuard() {
    if (!ctx_.stack.empty()) ctx_.stack.pop_back();
  }
  StackGuard(const StackGuard&) = delete;
  StackGuard& operator=(const StackGuard&) = delete;

 private:
  DescriptionContext& ctx_;
};

// Text that should use up the budget passes through here. Joining words such as " and " are given
// to the node factories directly and are not counted.
DescriptionNode counted(DescriptionContext& ctx, std::string text) {
  ctx.total += char_count(text);
  return DescriptionNode::make_text(std::move(text));
}

std::string count_head(DescriptionContext& ctx, std::string head) {
  ctx.total += char_count(head);
  return head;
}

bool is_top_or_pending(const Shape& shape) {
  return shape.is<Shape::Top>() || shape.is<Shape::Pending>();
}

std::optional<rdf::Term> class_count_term(const ShapeArena& arena, ShapeId id, bool positive) {
  auto* count = arena.at(id).get<Shape::Count>();
  if (!count) return std::nullopt;
  // Recognises exactly "at least one" for the positive form and "at most zero" for the negated
  // one. An absent bound and an explicit zero differ here: min 0 with max 0 does not match and is
  // described as an ordinary count.
  bool bounds = positive ? (count->min == 1u && !count->max) : (!count->min && count->max == 0u);
  if (!bounds || !is_class_path(count->path)) return std::nullopt;
  if (auto* c = arena.at(count->qualifier).get<Shape::TestConst>()) return c->term;
  return std::nullopt;
}

// Entry checks shared by both builders: recursion, budget and depth.
std::optional<DescriptionNode> entry_marker(DescriptionContext& ctx, ShapeId id, bool negated) {
  // Recursion is tested before the limits, so a shape that refers back to itself is named as such
  // even when the budget is already spent.
  if (std::find(ctx.stack.begin(), ctx.stack.end(), id) != ctx.stack.end()) {
    return counted(ctx, negated ? "not this same shape (recursive)" : "this same shape (recursive)");
  }
  // The total is checked only on entry, so a text already begun is finished and the result can run
  // past the budget.
  if (ctx.total >= kDescriptionBudget || ctx.stack.size() >= kDescriptionMaxDepth) {
    return counted(ctx, "…");
  }
  return std::nullopt;
}

using TreeBuilder = DescriptionNode (*)(DescriptionContext&, ShapeId);

DescriptionNode list_rule(DescriptionContext& ctx, const std::vector<ShapeId>& members,
                          const char* separator, TreeBuilder build) {
  if (members.empty()) return counted(ctx, "()");
  // A single member stands for the whole list, so no separator or join node is made.
  if (members.size() == 1) return build(ctx, members[0]);
  std::vector<DescriptionNode> nodes;
  nodes.reserve(members.size());
  // Members are built left to right against one running total, so when the budget runs out it is
  // the later ones that shrink to an ellipsis.
  for (ShapeId m : members) nodes.push_back(build(ctx, m));
  return DescriptionNode::make_join(std::move(nodes), separator);
}

// An absent bound gives an empty string, so a minimum of 1 without a maximum reads as [1..].
std::string range_text(const std::optional<std::uint64_t>& n) {
  return n ? std::to_string(*n) : std::string();
}

// The description form of a node expression: as the compact notation, but a
// Filter's shape is described. Walked with an explicit stack.
std::string describe_node_expr(DescriptionContext& ctx, const NodeExpr& root) {
  enum class Step { Expr, Text, FilterShape, FunctionEnd };
  struct Item {
    Step step;
    const NodeExpr* expr = nullptr;
    std::string text;
    std::size_t number = 0;  // filter shape id, or where a function's text starts
  };
  std::string out;
  std::vector<Item> work;
  work.push_back({Step::Expr, &root, {}, 0});
  auto push_joined = [&work](const std::vector<NodeExpr>& members, const char* separator) {
    // Items go on in reverse because the work list is popped from its end. For members a and b it
    // pushes b, the separator, then a, and so emits a, separator, b.
    for (std::size_t i = members.size(); i-- > 0;) {
      work.push_back({Step::Expr, &members[i], {}, 0});
      if (i > 0) work.push_back({Step::Text, nullptr, separator, 0});
    }
  };
  auto emit_counted = [&](std::string text) {
    ctx.total += char_count(text);
    out += text;
  };
  while (!work.empty()) {
    Item item = std::move(work.back());
    work.pop_back();
    switch (item.step) {
      case Step::Text: out += item.text; continue;
      case Step::FilterShape:
        // This leaves the explicit stack and calls the shape builder, so nesting through filter
        // shapes does use the call stack; the builder's depth limit bounds it.
        out += describe_operand(describe_shape_tree(ctx, static_cast<ShapeId>(item.number)));
        continue;
      case Step::FunctionEnd: ctx.total += char_count(std::string_view(out).substr(item.number)); continue;
      case Step::Expr: break;
    }
    const NodeExpr& e = *item.expr;
    switch (e.kind()) {
      case NodeExprKind::This: emit_counted("this"); break;
      case NodeExprKind::Constant: emit_counted(render_term(e.term(), ctx.prefixes)); break;
      case NodeExprKind::Path: emit_counted(render_path(e.path(), ctx.prefixes)); break;
      case NodeExprKind::Filter:
        // The remaining pieces are pushed last to first, so they come out as the input, a comma,
        // the described shape and the closing bracket.
        out += "filter(";
        work.push_back({Step::Text, nullptr, ")", 0});
        work.push_back({Step::FilterShape, nullptr, {}, e.shape()});
        work.push_back({Step::Text, nullptr, ", ", 0});
        work.push_back({Step::Expr, &e.input(), {}, 0});
        break;
      case NodeExprKind::Intersection: push_joined(e.members(), " ∩ "); break;
      case NodeExprKind::Union: push_joined(e.members(), " ∪ "); break;
      case NodeExprKind::Function:
        // Pushed before the arguments, so it is popped after the closing bracket; the stored
        // offset marks where this function's text begins.
        work.push_back({Step::FunctionEnd, nullptr, {}, out.size()});
        out += compact_iri(ctx.prefixes, e.function_iri().value());
        out += '(';
        work.push_back({Step::Text, nullptr, ")", 0});
        push_joined(e.args(), ", ");
        break;
    }
  }
  return out;
}

}  // namespace

std::optional<rdf::Term> class_of_shape(const ShapeArena& arena, ShapeId id) {
  return class_count_term(arena, id, true);
}

std::optional<rdf::Term> negated_class_of(const ShapeArena& arena, ShapeId id) {
  return class_count_term(arena, id, false);
}

// Recognises "exactly one of" spelled out as a disjunction in which each alternative asserts one
// shape and negates all the others. Or(And(a, Not b), And(b, Not a)) yields a and b, in the order
// of the alternatives. A shape that departs from this pattern gives no result and is described as
// an ordinary Or.
std::optional<std::vector<ShapeId>> match_xone(const ShapeArena& arena, ShapeId id) {
  auto* disjunction = arena.at(id).get<Shape::Or>();
  if (!disjunction || disjunction->members.size() < 2) return std::nullopt;
  const auto& alternatives = disjunction->members;
  const std::size_t n = alternatives.size();
  std::vector<ShapeId> positives;
  std::vector<std::vector<ShapeId>> negated_sets;
  for (ShapeId alternative : alternatives) {
    auto* conjunction = arena.at(alternative).get<Shape::And>();
    // With n alternatives each conjunction needs one asserted and n - 1 negated shapes, so any
    // other size rules the pattern out.
    if (!conjunction || conjunction->members.size() != n) return std::nullopt;
    std::optional<ShapeId> positive;
    std::vector<ShapeId> negated;
    for (ShapeId member : conjunction->members) {
      if (auto* neg = arena.at(member).get<Shape::Not>()) {
        negated.push_back(neg->shape);
      } else if (positive) {
        // A second member that is not a Not means the alternative asserts two shapes.
        return std::nullopt;
      } else {
        positive = member;
      }
    }
    if (!positive) return std::nullopt;
    // Sorting and removing duplicates lets the negated shapes be compared as a set, whatever order
    // they were written in.
    std::sort(negated.begin(), negated.end());
    negated.erase(std::unique(negated.begin(), negated.end()), negated.end());
    positives.push_back(*positive);
    negated_sets.push_back(std::move(negated));
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<ShapeId> others;
    for (std::size_t j = 0; j < n; ++j) {
      if (j != i) others.push_back(positives[j]);
    }
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    // The shapes negated by alternative i must be exactly those asserted by the other
    // alternatives, compared by id and not by structure.
    if (others != negated_sets[i]) return std::nullopt;
  }
  return positives;
}

bool junction_with_several_members(const ShapeArena& arena, ShapeId id) {
  const Shape* shape = &arena.at(id);
  for (std::size_t steps = 0; auto* a = shape->get<Shape::Annotated>(); ++steps) {
    // A chain of distinct wrappers cannot be longer than the arena, so going past its size proves
    // a cycle.
    if (steps > arena.size()) return false;  // a cycle of wrappers
    shape = &arena.at(a->shape);
  }
  if (auto* a = shape->get<Shape::And>()) return a->members.size() > 1;
  if (auto* o = shape->get<Shape::Or>()) return o->members.size() > 1;
  return false;
}

DescriptionNode describe_atom(DescriptionContext& ctx, ShapeId id) {
  if (auto* e = ctx.arena.at(id).get<Shape::Expression>()) {
    // The expression may contain filters whose shapes lead back here, so its id has to be on the
    // stack while it is described.
    StackGuard guard(ctx, id);
    return DescriptionNode::make_text("expr(" + describe_node_expr(ctx, e->expr) + ") = true");
  }
  return counted(ctx, render_shape(ctx.arena, id, ctx.prefixes));
}

DescriptionNode describe_path_quantifier(DescriptionContext& ctx, const Path& path,
                                         std::optional<std::uint64_t> min,
                                         std::optional<std::uint64_t> max, ShapeId qualifier) {
  std::string rendered = render_path(path, ctx.prefixes);
  bool trivial = is_top_or_pending(ctx.arena.at(qualifier));
  // A maximum of zero means no value may satisfy the qualifier, which is said as "every value
  // satisfies its negation". When the qualifier accepts any node, that is simply "there is no
  // value". A minimum above zero keeps the range form even if the maximum is zero.
  if (max == 0u && (!min || *min == 0)) {
    if (trivial) return counted(ctx, "∄ " + rendered);
    // The head is counted in its own statement because the order in which call arguments are
    // evaluated is not fixed, and the child must see the updated total.
    std::string head = count_head(ctx, "∀ " + rendered + " . ");
    return DescriptionNode::make_prefix(std::move(head), describe_negated_tree(ctx, qualifier));
  }
  std::string quantifier = "∃[" + range_text(min) + ".." + range_text(max) + "] " + rendered;
  if (trivial) return counted(ctx, std::move(quantifier));
  std::string head = count_head(ctx, quantifier + " . ");
  return DescriptionNode::make_prefix(std::move(head), describe_shape_tree(ctx, qualifier));
}

DescriptionNode describe_negated_count(DescriptionContext& ctx, ShapeId id) {
  StackGuard guard(ctx, id);
  // The result is dereferenced without a test, so the id must name a Count.
  const auto& count = *ctx.arena.at(id).get<Shape::Count>();
  std::vector<DescriptionNode> parts;
  // Falling short of the minimum means having at most min - 1 values; a minimum of 0 cannot be
  // missed, and skipping it also avoids wrapping below zero. A count of [2..5] becomes [..1] or
  // [6..], and a minimum of 1 becomes a maximum of 0, which takes the "no such value" wording.
  if (count.min && *count.min != 0) {
    parts.push_back(describe_path_quantifier(ctx, count.path, std::nullopt, *count.min - 1,
                                             count.qualifier));
  }
  // With the largest possible maximum there cannot be too many values.
  if (count.max && *count.max != std::numeric_limits<std::uint64_t>::max()) {
    parts.push_back(describe_path_quantifier(ctx, count.path, *count.max + 1, std::nullopt,
                                             count.qualifier));
  }
  // A count without an effective bound holds for every node, so its negation holds for none.
  if (parts.empty()) return DescriptionNode::make_text("no value");
  if (parts.size() == 1) return std::move(parts[0]);
  return DescriptionNode::make_join(std::move(parts), " or ");
}

DescriptionNode describe_shape_tree(DescriptionContext& ctx, ShapeId id) {
  if (auto marker = entry_marker(ctx, id, false)) return std::move(*marker);
  const ShapeArena& arena = ctx.arena;
  // Class tests are stored as Count shapes and exactly-one as Or, so these patterns must be tried
  // before the switch, which would otherwise spell them out in full.
  if (auto cls = class_of_shape(arena, id)) {
    return counted(ctx, "instance of " + render_term(*cls, ctx.prefixes));
  }
  if (auto cls = negated_class_of(arena, id)) {
    return counted(ctx, "not an instance of " + render_term(*cls, ctx.prefixes));
  }
  if (auto members = match_xone(arena, id)) {
    StackGuard guard(ctx, id);
    std::vector<DescriptionNode> nodes;
    for (ShapeId m : *members) nodes.push_back(describe_shape_tree(ctx, m));
    return DescriptionNode::make_wrap("exactly one of ",
                                      DescriptionNode::make_join(std::move(nodes), ", "));
  }
  const Shape& shape = arena.at(id);
  switch (shape.tag()) {
    case ShapeTag::Annotated: {
      // The wrapper adds no text but still takes a place on the stack, so a cycle of wrappers ends
      // with the recursion marker.
      StackGuard guard(ctx, id);
      return describe_shape_tree(ctx, shape.get<Shape::Annotated>()->shape);
    }
    case ShapeTag::Top:
    case ShapeTag::Pending: return counted(ctx, "any node");
    case ShapeTag::Not: {
      ShapeId inner = shape.get<Shape::Not>()->shape;
      StackGuard guard(ctx, id);
      // A junction of several members is described whole behind "not", which keeps it readable and
      // lets an exactly-one pattern be recognised. Anything else has the negation pushed into it.
      if (junction_with_several_members(arena, inner)) {
        return DescriptionNode::make_wrap("not ", describe_shape_tree(ctx, inner));
      }
      return describe_negated_tree(ctx, inner);
    }
    case ShapeTag::And: {
      StackGuard guard(ctx, id);
      return list_rule(ctx, shape.get<Shape::And>()->members, " and ", describe_shape_tree);
    }
    case ShapeTag::Or: {
      StackGuard guard(ctx, id);
      return list_rule(ctx, shape.get<Shape::Or>()->members, " or ", describe_shape_tree);
    }
    case ShapeTag::Count: {
      StackGuard guard(ctx, id);
      const auto& c = *shape.get<Shape::Count>();
      return describe_path_quantifier(ctx, c.path, c.min, c.max, c.qualifier);
    }
    default: return describe_atom(ctx, id);
  }
}

DescriptionNode describe_negated_tree(DescriptionContext& ctx, ShapeId id) {
  if (auto marker = entry_marker(ctx, id, true)) return std::move(*marker);
  const ShapeArena& arena = ctx.arena;
  // Here the two class patterns swap their wording: negating "not an instance" gives "instance",
  // and the other way round.
  if (auto cls = negated_class_of(arena, id)) {
    return counted(ctx, "instance of " + render_term(*cls, ctx.prefixes));
  }
  if (auto cls = class_of_shape(arena, id)) {
    return counted(ctx, "not an instance of " + render_term(*cls, ctx.prefixes));
  }
  const Shape& shape = arena.at(id);
  switch (shape.tag()) {
    case ShapeTag::Annotated: {
      StackGuard guard(ctx, id);
      return describe_negated_tree(ctx, shape.get<Shape::Annotated>()->shape);
    }
    case ShapeTag::Top:
    case ShapeTag::Pending: return counted(ctx, "no value");
    case ShapeTag::TestKind: {
      const NodeKindSet& kinds = shape.get<Shape::TestKind>()->kinds;
      // The negation allows exactly the kinds the test excludes: a test for IRIs turns into blank
      // nodes or literals. If all three were allowed, nothing remains.
      NodeKindSet complement{!kinds.iri, !kinds.blank, !kinds.literal};
      if (complement.empty()) return counted(ctx, "no value");
      return counted(ctx, "nodeKind(" + render_node_kinds(complement) + ")");
    }
    case ShapeTag::Not: {
      StackGuard guard(ctx, id);
      // Two negations cancel, so the inner shape goes back to the positive builder.
      return describe_shape_tree(ctx, shape.get<Shape::Not>()->shape);
    }
    case ShapeTag::And: {
      StackGuard guard(ctx, id);
      // By De Morgan's law a negated conjunction is a disjunction of negated members, and the Or
      // case below mirrors it.
      return list_rule(ctx, shape.get<Shape::And>()->members, " or ", describe_negated_tree);
    }
    case ShapeTag::Or: {
      StackGuard guard(ctx, id);
      return list_rule(ctx, shape.get<Shape::Or>()->members, " and ", describe_negated_tree);
    }
    case ShapeTag::Count: return describe_negated_count(ctx, id);
    // The remaining kinds have no opposite wording, so the plain description gets a "not" in
    // front.
    default: return DescriptionNode::make_wrap("not ", describe_atom(ctx, id));
  }
}

std::string describe_shape(const ShapeArena& arena, ShapeId id, const Prefixes& prefixes) {
  DescriptionContext ctx(arena, prefixes);
  return render_description_inline(describe_shape_tree(ctx, id));
}

std::string describe_shape_negated(const ShapeArena& arena, ShapeId id, const Prefixes& prefixes) {
  DescriptionContext ctx(arena, prefixes);
  return render_description_inline(describe_negated_tree(ctx, id));
}

std::string describe_shape_wrapped(const ShapeArena& arena, ShapeId id, const Prefixes& prefixes,
                                   std::size_t width) {
  DescriptionContext ctx(arena, prefixes);
  return render_description_wrapped(describe_shape_tree(ctx, id), width, 0);
}

std::string describe_conjunction(const ShapeArena& arena, const std::vector<ShapeId>& ids,
                                 const Prefixes& prefixes) {
  if (ids.empty()) return "any node";
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // Each shape gets a fresh context, so a long first description does not use up the budget of
    // the next, and a shape listed twice is described twice.
    DescriptionContext ctx(arena, prefixes);
    if (i > 0) out += " and ";
    out += describe_operand(describe_shape_tree(ctx, ids[i]));
  }
  return out;
}

}  // namespace vezuzo::algebra
