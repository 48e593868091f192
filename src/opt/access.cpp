/*
 * Works out, without running anything, what data each statement, active rule and declared function
 * may read, and which predicates a rule may write. analyze_access makes one AccessUnit per owner
 * and lets an Analyzer walk its selector, shapes, expressions and queries, merging each read into
 * the unit. Paths and query texts are analysed once and shared by index across units. Function
 * calls are first noted by name; once all units exist, close_function_calls adds the callees'
 * reads to the callers. Whatever cannot be determined is marked opaque.
 */
#include "opt/access.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "opt/access_query.h"
#include "opt/path_folds.h"

namespace vezuzo::opt {

using algebra::NodeExpr;
using algebra::NodeExprKind;
using algebra::Path;
using algebra::Selector;
using algebra::Shape;
using algebra::ShapeId;
using algebra::ShapeTag;

// Widens the set to unknown reads. Predicates already named stay in it, so merging and comparing
// still work as usual.
void AccessSet::mark_opaque() {
  scan = true;
  any_predicate = true;
  opaque = true;
}

// A plain union in which nothing is ever removed or cleared. Merging twice or in another order
// gives the same set, and the closing loop over function calls relies on that to end.
void AccessSet::merge(const AccessSet& other) {
  predicates.insert(other.predicates.begin(), other.predicates.end());
  forward |= other.forward;
  inverse |= other.inverse;
  scan |= other.scan;
  any_predicate |= other.any_predicate;
  zero_length |= other.zero_length;
  opaque |= other.opaque;
}

// Adds the path's predicates, starting in the given direction. Directions are kept for the set as
// a whole, not per predicate: a path going forward over p and backward over q gives {p, q} with
// both flags set.
void collect_path_access(const Path& path, bool inverse, AccessSet& into) {
  visit_path_steps(
      path, inverse,
      [&into](const rdf::Term& iri, bool inv) {
        into.predicates.insert(std::string(iri.value()));
        (inv ? into.inverse : into.forward) = true;
      },
      [&into] { into.zero_length = true; });
}

namespace {

class Analyzer {
 public:
  explicit Analyzer(const algebra::Schema& schema) : schema_(schema) {}

  AccessSummary summary;

  // Returns the index of an equal path already seen, or appends it. The stored reads are those of
  // a walk from the focus outwards. Entries are never removed, so indices kept in units stay
  // valid.
  std::uint64_t intern_path(const Path& path) {
    auto found = path_index_.find(path);
    if (found != path_index_.end()) return found->second;
    PathAccess access{path, {}};
    collect_path_access(path, false, access.reads);
    std::uint64_t index = summary.paths.size();
    summary.paths.push_back(std::move(access));
    path_index_.emplace(path, index);
    return index;
  }

  void analyze_path(const Path& path, AccessUnit& unit) {
    std::uint64_t index = intern_path(path);
    unit.data.merge(summary.paths[index].reads);
    unit.path_indices.push_back(index);
  }

  // Queries are shared by exact text. The index is returned so that a rule can look at the parsed
  // form afterwards.
  std::uint64_t analyze_query(const std::string& text, AccessUnit& unit) {
    std::uint64_t index;
    auto found = query_index_.find(text);
    if (found != query_index_.end()) {
      index = found->second;
    } else {
      index = summary.queries.size();
      summary.queries.push_back(analyze_query_text(text));
      query_index_.emplace(text, index);
    }
    // The reference is taken after the possible append, which could have moved the elements.
    const QueryAccess& q = summary.queries[index];
    unit.data.merge(q.data);
    unit.shapes_graph.merge(q.shapes_graph);
    unit.functions.insert(q.functions.begin(), q.functions.end());
    unit.query_indices.push_back(index);
    return index;
  }

