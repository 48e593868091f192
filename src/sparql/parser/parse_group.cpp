// Group graph patterns and their translation to the algebra: triples runs
// become BGPs and path patterns joined in order, OPTIONAL/MINUS/BIND/LATERAL
// extend the pattern built so far, and the group's filters wrap the result.
#include <string>
#include <unordered_set>

#include "sparql/algebra/scope.h"
#include "sparql/parser/parser_state.h"

namespace vezuzo::sparql::detail {

namespace {

// Joins x onto g; the empty BGP is the identity of join.
void join_into(GraphPattern& g, GraphPattern x) {
  // Dropping an empty operand keeps needless Join nodes out: a group that holds a single UNION
  // yields the union itself.
  if (x.is_empty_bgp()) return;
  if (g.is_empty_bgp()) {
    g = std::move(x);
    return;
  }
  g = GraphPattern::join(std::move(g), std::move(x));
}

// The variables in scope of the pattern built so far, kept as elements join.
class GroupScope {
 public:
  // Names are kept in a set, so adding a variable again has no effect.
  void add(const Variable& v) { names_.insert(v.name); }
  void add(const TermPattern& t) {
    // Constant terms bring nothing into scope.
    if (t.is_variable()) add(t.variable());
  }
  void add(const GraphPattern& p) {
    for (const auto& v : in_scope_variables(p)) add(v);
  }
  // Must run before flush_run, which moves the triples and paths out of the run. A path adds its
  // two ends only.
  void add_run(const std::vector<TriplesItem>& run) {
    for (const auto& item : run) {
      if (item.triple) {
        add(item.triple->subject);
        add(item.triple->predicate);
        add(item.triple->object);
      } else {
        add(item.path->subject);
        add(item.path->object);
      }
    }
  }
  bool contains(const Variable& v) const { return names_.count(v.name) != 0; }

