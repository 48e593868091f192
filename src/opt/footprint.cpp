/*
 * Computes which predicates a rule's outcome depends on, so that a set of predicates can be tested
 * against the rule. Selectors, conditions and head expressions go through one loop over an
 * explicit stack that mixes shapes and node expressions, while parsed SPARQL is walked by
 * recursion with a depth limit. The two sides report unbounded reads differently: the stack loop
 * sets all_predicates and carries on, whereas the SPARQL walks return false and stop, which the
 * rule footprint then turns into all_predicates. Callers of the building blocks own the visited
 * set and must keep it paired with one footprint.
 */
#include "opt/footprint.h"

#include <variant>
#include <vector>

#include "opt/path_folds.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::opt {

using algebra::NodeExpr;
using algebra::NodeExprKind;
using algebra::Path;
using algebra::Selector;
using algebra::Shape;
using algebra::ShapeArena;
using algebra::ShapeId;
using algebra::ShapeTag;

// Goes through the smaller set and looks up in the larger: 1000 predicates against 3 cost at most
// 3 lookups. A footprint with all_predicates meets even an empty set.
bool footprint_intersects(const PredicateFootprint& footprint,
                          const std::unordered_set<std::string>& predicates) {
  if (footprint.all_predicates) return true;
  const auto& small = footprint.predicates.size() <= predicates.size() ? footprint.predicates : predicates;
  // Comparing addresses works because both branches of the conditional above are lvalues of the
  // same const type, so small refers to one of the two sets and is not a copy.
  const auto& large = &small == &predicates ? footprint.predicates : predicates;
  for (const std::string& p : small) {
    if (large.count(p)) return true;
  }
  return false;
}

// The direction of a step is ignored, since a triple with that predicate matters whichever way the
// step is walked.
void collect_path_predicates(const Path& path, PredicateFootprint& into) {
  visit_path_steps(
      path, false, [&into](const rdf::Term& iri, bool) { into.predicates.insert(std::string(iri.value())); },
      [] {});
}

namespace {

using Item = std::variant<ShapeId, const NodeExpr*>;

// Drains the stack, adding what each item reads and pushing its parts. It does not stop once
// all_predicates is set, so the predicate set keeps growing but is then no longer the full list.
// Node expressions are held by address and must outlive the call.
void run(const ShapeArena& arena, std::vector<Item>& stack, std::unordered_set<ShapeId>& visited,
         PredicateFootprint& into) {
  auto add = [&into](const rdf::Term& iri) { into.predicates.insert(std::string(iri.value())); };
  while (!stack.empty()) {
    // Copied out before the pop, which destroys the stack's own element; the pointer taken from
    // the variant below refers to this copy.
    Item item = stack.back();
    stack.pop_back();
    if (const auto* ep = std::get_if<const NodeExpr*>(&item)) {
      const NodeExpr& e = **ep;
      switch (e.kind()) {
        case NodeExprKind::Path: collect_path_predicates(e.path(), into); break;
        // A filter's result depends both on its input nodes and on which of them conform to the
        // shape.
        case NodeExprKind::Filter:
          stack.push_back(e.shape());
          stack.push_back(&e.input());
          break;
        case NodeExprKind::Intersection:
        case NodeExprKind::Union:
          for (const NodeExpr& m : e.members()) stack.push_back(&m);
          break;
        case NodeExprKind::Function: into.all_predicates = true; break;
        default: break;
      }
      continue;
    }
    ShapeId id = std::get<ShapeId>(item);
    const Shape& shape = arena.at(id);
    // Ends the walk on shapes that refer back to themselves and skips shared ones. Skipping is
    // right only if the earlier visit added to the same footprint: a visited set reused with a
    // fresh footprint would lose predicates.
    if (!visited.insert(id).second) continue;
    switch (shape.tag()) {
      case ShapeTag::Annotated: stack.push_back(shape.get<Shape::Annotated>()->shape); break;
      case ShapeTag::Not: stack.push_back(shape.get<Shape::Not>()->shape); break;
      case ShapeTag::Closed:
      case ShapeTag::Sparql: into.all_predicates = true; break;
      // Like the three cases after it, compares the values at the path with the values of a second
      // predicate, so a change to either side can alter the outcome.
      case ShapeTag::Eq:
        collect_path_predicates(shape.get<Shape::Eq>()->path, into);
        add(shape.get<Shape::Eq>()->iri);
        break;
      case ShapeTag::Disj:
        collect_path_predicates(shape.get<Shape::Disj>()->path, into);
        add(shape.get<Shape::Disj>()->iri);
        break;
      case ShapeTag::Lt:
        collect_path_predicates(shape.get<Shape::Lt>()->path, into);
        add(shape.get<Shape::Lt>()->iri);
        break;
      case ShapeTag::Le:
        collect_path_predicates(shape.get<Shape::Le>()->path, into);
        add(shape.get<Shape::Le>()->iri);
        break;
      case ShapeTag::UniqueLang: collect_path_predicates(shape.get<Shape::UniqueLang>()->path, into); break;
      case ShapeTag::And:
        for (ShapeId m : shape.get<Shape::And>()->members) stack.push_back(m);
        break;
      case ShapeTag::Or:
        for (ShapeId m : shape.get<Shape::Or>()->members) stack.push_back(m);
        break;
      case ShapeTag::Count:
        collect_path_predicates(shape.get<Shape::Count>()->path, into);
        // The count covers only values that conform to the qualifier, so a triple further out can
        // change it without touching the path.
        stack.push_back(shape.get<Shape::Count>()->qualifier);
        break;
      case ShapeTag::Expression: stack.push_back(&shape.get<Shape::Expression>()->expr); break;
      // The remaining shape kinds add no predicates.
      default: break;
    }
  }
}

}  // namespace