  void analyze_selector(const Selector& selector, AccessUnit& unit) {
    if (const auto* s = selector.get<Selector::HasOut>()) {
      unit.data.predicates.insert(std::string(s->iri.value()));
      unit.data.forward = true;
    } else if (const auto* s = selector.get<Selector::HasIn>()) {
      unit.data.predicates.insert(std::string(s->iri.value()));
      unit.data.inverse = true;
    } else if (const auto* s = selector.get<Selector::HasPath>()) {
      // The path is interned without merging its reads at once, as analyze_path would, because the
      // shape decides the direction. For a path p and a constant the unit gets p with the inverse
      // flag; for other shapes it gets p with the forward one.
      std::uint64_t index = intern_path(s->path);
      unit.path_indices.push_back(index);
      if (schema_.arena.at(s->shape).is<Shape::TestConst>()) {
        // Focus nodes are found walking back from the constant.
        collect_path_access(s->path, true, unit.data);
      } else {
        unit.data.merge(summary.paths[index].reads);
      }
      // A path that can match without taking a step also lets a node select itself, which no
      // predicate records.
      if (path_is_nullable(s->path)) unit.data.zero_length = true;
      std::unordered_set<ShapeId> visited;
      analyze_shape(s->shape, visited, unit);
    } else if (const auto* s = selector.get<Selector::Sparql>()) {
      analyze_query(s->target.query, unit);
    }
  }

  // Shapes and node expressions in the order a recursive walk meets them.
  using Item = std::variant<ShapeId, const NodeExpr*>;

  void analyze_shape(ShapeId root, std::unordered_set<ShapeId>& visited, AccessUnit& unit) {
    std::vector<Item> stack{root};
    run(stack, visited, unit);
  }

  void analyze_node_expr(const NodeExpr& expr, std::unordered_set<ShapeId>& visited,
                         AccessUnit& unit) {
    std::vector<Item> stack{&expr};
    run(stack, visited, unit);
  }

 private:
  // Walks with an explicit stack, so deeply nested shapes do not use up the call stack. The
  // visited set ends recursion through shapes; expressions are not checked against it. The stack
  // holds pointers into the schema, which must outlive the walk.
  void run(std::vector<Item>& stack, std::unordered_set<ShapeId>& visited, AccessUnit& unit) {
    while (!stack.empty()) {
      Item item = stack.back();
      stack.pop_back();
      if (const auto* e = std::get_if<const NodeExpr*>(&item)) {
        visit_expr(**e, stack, unit);
        continue;
      }
      ShapeId s = std::get<ShapeId>(item);
      if (!visited.insert(s).second) continue;
      visit_shape(s, stack, unit);
    }
  }

  void visit_shape(ShapeId s, std::vector<Item>& stack, AccessUnit& unit) {
    const Shape& shape = schema_.arena.at(s);
    switch (shape.tag()) {
      case ShapeTag::Annotated: stack.push_back(shape.get<Shape::Annotated>()->shape); break;
      // There is no content to walk here, so the reads count as unknown instead of none.
      case ShapeTag::Pending: unit.data.mark_opaque(); break;
      case ShapeTag::Closed:
        // The closed test looks at whatever edges leave the focus, so no predicate list can bound
        // it.
        unit.data.forward = true;
        unit.data.any_predicate = true;
        break;
      case ShapeTag::Eq: compared(shape.get<Shape::Eq>()->path, shape.get<Shape::Eq>()->iri, unit); break;
      case ShapeTag::Disj:
        compared(shape.get<Shape::Disj>()->path, shape.get<Shape::Disj>()->iri, unit);
        break;
      case ShapeTag::Lt: compared(shape.get<Shape::Lt>()->path, shape.get<Shape::Lt>()->iri, unit); break;
      case ShapeTag::Le: compared(shape.get<Shape::Le>()->path, shape.get<Shape::Le>()->iri, unit); break;
      case ShapeTag::UniqueLang: analyze_path(shape.get<Shape::UniqueLang>()->path, unit); break;
      case ShapeTag::Not: stack.push_back(shape.get<Shape::Not>()->shape); break;
      case ShapeTag::And:
      case ShapeTag::Or: {
        const auto& members = shape.is<Shape::And>() ? shape.get<Shape::And>()->members
                                                     : shape.get<Shape::Or>()->members;
        // Pushed back to front so that they pop in order: for members 4, 7, 9 the stack receives
        // 9, 7, 4 and 4 is visited first.
        for (std::size_t i = members.size(); i-- > 0;) stack.push_back(members[i]);
        break;
      }
      case ShapeTag::Count:
        analyze_path(shape.get<Shape::Count>()->path, unit);
        stack.push_back(shape.get<Shape::Count>()->qualifier);
        break;
      case ShapeTag::Sparql: {
        const auto& c = shape.get<Shape::Sparql>()->constraint;
        if (c.path) analyze_path(*c.path, unit);
        analyze_query(c.query, unit);
        break;
      }
      case ShapeTag::Expression: stack.push_back(&shape.get<Shape::Expression>()->expr); break;
      default: break;  // Top and the tests read nothing
    }
  }

