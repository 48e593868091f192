// Graph patterns, operator by operator. Joins are chains: each operand reads
// the rows of the one before. Where a chained FILTER, BIND or sub-select
// would see bindings that the evaluator keeps out of its group, the pattern
// is refused instead.

#include "opt/sparql_native/lowering_state.h"

namespace vezuzo::opt::sparql_native::detail {

namespace {

namespace sq = vezuzo::sparql;

// The slots an expression reads must not come from patterns outside its
// group, unless the group itself binds them in every solution.
bool reads_inside_group(const PlanBuilder& b, const SlotSet& read, NodeIndex input,
                        const SlotSet& own_certain) {
  // The input is the node before the group, so its added set holds what earlier patterns of the
  // chain bound. For { ?a p ?b { ?c q ?d FILTER(?a = ?c) } } the slot of ?a is outside and not
  // bound by the group, so the result is false; with ?a r ?c in the group it would be true.
  const SlotSet& outside = b.scope(input).added;
  for (Slot s : read)
    if (outside.count(s) && !own_certain.count(s)) return false;
  return true;
}

// Builds all scans first, orders them if statistics exist, and links them last, because each
// scan's input depends on the final order. An empty BGP adds no node and returns the input.
base::Result<Lowered> lower_bgp(PlanBuilder& b, const sq::Bgp& bgp, NodeIndex input,
                                const Context& ctx) {
  std::vector<TripleScan> scans;
  scans.reserve(bgp.triples.size());
  Lowered out;
  for (const auto& t : bgp.triples) {
    TripleScan scan;
    scan.subject = b.lower_term(t.subject);
    scan.predicate = b.lower_term(t.predicate);
    scan.object = b.lower_term(t.object);
    scan.graph = ctx.graph;
    // Each variable of a triple is bound in every solution, whatever order the scans end up in.
    for (const PlanTerm* p : {&scan.subject, &scan.predicate, &scan.object})
      if (p->is_slot()) out.own_certain.insert(p->slot());
    scans.push_back(std::move(scan));
  }
  if (b.statistics()) order_bgp_scans(scans, 0, *b.statistics());
  // Only the last scan's rows are read by other nodes, so only it keeps a scope.
  NodeIndex current = input;
  NodeScope scope = b.scope(input);
  for (std::size_t i = 0; i < scans.size(); ++i) {
    scans[i].input = current;
    // Must come before the push, which moves the scan away. The one scope object gathers the
    // effects of all scans up to this one.
    apply_scan(scope, scans[i], ctx);
    current = b.push(std::move(scans[i]),
                     i + 1 == scans.size() ? std::move(scope) : NodeScope{});
  }
  out.node = current;
  // An empty BGP matches without reading a triple, so it must not claim that it needs the graph.
  if (!bgp.triples.empty()) out.needs.insert(graph_key(ctx.graph));
  return out;
}

base::Result<Lowered> lower_join(PlanBuilder& b, const sq::GraphPattern& join, NodeIndex input,
                                 const Context& ctx) {
  std::vector<const sq::GraphPattern*> operands = flatten_join(join);
  if (b.statistics()) {
    // Reordering is limited to joins made up of BGPs and paths. Other operands are sensitive to
    // position: reads_inside_group compares a FILTER or BIND with what came before it, so moving
    // one could change whether the pattern is refused.
    bool orderable = operands.size() >= 2;
    for (const auto* op : operands)
      orderable = orderable && (op->is<sq::Bgp>() || op->is<sq::PathPattern>());
    if (orderable) return order_join_operands(b, std::move(operands), input, ctx, *b.statistics());
  }
  Lowered out;
  out.node = input;
  for (const auto* op : operands) {
    VZ_ASSIGN_OR_RETURN(Lowered part, lower_graph_pattern(b, *op, out.node, ctx));
    out.node = part.node;
    // A join solution satisfies all operands, so certain slots and needed graphs add up, unlike in
    // lower_union.
    out.own_certain.insert(part.own_certain.begin(), part.own_certain.end());
    out.needs.insert(part.needs.begin(), part.needs.end());
  }
  return out;
}

base::Result<Lowered> lower_filter(PlanBuilder& b, const sq::Filter& f, NodeIndex input,
                                   const Context& ctx) {
  VZ_ASSIGN_OR_RETURN(Lowered inner, lower_graph_pattern(b, *f.inner, input, ctx));
  // Recording starts after the inner pattern is lowered, so the set covers the expression and not
  // the pattern's own slots.
  b.begin_record();
  base::Result<NativeExpr> condition = lower_filter_expression(b, f.expression, inner.node, ctx);
  // Ends the record before the error check, so a refused expression does not leave it open.
  SlotSet read = b.end_record();
  if (!condition.ok()) return condition.take_error();
  if (!reads_inside_group(b, read, input, inner.own_certain)) return refuse(reason::kFilterScope);
  // A filter removes rows and binds nothing, so the scope, own_certain and needs of the inner
  // pattern carry over unchanged.
  NodeScope scope = b.scope(inner.node);
  inner.node = b.push(Filter{std::move(*condition), inner.node}, std::move(scope));
  return inner;
}

base::Result<Lowered> lower_union(PlanBuilder& b, const sq::Union& u, NodeIndex input,
                                  const Context& ctx) {
  // Both branches read the same input, so each extends the incoming rows separately.
  VZ_ASSIGN_OR_RETURN(Lowered left, lower_graph_pattern(b, *u.left, input, ctx));
  VZ_ASSIGN_OR_RETURN(Lowered right, lower_graph_pattern(b, *u.right, input, ctx));
  Lowered out;
  NodeScope scope = union_node_scope(b, left.node, right.node, ctx);
  out.node = b.push(Union{left.node, right.node}, std::move(scope));
  // A solution comes from one branch, so only what both guarantee holds for the union. For { ?s p
  // ?o } UNION {} the right side needs no graph, the intersection is empty, and an enclosing GRAPH
  // is refused.
  for (Slot s : left.own_certain)
    if (right.own_certain.count(s)) out.own_certain.insert(s);
  for (const GraphKey& g : left.needs)
    if (right.needs.count(g)) out.needs.insert(g);
  return out;
}

// A variable graph name is accepted only when it is pre-bound, since the name has to be a constant
// while the plan is built.
base::Result<Lowered> lower_graph(PlanBuilder& b, const sq::Graph& g, NodeIndex input,
                                  const Context& ctx) {
  rdf::Term name;
  if (g.name.is_variable()) {
    const rdf::Term* value = b.prebound(g.name.variable().name);
    if (!value) return refuse(reason::kVariableGraph);
    name = *value;
  } else {
    name = g.name.term();
  }
  // A pre-bound value can be a term of another kind, so this check covers both ways of getting the
  // name.
  if (!name.is_iri()) return refuse(reason::kGraphNotIri);
  // The graph is changed in a copy, so patterns after this group keep the outer graph.
  Context inner_ctx = ctx;
  inner_ctx.graph = name;
  // The needs of the inner pattern must contain this very graph. With GRAPH g { GRAPH h { ?s ?p ?o
  // } } and two different names, the inner result needs h and not g, so the outer group is
  // refused.
  VZ_ASSIGN_OR_RETURN(Lowered inner, lower_graph_pattern(b, *g.inner, input, inner_ctx));
  // The evaluator yields nothing for a graph the dataset lacks; a chain
  // agrees only when every solution reads a triple of the graph.
  if (!inner.needs.count(graph_key(name))) return refuse(reason::kGraphWithoutTriples);
  return inner;
}

base::Result<Lowered> lower_extend(PlanBuilder& b, const sq::Extend& x, NodeIndex input,
                                   const Context& ctx) {
  VZ_ASSIGN_OR_RETURN(Lowered inner, lower_graph_pattern(b, *x.inner, input, ctx));
  b.begin_record();
  base::Result<NativeExpr> expression = lower_filter_expression(b, x.expression, inner.node, ctx);
  SlotSet read = b.end_record();
  if (!expression.ok()) return expression.take_error();
  if (!reads_inside_group(b, read, input, inner.own_certain)) return refuse(reason::kBindScope);
  // The evaluator keeps a value already bound; an Extend node would replace it.
  if (b.prebound(x.variable.name)) return refuse(reason::kBindBound);
  // The target slot is requested after end_record, so it is not taken for a slot that the
  // expression reads.
  const Slot target = b.slot(x.variable.name);
  // Uses the possible slots and not the certain ones, since a value present in just some rows
  // could already be replaced.
  if (b.possible(inner.node, ctx).count(target)) return refuse(reason::kBindBound);
  NodeScope scope = b.scope(inner.node);
  // The target goes into added but not into certain or own_certain: an expression that raises an
  // error leaves the BIND variable unbound.
  scope.added.insert(target);
  inner.node = b.push(Extend{std::move(*expression), inner.node, target}, std::move(scope));
  return inner;
}

// Lowers the inner pattern, fills in pre-bound variables, then narrows scope and guarantees to the
// listed slots. The vector keeps the order of the SELECT list, while listed serves the lookups.
base::Result<Lowered> lower_project(PlanBuilder& b, const sq::Project& p, NodeIndex input,
                                    const Context& ctx) {
  VZ_ASSIGN_OR_RETURN(Lowered inner, lower_graph_pattern(b, *p.inner, input, ctx));
  std::vector<Slot> slots;
  for (const auto& v : p.variables) {
    const Slot s = b.slot(v.name);
    slots.push_back(s);
    // A pre-bound variable shows its value, as the evaluator's pre-binding does.
    if (const rdf::Term* value = b.prebound(v.name)) {
      // The constant is present in each row, so the slot becomes certain here, unlike the target
      // in lower_extend.
      NodeScope scope = b.scope(inner.node);
      scope.certain.insert(s);
      scope.added.insert(s);
      inner.node = b.push(Extend{NativeExpr::constant(*value), inner.node, s}, std::move(scope));
    }
  }
  const SlotSet listed(slots.begin(), slots.end());
  NodeScope scope;
  // Taken after the loop, because an Extend pushed there changes inner.node and the scope to read.
  const NodeScope& in = b.scope(inner.node);
  for (Slot s : in.certain)
    if (listed.count(s)) scope.certain.insert(s);
  for (Slot s : in.added)
    if (listed.count(s)) scope.added.insert(s);
  for (const auto& claim : in.in_graph)
    if (listed.count(claim.first)) scope.in_graph.insert(claim);
  Lowered out;
  out.node = b.push(Project{std::move(slots), inner.node}, std::move(scope));
  for (Slot s : inner.own_certain)
    if (listed.count(s)) out.own_certain.insert(s);
  // Needs name graphs and not slots, so hiding variables does not affect them.
  out.needs = std::move(inner.needs);
  return out;
}

}  // namespace

// Entry point of the recursion: returns the node that extends the input rows with this pattern,
// plus the slots and graphs the pattern guarantees by itself. The first refusal or depth error
// ends the lowering.
base::Result<Lowered> lower_graph_pattern(PlanBuilder& b, const sq::GraphPattern& pattern,
                                          NodeIndex input, const Context& outer) {
  Context ctx = outer;
  ++ctx.depth;
  VZ_TRY(b.check_depth(ctx));
  // The flag is saved and then cleared, so operands inherit false and a nested SELECT is refused,
  // while the cases below test the saved value.
  const bool at_root = ctx.at_root;
  ctx.at_root = false;
  switch (pattern.kind()) {
    case sq::PatternKind::Bgp: return lower_bgp(b, pattern.get<sq::Bgp>(), input, ctx);
    case sq::PatternKind::Path: {
      const auto& p = pattern.get<sq::PathPattern>();
      PlanTerm subject = b.lower_term(p.subject);
      PlanTerm object = b.lower_term(p.object);
      return lower_path_pattern(b, subject, p.path, object, input, ctx);
    }
    case sq::PatternKind::Join: return lower_join(b, pattern, input, ctx);
    case sq::PatternKind::Lateral: return refuse(reason::kLateral);
    case sq::PatternKind::LeftJoin: return refuse(reason::kOptional);
    case sq::PatternKind::Filter: return lower_filter(b, pattern.get<sq::Filter>(), input, ctx);
    case sq::PatternKind::Union: return lower_union(b, pattern.get<sq::Union>(), input, ctx);
    case sq::PatternKind::Graph: return lower_graph(b, pattern.get<sq::Graph>(), input, ctx);
    case sq::PatternKind::Extend: return lower_extend(b, pattern.get<sq::Extend>(), input, ctx);
    case sq::PatternKind::Minus: return refuse(reason::kMinus);
    case sq::PatternKind::Values: return refuse(reason::kValues);
    case sq::PatternKind::OrderBy: return refuse(reason::kOrderBy);
    case sq::PatternKind::Project:
      // A sub-select sees none of the outer bindings and hides its own
      // unprojected ones: a chained projection would do neither.
      if (!at_root) return refuse(reason::kSubquery);
      return lower_project(b, pattern.get<sq::Project>(), input, ctx);
    case sq::PatternKind::Distinct: {
      if (!at_root) return refuse(reason::kSubquery);
      const auto& d = pattern.get<sq::Distinct>();
      // Rows carry sequence-path slots the evaluator has not: only a
      // projection makes them comparable.
      if (!d.inner->is<sq::Project>()) return refuse(reason::kDistinctWithoutProjection);
      Context inner_ctx = ctx;
      // Turns the flag back on for the projection directly below. For SELECT DISTINCT ?x the
      // Distinct is at the root, its Project is accepted, and whatever lies under the Project sees
      // false again.
      inner_ctx.at_root = true;
      VZ_ASSIGN_OR_RETURN(Lowered inner, lower_graph_pattern(b, *d.inner, input, inner_ctx));
      // Removing duplicate rows changes no binding, so the projection's scope still holds.
      NodeScope scope = b.scope(inner.node);
      inner.node = b.push(Distinct{inner.node}, std::move(scope));
      return inner;
    }
    case sq::PatternKind::Reduced: return refuse(reason::kReduced);
    case sq::PatternKind::Slice: return refuse(reason::kSlice);
    case sq::PatternKind::Group: return refuse(reason::kGroup);
    case sq::PatternKind::Service: return refuse(reason::kService);
  }
  // Reached only by a pattern kind that the switch does not list.
  return refuse(reason::kService);
}

}  // namespace vezuzo::opt::sparql_native::detail