 private:
  std::unordered_set<std::string> names_;
};

// Neighbouring triples share one BGP and a path closes it, with the written order kept: t1, t2,
// path, t3 becomes Join(Join(BGP(t1, t2), path), BGP(t3)).
void flush_run(GraphPattern& g, std::vector<TriplesItem>& run) {
  std::vector<TriplePattern> bgp;
  for (auto& item : run) {
    if (item.triple) {
      bgp.push_back(std::move(*item.triple));
      continue;
    }
    if (!bgp.empty()) join_into(g, GraphPattern::bgp(std::move(bgp)));
    // The vector was moved from, and clear() puts it back into a known empty state before it is
    // filled again.
    bgp.clear();
    join_into(g, GraphPattern(std::move(*item.path)));
  }
  if (!bgp.empty()) join_into(g, GraphPattern::bgp(std::move(bgp)));
  run.clear();
}

}  // namespace

base::Result<GraphPattern> Parser::where_clause() {
  // The keyword is optional, so the result of accept_word is ignored.
  accept_word("WHERE");
  if (!is_punct("{")) return unexpected("'{'");
  return group_graph_pattern();
}

base::Result<GraphPattern> Parser::group_graph_pattern(std::optional<Expression>* own_filters) {
  VZ_TRY(expect_punct("{"));
  VZ_TRY(enter());
  GraphPattern result;
  if (accept_word("SELECT")) {
    // Reading the subquery may change aggregates_, so the enclosing level gets its own scope back
    // afterwards. own_filters stays untouched on this branch.
    AggregateScope* outer = aggregates_;
    VZ_ASSIGN_OR_RETURN(result, select_body(nullptr));
    aggregates_ = outer;
  } else {
    VZ_ASSIGN_OR_RETURN(result, group_body(own_filters));
  }
  VZ_TRY(expect_punct("}"));
  leave();
  return result;
}

// Reads up to the closing "}" but leaves it to group_graph_pattern. If own_filters is given, the
// group's own filters are handed out through it instead of being wrapped around the result.
base::Result<GraphPattern> Parser::group_body(std::optional<Expression>* own_filters) {
  AggregateScope* outer_aggregates = aggregates_;
  // No aggregate may stand in a FILTER or BIND of the group, whatever the enclosing level allows.
  aggregates_ = nullptr;
  GraphPattern g;
  std::optional<Expression> filters;
  std::vector<TriplesItem> run;
  // FILTER leaves the run open, so triples on both sides of it share a blank node scope and can
  // fall into one BGP. The other elements end the run, and the next triples start a new scope.
  bool run_open = false;
  // Two triples blocks in a row need a "." between them; any other element in between lifts that
  // need.
  bool dot_needed = false;
  GroupScope scope;
  while (!is_punct("}")) {
    if (at_triples_start()) {
      if (dot_needed) return unexpected("'.'");
      if (!run_open) {
        new_blank_scope();
        run_open = true;
      }
      VZ_ASSIGN_OR_RETURN(bool ended_with_dot, triples_block(run, true));
      dot_needed = !ended_with_dot;
      continue;
    }
    dot_needed = false;
    if (accept_word("FILTER")) {
      VZ_ASSIGN_OR_RETURN(Expression e, constraint());
      // Filters are only collected here and applied at the end, so their position in the group
      // does not matter. Two of them become And(first, second).
      filters = filters ? Expression::binary(ExprKind::And, std::move(*filters), std::move(e))
                        : std::move(e);
      accept_punct(".");
      continue;
    }
    // The pending triples come before the element about to be read, so they enter the scope and g
    // first. OPTIONAL, MINUS and BIND act on everything to their left.
    scope.add_run(run);
    flush_run(g, run);
    run_open = false;
    if (accept_word("OPTIONAL")) {
      // Only the FILTERs directly in this group become the condition; one in
      // a nested group stays a Filter there.
      std::optional<Expression> condition;
      // Passing the address asks for the filters separately. As the condition of the left join
      // they can also read variables of g, which a Filter inside a could not.
      VZ_ASSIGN_OR_RETURN(GraphPattern a, group_graph_pattern(&condition));
      scope.add(a);
      if (condition) {
        g = GraphPattern::left_join(std::move(g), std::move(a), std::move(*condition));
      } else {
        g = GraphPattern::left_join(std::move(g), std::move(a));
      }
    } else if (accept_word("MINUS")) {
      // The right side of MINUS only removes solutions and binds nothing, so its variables are not
      // added to the scope.
      VZ_ASSIGN_OR_RETURN(GraphPattern a, group_graph_pattern());
      g = GraphPattern::minus(std::move(g), std::move(a));
    } else if (accept_word("LATERAL")) {
      VZ_ASSIGN_OR_RETURN(GraphPattern a, group_graph_pattern());
      scope.add(a);
      g = GraphPattern::lateral(std::move(g), std::move(a));
    } else if (accept_word("GRAPH")) {
      VZ_ASSIGN_OR_RETURN(TermPattern name, var_or_iri());
      VZ_ASSIGN_OR_RETURN(GraphPattern a, group_graph_pattern());
      scope.add(name);
      scope.add(a);
      join_into(g, GraphPattern::graph(std::move(name), std::move(a)));
    } else if (accept_word("SERVICE")) {
      bool silent = accept_word("SILENT");
      VZ_ASSIGN_OR_RETURN(TermPattern name, var_or_iri());
      VZ_ASSIGN_OR_RETURN(GraphPattern a, group_graph_pattern());
      scope.add(a);
      join_into(g, GraphPattern::service(std::move(name), std::move(a), silent));
    } else if (accept_word("BIND")) {
      VZ_TRY(expect_punct("("));
      VZ_TRY(enter());
      VZ_ASSIGN_OR_RETURN(Expression e, expression());
      VZ_TRY(expect_word("AS"));
      const Token& at = peek();
      VZ_ASSIGN_OR_RETURN(Variable v, var());
      VZ_TRY(expect_punct(")"));
      leave();
      // The scope holds what stands before the BIND, pending triples included, so ?s :p ?x BIND(1
      // AS ?x) fails. Using the variable first in a later element is allowed.
      if (scope.contains(v)) return error_at(at, "BIND variable ?" + v.name + " is already in scope");
      scope.add(v);
      g = GraphPattern::extend(std::move(g), std::move(v), std::move(e));
    } else if (accept_word("VALUES")) {
      VZ_ASSIGN_OR_RETURN(Values v, data_block());
      for (const auto& x : v.variables) scope.add(x);
      join_into(g, GraphPattern(std::move(v)));
    } else if (is_punct("{")) {
      VZ_ASSIGN_OR_RETURN(GraphPattern a, group_graph_pattern());
      while (accept_word("UNION")) {
        VZ_ASSIGN_OR_RETURN(GraphPattern b, group_graph_pattern());
        // Branches nest to the left: A UNION B UNION C is Union(Union(A, B), C). Without UNION the
        // group is simply joined.
        a = GraphPattern::union_of(std::move(a), std::move(b));
      }
      scope.add(a);
      join_into(g, std::move(a));
    } else {
      return unexpected("a triple pattern or a group element");
    }
    // One "." may follow an element and has no meaning of its own.
    accept_punct(".");
  }
  // Triples at the end of the group have no later element to flush them, and the filters must wrap
  // them too.
  flush_run(g, run);
  if (filters && own_filters) *own_filters = std::move(filters);
  else if (filters) g = GraphPattern::filter(std::move(*filters), std::move(g));
  aggregates_ = outer_aggregates;
  return g;
}

}  // namespace vezuzo::sparql::detail