  // Serves the comparisons between a path's values and those of a predicate: both sides are read,
  // the predicate forward from the focus.
  void compared(const Path& path, const rdf::Term& iri, AccessUnit& unit) {
    analyze_path(path, unit);
    unit.data.predicates.insert(std::string(iri.value()));
    unit.data.forward = true;
  }

  void visit_expr(const NodeExpr& e, std::vector<Item>& stack, AccessUnit& unit) {
    switch (e.kind()) {
      case NodeExprKind::Path: analyze_path(e.path(), unit); break;
      case NodeExprKind::Filter:
        // The shape goes on the stack first, so the input is walked before it.
        stack.push_back(e.shape());
        stack.push_back(&e.input());
        break;
      case NodeExprKind::Intersection:
      case NodeExprKind::Union:
        for (std::size_t i = e.members().size(); i-- > 0;) stack.push_back(&e.members()[i]);
        break;
      case NodeExprKind::Function:
        // Just the name is noted here; the function's own reads arrive in close_function_calls.
        unit.functions.insert(std::string(e.function_iri().value()));
        for (std::size_t i = e.args().size(); i-- > 0;) stack.push_back(&e.args()[i]);
        break;
      default: break;
    }
  }

  const algebra::Schema& schema_;
  std::unordered_map<Path, std::uint64_t, algebra::PathHash> path_index_;
  std::unordered_map<std::string, std::uint64_t> query_index_;
};

void close_function_calls(std::vector<AccessUnit>& units) {
  // One IRI may be declared by several units, and a call then takes the reads of them all.
  std::unordered_map<std::string, std::vector<std::size_t>> declared;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i].owner.kind == AccessOwner::Kind::Function) declared[units[i].owner.iri].push_back(i);
  }
  // Each pass carries reads one call further; sets only grow, so it ends.
  bool changed = true;
  while (changed) {
    changed = false;
    // Callees are read from a snapshot, so the outcome of a pass does not depend on unit order. If
    // a statement calls f and f calls g, the first pass brings g's reads to f, the second brings
    // them to the statement, and the third finds no change and ends the loop.
    std::vector<std::pair<AccessSet, AccessSet>> before;
    before.reserve(units.size());
    for (const AccessUnit& u : units) before.push_back({u.data, u.shapes_graph});
    for (std::size_t i = 0; i < units.size(); ++i) {
      AccessUnit& u = units[i];
      for (const std::string& iri : u.functions) {
        auto found = declared.find(iri);
        // Nothing is known about an undeclared function, so its caller becomes opaque for both
        // graphs.
        if (found == declared.end()) {
          u.data.mark_opaque();
          u.shapes_graph.mark_opaque();
          continue;
        }
        for (std::size_t callee : found->second) {
          u.data.merge(before[callee].first);
          u.shapes_graph.merge(before[callee].second);
        }
      }
      if (u.data != before[i].first || u.shapes_graph != before[i].second) changed = true;
    }
  }
}

}  // namespace