// Adds nothing if the shape is already in the visited set.
void shape_footprint(const ShapeArena& arena, ShapeId id, std::unordered_set<ShapeId>& visited,
                     PredicateFootprint& into) {
  std::vector<Item> stack{id};
  run(arena, stack, visited, into);
}

void node_expr_footprint(const NodeExpr& expr, const ShapeArena& arena,
                         std::unordered_set<ShapeId>& visited, PredicateFootprint& into) {
  std::vector<Item> stack{&expr};
  run(arena, stack, visited, into);
}

// Selector kinds not tested here add nothing, and the footprint is left as it was.
void selector_footprint(const Selector& selector, const ShapeArena& arena,
                        std::unordered_set<ShapeId>& visited, PredicateFootprint& into) {
  if (const auto* s = selector.get<Selector::HasOut>()) {
    into.predicates.insert(std::string(s->iri.value()));
  } else if (const auto* s = selector.get<Selector::HasIn>()) {
    into.predicates.insert(std::string(s->iri.value()));
  } else if (const auto* s = selector.get<Selector::HasPath>()) {
    collect_path_predicates(s->path, into);
    // A nullable path can reach a node without taking a step, so the predicates on the path do not
    // bound which nodes are selected.
    if (path_is_nullable(s->path)) into.all_predicates = true;
    shape_footprint(arena, s->shape, visited, into);
  } else if (selector.get<Selector::Sparql>()) {
    into.all_predicates = true;
  }
}

// One visited set serves the selector and all conditions, so a shape used by several of them is
// walked once.
PredicateFootprint rule_body_footprint(const algebra::Rule& rule, const ShapeArena& arena) {
  PredicateFootprint out;
  std::unordered_set<ShapeId> visited;
  selector_footprint(rule.selector, arena, visited, out);
  for (ShapeId c : rule.conditions) shape_footprint(arena, c, visited, out);
  return out;
}

// Starts from the same reads as the body footprint and adds what the head needs to compute its
// values. The result therefore covers at least the body.
PredicateFootprint rule_footprint(const algebra::Rule& rule, const ShapeArena& arena) {
  PredicateFootprint out;
  std::unordered_set<ShapeId> visited;
  selector_footprint(rule.selector, arena, visited, out);
  for (ShapeId c : rule.conditions) shape_footprint(arena, c, visited, out);
  if (const auto* t = rule.head.get<algebra::RuleHead::Triple>()) {
    node_expr_footprint(t->subject, arena, visited, out);
    // This adds what is read to compute the predicate, not the predicate the rule writes.
    node_expr_footprint(t->predicate, arena, visited, out);
    node_expr_footprint(t->object, arena, visited, out);
  } else if (const auto* s = rule.head.get<algebra::RuleHead::Sparql>()) {
    base::Result<sparql::Query> parsed = sparql::parse_query(s->construct.query);
    // The form is looked at only after a successful parse, as the order of the test ensures. A
    // query that parses but is not a CONSTRUCT is treated like one that does not parse.
    if (!parsed.ok() || parsed->form != sparql::QueryForm::Construct) {
      out.all_predicates = true;
    } else {
      // Collected apart because a failed walk leaves a partial set behind; it is merged only when
      // complete. The pattern alone is walked, since the template describes what is written.
      std::unordered_set<std::string> read;
      if (pattern_footprint(parsed->pattern, read)) {
        out.predicates.insert(read.begin(), read.end());
      } else {
        out.all_predicates = true;
      }
    }
  }
  return out;
}

