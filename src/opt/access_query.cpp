/*
 * Turns the text of a SPARQL query into a record of what it reads, split between the data graph
 * and the shapes graph. The text is parsed once, then three mutually recursive walks over
 * patterns, expressions and property paths add predicates, read directions and custom function
 * names to one shared record. The graph context travels down with the pattern walk and decides
 * which of the two sets a read lands in. A read that cannot be bounded marks a set opaque instead
 * of failing, and the walks only ever add to the record, so visiting order does not change the
 * result.
 */
#include "opt/access_query.h"

#include <string>

#include "sparql/parser/query_parser.h"

namespace vezuzo::opt {

using sparql::ExprKind;
using sparql::GraphPattern;
using sparql::PathKind;

namespace {

// Picks the set a read belongs to. A graph that is neither the default nor the shapes graph could
// hold anything, so both sets become opaque, and the data set is returned merely to give the
// caller somewhere to record. The call itself has this effect, so it is made where a read is
// found.
AccessSet& target_set(GraphContext context, QueryAccess& into) {
  switch (context) {
    case GraphContext::Default: return into.data;
    case GraphContext::Shapes: return into.shapes_graph;
    case GraphContext::Other: break;
  }
  into.data.mark_opaque();
  into.shapes_graph.mark_opaque();
  return into.data;
}

// A variable matches by its name alone and an IRI by its full value. Any other name, including any
// other variable, counts as another graph.
bool names_shapes_graph(const sparql::TermPattern& name) {
  if (name.is_variable()) return name.variable().name == kShapesGraphVariable;
  return name.term().is_iri() && name.term().value() == kShapesGraphIri;
}

}  // namespace

// The direction flags belong to the set as a whole, not to single predicates. For ^(a/^b) the
// outer inverse turns the flag on, a is recorded as inverse, the inner inverse turns it off again
// and b is recorded as forward, leaving {a, b} with both flags set.
void walk_property_path(const sparql::PropertyPath& path, bool inverse, AccessSet& into,
                        std::size_t depth) {
  // Depth is passed by value, so it measures nesting and not the number of nodes visited: siblings
  // start from the same count. Level 4096 is still walked and level 4097 is read as opaque.
  if (++depth > kMaxQueryWalkDepth) {
    into.mark_opaque();
    return;
  }
  switch (path.kind) {
    case PathKind::Iri:
      into.predicates.insert(std::string(path.iri.value()));
      (inverse ? into.inverse : into.forward) = true;
      break;
    case PathKind::Inverse: walk_property_path(path.operand(), !inverse, into, depth); break;
    case PathKind::Sequence:
    case PathKind::Alternative:
      // Walking a sequence backward would visit its operands in the opposite order, but the result
      // is a union, so the order here does not matter.
      walk_property_path(path.operand(0), inverse, into, depth);
      walk_property_path(path.operand(1), inverse, into, depth);
      break;
    case PathKind::ZeroOrMore:
    case PathKind::ZeroOrOne:
      // Set when some part of the path can match without a step, so a?/b gets it too although the
      // whole path needs one.
      into.zero_length = true;
      walk_property_path(path.operand(), inverse, into, depth);
      break;
    case PathKind::OneOrMore: walk_property_path(path.operand(), inverse, into, depth); break;
    // A negated set matches predicates it does not list, so no finite list covers it.
    case PathKind::NegatedSet: into.mark_opaque(); break;
  }
}

void walk_query_expression(const sparql::Expression& e, GraphContext context, QueryAccess& into,
                           std::size_t depth) {
  // The part left unwalked could read either graph, hence both sets.
  if (++depth > kMaxQueryWalkDepth) {
    into.data.mark_opaque();
    into.shapes_graph.mark_opaque();
    return;
  }
  switch (e.kind) {
    case ExprKind::Constant:
    case ExprKind::Variable:
    case ExprKind::Bound: return;
    case ExprKind::Exists:
      // EXISTS is evaluated against the graph that is active around it, so the context is handed
      // on unchanged.
      if (e.pattern) walk_query_pattern(*e.pattern, context, into, depth);
      return;
    case ExprKind::FunctionCall:
      // Only custom functions are recorded by IRI. The break, unlike the returns above, goes on to
      // the arguments, which may themselves hold EXISTS or further calls.
      if (e.function == sparql::Function::Custom && e.term.is_iri()) {
        into.functions.insert(std::string(e.term.value()));
      }
      break;
    default: break;
  }
  for (const auto& operand : e.operands) walk_query_expression(*operand, context, into, depth);
}

void walk_query_pattern(const GraphPattern& pattern, GraphContext context, QueryAccess& into,
                        std::size_t depth) {
  if (++depth > kMaxQueryWalkDepth) {
    into.data.mark_opaque();
    into.shapes_graph.mark_opaque();
    return;
  }
  auto walk = [&](const sparql::PatternBox& p) { walk_query_pattern(*p, context, into, depth); };
  auto expr = [&](const sparql::Expression& e) { walk_query_expression(e, context, into, depth); };
  // The chain has no final else: a node type it does not name compiles and adds nothing, so a new
  // type that reads a graph needs its own branch.
  std::visit(
      [&](const auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, sparql::Bgp>) {
          for (const sparql::TriplePattern& t : node.triples) {
            AccessSet& set = target_set(context, into);
            if (t.predicate.is_variable()) {
              set.any_predicate = true;
            } else {
              set.predicates.insert(std::string(t.predicate.term().value()));
            }
            // A constant end is a known starting node. With ex:s ex:p ?o the read is forward, with
            // ?s ex:p ex:o it is inverse, with two constants it is both, and with two variables it
            // is a scan, even if another pattern would bind one of them first.
            bool subject_var = t.subject.is_variable(), object_var = t.object.is_variable();
            if (!subject_var) set.forward = true;
            if (!object_var) set.inverse = true;
            if (subject_var && object_var) set.scan = true;
          }
        } else if constexpr (std::is_same_v<T, sparql::PathPattern>) {
          walk_property_path(node.path, false, target_set(context, into), depth);
        } else if constexpr (std::is_same_v<T, sparql::Join> || std::is_same_v<T, sparql::Union> ||
                             std::is_same_v<T, sparql::Minus> || std::is_same_v<T, sparql::Lateral>) {
          walk(node.left);
          walk(node.right);
        } else if constexpr (std::is_same_v<T, sparql::LeftJoin>) {
          walk(node.left);
          walk(node.right);
          if (node.expression) expr(*node.expression);
        } else if constexpr (std::is_same_v<T, sparql::Filter>) {
          walk(node.inner);
          expr(node.expression);
        } else if constexpr (std::is_same_v<T, sparql::Extend>) {
          walk(node.inner);
          expr(node.expression);
        } else if constexpr (std::is_same_v<T, sparql::Graph>) {
          // The new context replaces the outer one, so with nested GRAPH clauses the innermost
          // name decides.
          GraphContext inner = names_shapes_graph(node.name) ? GraphContext::Shapes : GraphContext::Other;
          walk_query_pattern(*node.inner, inner, into, depth);
        } else if constexpr (std::is_same_v<T, sparql::Values>) {
        } else if constexpr (std::is_same_v<T, sparql::OrderBy>) {
          walk(node.inner);
          for (const auto& c : node.conditions) expr(c.expression);
        } else if constexpr (std::is_same_v<T, sparql::Project> || std::is_same_v<T, sparql::Distinct> ||
                             std::is_same_v<T, sparql::Reduced> || std::is_same_v<T, sparql::Slice>) {
          walk(node.inner);
        } else if constexpr (std::is_same_v<T, sparql::Group>) {
          walk(node.inner);
          for (const auto& a : node.aggregates) {
            // An aggregate such as COUNT(*) has no expression to walk.
            if (a.aggregate.expression) expr(*a.aggregate.expression);
          }
        } else if constexpr (std::is_same_v<T, sparql::Service>) {
          target_set(context, into).mark_opaque();
        }
      },
      pattern.node);
}

// The text is stored before parsing, so a query that does not parse still keeps it, with no parsed
// query and both sets opaque.
QueryAccess analyze_query_text(std::string_view text) {
  QueryAccess access;
  access.text = std::string(text);
  base::Result<sparql::Query> parsed = sparql::parse_query(text);
  if (!parsed.ok()) {
    access.data.mark_opaque();
    access.shapes_graph.mark_opaque();
    return access;
  }
  access.parsed = std::move(parsed).value();
  const sparql::Query& q = *access.parsed;
  // FROM and FROM NAMED replace the graphs the query sees, so neither set can be trusted to be
  // complete. The walk below still runs, because the function names are needed all the same.
  if (q.dataset && (!q.dataset->default_graphs.empty() || !q.dataset->named_graphs.empty())) {
    access.data.mark_opaque();
    access.shapes_graph.mark_opaque();
  }
  walk_query_pattern(q.pattern, GraphContext::Default, access);
  return access;
}

}  // namespace vezuzo::opt