// Units come out as statements, active rules, functions and one final opaque unit.
AccessSummary analyze_access(const algebra::Schema& schema,
                             const std::vector<SparqlFunctionSource>& functions) {
  Analyzer analyzer(schema);
  std::vector<AccessUnit>& units = analyzer.summary.units;
  for (std::size_t i = 0; i < schema.statements.size(); ++i) {
    AccessUnit unit;
    unit.owner = {AccessOwner::Kind::Statement, i, {}};
    analyzer.analyze_selector(schema.statements[i].selector, unit);
    // A fresh set per unit, since a shape already seen by an earlier statement must still add its
    // reads to this one.
    std::unordered_set<ShapeId> visited;
    analyzer.analyze_shape(schema.statements[i].shape, visited, unit);
    units.push_back(std::move(unit));
  }
  for (std::size_t i = 0; i < schema.rules.size(); ++i) {
    const algebra::Rule& rule = schema.rules[i];
    // Skipped rules leave no unit, so a rule's position among the units can differ from its owner
    // index: with rule 1 of 0 to 2 deactivated, the owner indices are 0 and 2.
    if (rule.deactivated) continue;
    AccessUnit unit;
    unit.owner = {AccessOwner::Kind::Rule, i, {}};
    analyzer.analyze_selector(rule.selector, unit);
    std::unordered_set<ShapeId> visited;
    for (ShapeId c : rule.conditions) analyzer.analyze_shape(c, visited, unit);
    if (const auto* head = rule.head.get<algebra::RuleHead::Sparql>()) {
      std::uint64_t q = analyzer.analyze_query(head->construct.query, unit);
      const auto& parsed = analyzer.summary.queries[q].parsed;
      // Without a parsed CONSTRUCT template the written predicates cannot be listed, so the rule
      // counts as writing anything.
      if (!parsed || parsed->form != sparql::QueryForm::Construct) {
        unit.writes_any = true;
      } else {
        for (const sparql::TriplePattern& t : parsed->construct_template) {
          // A variable predicate may be bound to any term, while a fixed one adds exactly its own
          // IRI.
          if (t.predicate.is_variable()) {
            unit.writes_any = true;
          } else {
            unit.writes.insert(std::string(t.predicate.term().value()));
          }
        }
      }
    } else if (const auto* head = rule.head.get<algebra::RuleHead::Triple>()) {
      // A computed predicate is known only at run time, so just a constant IRI gives a precise
      // write.
      if (head->predicate.is(NodeExprKind::Constant) && head->predicate.term().is_iri()) {
        unit.writes.insert(std::string(head->predicate.term().value()));
      } else {
        unit.writes_any = true;
      }
      // The head's expressions read data too; they share the visited set with the conditions
      // because all of them feed the same unit.
      analyzer.analyze_node_expr(head->subject, visited, unit);
      analyzer.analyze_node_expr(head->predicate, visited, unit);
      analyzer.analyze_node_expr(head->object, visited, unit);
    }
    units.push_back(std::move(unit));
  }
  for (const SparqlFunctionSource& f : functions) {
    AccessUnit unit;
    unit.owner = {AccessOwner::Kind::Function, 0, f.iri};
    analyzer.analyze_query(f.query, unit);
    units.push_back(std::move(unit));
  }
  // It lists no functions, so the closing step below leaves it as it is.
  AccessUnit other;
  other.data.mark_opaque();
  other.shapes_graph.mark_opaque();
  units.push_back(std::move(other));
  // Must come after the last function unit is added, because callees are looked up among the
  // units.
  close_function_calls(units);
  // The summary is a member of a local object, so it would be copied without the explicit move.
  return std::move(analyzer.summary);
}

}  // namespace vezuzo::opt
