// Property path patterns: IRIs become scans, ^ swaps the ends, sequences
// chain through fresh "?pathN" slots, alternatives become a Union, and the
// closures become one PathScan over the algebra form of their operand.

#include "opt/sparql_native/lowering_state.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::opt::sparql_native {

namespace {

using sparql::PathKind;
using sparql::PropertyPath;

// Fails on a negated property set, or (setting too_deep) past the depth limit.
std::optional<algebra::Path> convert(const PropertyPath& path, std::size_t depth,
                                     std::size_t limit, bool& too_deep) {
  // The limit itself is still allowed: with a limit of 3, depth 3 passes and depth 4 fails. The
  // flag is shared by the whole recursion, which lets a caller tell this failure from a negated
  // set, as both return nullopt.
  if (depth > limit) {
    too_deep = true;
    return std::nullopt;
  }
  auto at = [&](std::size_t i) { return convert(path.operand(i), depth + 1, limit, too_deep); };
  switch (path.kind) {
    case PathKind::Iri: return algebra::Path::pred(path.iri);
    case PathKind::Inverse: {
      auto inner = at(0);
      if (!inner) return std::nullopt;
      return algebra::Path::inverse(std::move(*inner));
    }
    case PathKind::Sequence:
    case PathKind::Alternative: {
      auto left = at(0);
      // The right operand is not converted once the left has failed, so too_deep reflects the
      // first failure met.
      if (!left) return std::nullopt;
      auto right = at(1);
      if (!right) return std::nullopt;
      std::vector<algebra::Path> parts;
      parts.push_back(std::move(*left));
      parts.push_back(std::move(*right));
      return path.kind == PathKind::Sequence ? algebra::Path::seq(std::move(parts))
                                             : algebra::Path::alt(std::move(parts));
    }
    case PathKind::ZeroOrMore:
    case PathKind::OneOrMore:
    case PathKind::ZeroOrOne: {
      auto inner = at(0);
      if (!inner) return std::nullopt;
      if (path.kind == PathKind::ZeroOrMore) return algebra::Path::star(std::move(*inner));
      if (path.kind == PathKind::OneOrMore) return algebra::Path::one_or_more(std::move(*inner));
      return algebra::Path::zero_or_one(std::move(*inner));
    }
    case PathKind::NegatedSet: return std::nullopt;
  }
  return std::nullopt;
}

// Whether the path can match zero steps somewhere inside.
bool has_zero_length_step(const PropertyPath& path) {
  // Looks at every nested operator until it finds one, so the answer is about any part and not the
  // path as a whole: a/b? gives true although a full match takes at least one step, while (a|b)+
  // gives false.
  std::vector<const PropertyPath*> stack{&path};
  while (!stack.empty()) {
    const PropertyPath* p = stack.back();
    stack.pop_back();
    if (p->kind == PathKind::ZeroOrMore || p->kind == PathKind::ZeroOrOne) return true;
    for (const auto& op : p->operands) stack.push_back(op.get());
  }
  return false;
}

}  // namespace

// Drops the too_deep flag, so the caller cannot tell a negated set from a path nested beyond the
// limit.
std::optional<algebra::Path> property_path_to_path(const PropertyPath& path) {
  bool too_deep = false;
  return convert(path, 0, sparql::kMaxAlgebraDepth, too_deep);
}