namespace {

// Deeper than the parser accepts, so built by code: not walked, and read as
// any predicate.
constexpr std::size_t kMaxWalkDepth = 4096;

using Predicates = std::unordered_set<std::string>;

// False means the predicates cannot be listed, and the set may then hold some of them. For a/!b
// the first operand adds a and the second returns false.
bool path_walk(const sparql::PropertyPath& path, Predicates& into, std::size_t depth) {
  if (++depth > kMaxWalkDepth) return false;
  switch (path.kind) {
    case sparql::PathKind::Iri: into.insert(std::string(path.iri.value())); return true;
    case sparql::PathKind::Inverse:
    case sparql::PathKind::ZeroOrMore:
    case sparql::PathKind::OneOrMore:
    case sparql::PathKind::ZeroOrOne: return path_walk(path.operand(), into, depth);
    case sparql::PathKind::Sequence:
    case sparql::PathKind::Alternative:
      return path_walk(path.operand(0), into, depth) && path_walk(path.operand(1), into, depth);
    case sparql::PathKind::NegatedSet: return false;
  }
  return false;
}

// Needed because expressions and patterns call each other through EXISTS.
bool pattern_walk(const sparql::GraphPattern& pattern, Predicates& into, std::size_t depth);

bool expression_walk(const sparql::Expression& e, Predicates& into, std::size_t depth) {
  if (++depth > kMaxWalkDepth) return false;
  // An EXISTS is judged by its pattern alone, and one without a pattern reads nothing.
  if (e.kind == sparql::ExprKind::Exists) return !e.pattern || pattern_walk(*e.pattern, into, depth);
  for (const auto& operand : e.operands) {
    if (!expression_walk(*operand, into, depth)) return false;
  }
  return true;
}

bool pattern_walk(const sparql::GraphPattern& pattern, Predicates& into, std::size_t depth) {
  if (++depth > kMaxWalkDepth) return false;
  // This and the next two lambdas hide the public functions of the same names and pass the current
  // depth on. Without them the calls below would reach the public versions, which restart at 0,
  // and the depth limit would never build up.
  auto pattern_footprint = [depth](const sparql::GraphPattern& p, Predicates& set) {
    return pattern_walk(p, set, depth);
  };
  auto expression_footprint = [depth](const sparql::Expression& e, Predicates& set) {
    return expression_walk(e, set, depth);
  };
  auto property_path_footprint = [depth](const sparql::PropertyPath& p, Predicates& set) {
    return path_walk(p, set, depth);
  };
  // The last branch takes every type not named before it and uses its inner pattern, so a new node
  // type without one fails to compile instead of being passed over.
  return std::visit(
      [&](const auto& node) -> bool {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, sparql::Bgp>) {
          for (const sparql::TriplePattern& t : node.triples) {
            // A variable predicate can match any triple, so predicates gathered from earlier
            // triples no longer bound the read.
            if (t.predicate.is_variable()) return false;
            into.insert(std::string(t.predicate.term().value()));
          }
          return true;
        } else if constexpr (std::is_same_v<T, sparql::PathPattern>) {
          return property_path_footprint(node.path, into);
        } else if constexpr (std::is_same_v<T, sparql::Join> || std::is_same_v<T, sparql::Lateral> ||
                             std::is_same_v<T, sparql::Union> || std::is_same_v<T, sparql::Minus>) {
          // Both sides count for a union or a minus as well: a triple matched on the right of a
          // minus can remove solutions.
          return pattern_footprint(*node.left, into) && pattern_footprint(*node.right, into);
        } else if constexpr (std::is_same_v<T, sparql::LeftJoin>) {
          return pattern_footprint(*node.left, into) && pattern_footprint(*node.right, into) &&
                 (!node.expression || expression_footprint(*node.expression, into));
        } else if constexpr (std::is_same_v<T, sparql::Filter> || std::is_same_v<T, sparql::Extend>) {
          return pattern_footprint(*node.inner, into) && expression_footprint(node.expression, into);
        } else if constexpr (std::is_same_v<T, sparql::Values>) {
          // Inline data reads no graph.
          return true;
        } else if constexpr (std::is_same_v<T, sparql::Service>) {
          return false;
        } else {
          // Graph, OrderBy, Project, Distinct, Reduced, Slice, Group: the inner pattern only.
          return pattern_footprint(*node.inner, into);
        }
      },
      pattern.node);
}

}  // namespace

bool property_path_footprint(const sparql::PropertyPath& path, std::unordered_set<std::string>& into) {
  return path_walk(path, into, 0);
}

bool expression_footprint(const sparql::Expression& e, std::unordered_set<std::string>& into) {
  return expression_walk(e, into, 0);
}

// Starts the depth count at 0. On false the set keeps whatever was added before the walk stopped,
// so use its contents only on true.
bool pattern_footprint(const sparql::GraphPattern& pattern, std::unordered_set<std::string>& into) {
  return pattern_walk(pattern, into, 0);
}

}  // namespace vezuzo::opt