namespace detail {

namespace {

// A closure that may take zero steps yields its start term itself, which
// need not be a node of the graph.
NodeScope path_scope(const PlanBuilder& b, NodeIndex input, const PathScan& scan,
                     bool zero_length, const Context& ctx) {
  // The input scope stays untouched while out is edited, so the test on in.certain below sees the
  // state before this scan.
  const NodeScope& in = b.scope(input);
  NodeScope out = in;
  const GraphKey key = graph_key(scan.graph);
  auto valid = [&](Slot s) { return b.in_graph(input, ctx, s, key); };
  auto claim = [&](const PlanTerm& end, const PlanTerm& other) {
    // Without zero-length steps both ends lie on triples of the graph, so the claim holds
    // outright. With them, a claim is renewed only if both ends are slots already known to be in
    // the graph: for ?x p* ?y with just ?x known, neither end gets one.
    if (!zero_length) return true;
    return valid(end.slot()) && other.is_slot() && valid(other.slot());
  };
  const bool subject_claim = scan.subject.is_slot() && claim(scan.subject, scan.object);
  const bool object_claim = scan.object.is_slot() && claim(scan.object, scan.subject);
  for (auto [end, ok] : {std::pair{&scan.subject, subject_claim}, {&scan.object, object_claim}}) {
    if (!end->is_slot()) continue;
    // A slot that the input may leave unbound can receive a new value here, so its old claims no
    // longer hold. They are dropped before the insert below, which would otherwise lose the fresh
    // claim.
    if (!in.certain.count(end->slot())) forget_claims(out, end->slot());
    if (ok) out.in_graph.insert({end->slot(), key});
  }
  for (const PlanTerm* end : {&scan.subject, &scan.object}) {
    if (!end->is_slot()) continue;
    out.certain.insert(end->slot());
    // Slots that the seed binds for certain are left out, since added stands for bindings made
    // along this chain.
    if (!ctx.seed_certain->count(end->slot())) out.added.insert(end->slot());
  }
  return out;
}

// A row comes from one branch or the other, so certain is an intersection and added a union: with
// left {x, y} and right {x, z} in both sets, certain becomes {x} and added {x, y, z}.
NodeScope union_scope(const PlanBuilder& b, NodeIndex left, NodeIndex right, const Context& ctx) {
  const NodeScope& l = b.scope(left);
  const NodeScope& r = b.scope(right);
  NodeScope out;
  for (Slot s : l.certain)
    if (r.certain.count(s)) out.certain.insert(s);
  out.added = l.added;
  out.added.insert(r.added.begin(), r.added.end());
  // Candidates come from both sides, and one survives only if in_graph confirms it for both
  // branches.
  for (const auto* side : {&l.in_graph, &r.in_graph})
    for (const auto& [slot, graph] : *side)
      if (b.in_graph(left, ctx, slot, graph) && b.in_graph(right, ctx, slot, graph))
        out.in_graph.insert({slot, graph});
  return out;
}

// Does not split the operand into nodes: the whole closure becomes one scan that reads the input
// rows. Conversion starts at the current depth, so levels already used count against the plan's
// limit.
base::Result<NodeIndex> lower_closure(PlanBuilder& b, const PlanTerm& subject,
                                      const PropertyPath& closure, const PlanTerm& object,
                                      NodeIndex input, const Context& ctx) {
  const PropertyPath& operand = closure.operand();
  bool too_deep = false;
  std::optional<algebra::Path> path = convert(operand, ctx.depth, b.max_depth(), too_deep);
  // Tested before the empty path, because a path that is too deep is empty as well and would be
  // reported as a negated set.
  if (too_deep) return b.too_deep();
  if (!path) return refuse(reason::kNegatedSetInClosure);
  // The scan's kind is 0 for zero or more, 1 for one or more and 2 for zero or one.
  const std::uint8_t kind = closure.kind == PathKind::ZeroOrMore  ? 0
                            : closure.kind == PathKind::OneOrMore ? 1
                                                                  : 2;
  // The operand matters too: (a?)+ has kind 1 but can still take no step.
  const bool zero_length = kind != 1 || has_zero_length_step(operand);
  const GraphKey key = graph_key(ctx.graph);
  if (zero_length) {
    // The evaluator matches such a path on its own and joins: a zero-length
    // step from a value that is not a node of the graph then finds nothing,
    // where a chained scan would still yield it.
    for (const PlanTerm* end : {&subject, &object}) {
      if (!end->is_slot()) continue;
      // Refuses an end that the chain has bound without a claim for this graph, such as a slot
      // that came from BIND. An end not yet in added passes, as there is no earlier value to join
      // with.
      if (b.scope(input).added.count(end->slot()) && !b.in_graph(input, ctx, end->slot(), key))
        return refuse(reason::kZeroLengthJoin);
    }
  }
  PathScan scan{subject, object, std::move(*path), ctx.graph, kind, input};
  // Computed in its own statement because path_scope reads scan. Argument order is unspecified, so
  // inside the push call the scan might already have been moved from.
  NodeScope scope = path_scope(b, input, scan, zero_length, ctx);
  return b.push(std::move(scan), std::move(scope));
}

// Recurses on the path operators, passing the two end terms down, and returns the node whose rows
// satisfy the whole path.
base::Result<NodeIndex> lower_step(PlanBuilder& b, const PlanTerm& subject,
                                   const PropertyPath& path, const PlanTerm& object,
                                   NodeIndex input, const Context& outer) {
  Context ctx = outer;
  ++ctx.depth;
  VZ_TRY(b.check_depth(ctx));
  switch (path.kind) {
    case PathKind::Iri: {
      TripleScan scan{subject, PlanTerm(path.iri), object, ctx.graph, input};
      NodeScope scope = b.scope(input);
      apply_scan(scope, scan, ctx);
      return b.push(std::move(scan), std::move(scope));
    }
    // Adds no node of its own: ^p from ?a to ?b becomes the scan ?b p ?a.
    case PathKind::Inverse: return lower_step(b, object, path.operand(), subject, input, ctx);
    case PathKind::Sequence: {
      // The same fresh slot is the object of the first half and the subject of the second, which
      // is what joins them: ?s a/b ?o becomes ?s a ?pathN, then ?pathN b ?o.
      const Slot middle = b.slot(b.next_path_name());
      VZ_ASSIGN_OR_RETURN(NodeIndex first, lower_step(b, subject, path.operand(0), middle, input, ctx));
      // The second half reads first and not input; otherwise the middle slot would be unbound and
      // the halves unrelated.
      return lower_step(b, middle, path.operand(1), object, first, ctx);
    }
    case PathKind::Alternative: {
      // Both branches start from the same input, so neither sees bindings made by the other.
      VZ_ASSIGN_OR_RETURN(NodeIndex left, lower_step(b, subject, path.operand(0), object, input, ctx));
      VZ_ASSIGN_OR_RETURN(NodeIndex right, lower_step(b, subject, path.operand(1), object, input, ctx));
      NodeScope scope = union_scope(b, left, right, ctx);
      return b.push(Union{left, right}, std::move(scope));
    }
    case PathKind::ZeroOrMore:
    case PathKind::OneOrMore:
    case PathKind::ZeroOrOne: return lower_closure(b, subject, path, object, input, ctx);
    case PathKind::NegatedSet: return refuse(reason::kNegatedSet);
  }
  return refuse(reason::kNegatedSet);
}

}  // namespace

// Gives lower_pattern.cpp access to the file-local union_scope, so path alternatives and UNION
// follow the same rules.
NodeScope union_node_scope(const PlanBuilder& b, NodeIndex left, NodeIndex right,
                           const Context& ctx) {
  return union_scope(b, left, right, ctx);
}

// Reports just the two end slots as own_certain. Middle slots of sequences are internal and stay
// out of it.
base::Result<Lowered> lower_path_pattern(PlanBuilder& b, const PlanTerm& subject,
                                         const PropertyPath& path, const PlanTerm& object,
                                         NodeIndex input, const Context& ctx) {
  VZ_ASSIGN_OR_RETURN(NodeIndex node, lower_step(b, subject, path, object, input, ctx));
  Lowered out;
  out.node = node;
  for (const PlanTerm* end : {&subject, &object})
    if (end->is_slot()) out.own_certain.insert(end->slot());
  // Without a zero-length step each solution uses at least one triple of the current graph, which
  // lower_graph relies on. The test is cautious: a/b? records no need, although its first step
  // reads a triple.
  if (!has_zero_length_step(path)) out.needs.insert(graph_key(ctx.graph));
  return out;
}

}  // namespace detail

}  // namespace vezuzo::opt::sparql_native
