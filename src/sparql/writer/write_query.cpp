// Query forms and SELECT levels: the solution modifiers are read back off the
// top of the pattern (Slice, Distinct/Reduced, Project, OrderBy, select
// expressions, VALUES, HAVING, Group) in the order the parser stacks them.
#include <algorithm>

#include "sparql/algebra/scope.h"
#include "sparql/writer/query_writer.h"
#include "sparql/writer/text_writer.h"

namespace vezuzo::sparql {

namespace detail {

namespace {

// The parts of one SELECT level, as decode finds them. The pointers borrow from the query tree,
// which must outlive the Level, and a null pointer means the clause is absent. Only where is set
// on every path through decode.
struct Level {
  const Slice* slice = nullptr;
  bool distinct = false;
  bool reduced = false;
  const Project* project = nullptr;
  const OrderBy* order = nullptr;
  std::vector<const Extend*> select_expressions;  // bottom first
  const Values* values = nullptr;
  const Expression* having = nullptr;
  const Group* group = nullptr;
  std::vector<const Extend*> group_keys;  // bottom first
  const GraphPattern* where = nullptr;
};

// Returns -1 for a variable that is not in the list; ordered_in relies on that value being below
// every real index.
std::ptrdiff_t position(const std::vector<Variable>& vs, const Variable& v) {
  auto it = std::find(vs.begin(), vs.end(), v);
  return it == vs.end() ? -1 : it - vs.begin();
}

// Whether the variables of the extends (bottom first) appear in vars in order.
bool ordered_in(const std::vector<const Extend*>& bottom_first, const std::vector<Variable>& vars) {
  // Starting at -1 makes a missing variable fail the same test as a wrong order or a repeat.
  // Against (a, b, c), the extends a, c give 0, 2 and pass; c, a give 2, 0 and fail.
  std::ptrdiff_t last = -1;
  for (const Extend* x : bottom_first) {
    std::ptrdiff_t at = position(vars, x->variable);
    if (at <= last) return false;
    last = at;
  }
  return true;
}

// Peels the modifiers from the outside in, each optional, and leaves the rest in where. With
// select false, Distinct, Reduced, Project and Extend are not peeled, because ASK, CONSTRUCT and
// DESCRIBE have no clause for them; they then stay part of the WHERE pattern.
Level decode(const GraphPattern& p, bool select) {
  Level l;
  const GraphPattern* node = &p;
  if (const auto* s = node->get_if<Slice>()) {
    l.slice = s;
    node = s->inner.get();
  }
  if (select) {
    if (const auto* d = node->get_if<Distinct>()) {
      l.distinct = true;
      node = d->inner.get();
    } else if (const auto* r = node->get_if<Reduced>()) {
      l.reduced = true;
      node = r->inner.get();
    }
    if (const auto* pr = node->get_if<Project>()) {
      l.project = pr;
      node = pr->inner.get();
    }
  }
  if (const auto* o = node->get_if<OrderBy>()) {
    l.order = o;
    node = o->inner.get();
  }
  std::vector<const Extend*> chain;
  const GraphPattern* below = node;
  if (select) {
    while (const auto* x = below->get_if<Extend>()) {
      chain.push_back(x);
      below = x->inner.get();
    }
  }
  // The walk went from the top down, but select expressions are evaluated from the bottom up and
  // compared with the projection in that order.
  std::reverse(chain.begin(), chain.end());

  const GraphPattern* m = below;
  const Values* values = nullptr;
  const Expression* having = nullptr;
  if (const auto* j = m->get_if<Join>()) {
    const GraphPattern& left = *j->left;
    // A join with VALUES is taken as the trailing clause here only above a Group, or above a
    // HAVING filter on one. Every other join belongs to WHERE, so m is left where it was.
    bool grouped = left.is<Group>() || (left.is<Filter>() && left.get<Filter>().inner->is<Group>());
    if (grouped && j->right->is<Values>()) {
      values = &j->right->get<Values>();
      m = &left;
    }
  }
  // A Filter directly above a Group can only be HAVING, since a WHERE filter would sit below the
  // grouping.
  if (const auto* f = m->get_if<Filter>(); f && f->inner->is<Group>()) {
    having = &f->expression;
    m = f->inner.get();
  }
  if (const auto* g = m->get_if<Group>()) {
    l.group = g;
    l.values = values;
    l.having = having;
    l.select_expressions = std::move(chain);
    const GraphPattern* inner = g->inner.get();
    std::vector<const Extend*> keys;
    const GraphPattern* after_keys = inner;
    while (const auto* x = after_keys->get_if<Extend>()) {
      // The first Extend whose variable is not grouped on is an ordinary BIND, so it and
      // everything beneath it stay in WHERE.
      if (position(g->variables, x->variable) < 0) break;
      keys.push_back(x);
      after_keys = x->inner.get();
    }
    std::reverse(keys.begin(), keys.end());
    // Keys are written inside GROUP BY only if their binding order matches the order of the group
    // variables. Otherwise they all remain BINDs in WHERE and GROUP BY just names the variables.
    // For GROUP BY (?a + 1 AS ?x) (?b AS ?y), x must be bound below y.
    if (ordered_in(keys, g->variables)) {
      l.group_keys = std::move(keys);
      l.where = after_keys;
    } else {
      l.where = inner;
    }
    return l;
  }
  // Without grouping, select expressions are the BINDs on top, when they are
  // projected in the order they are bound.
  bool usable = l.project && ordered_in(chain, l.project->variables);
  // This is all or nothing: a single bound variable that is not projected, or has an internal
  // name, keeps the whole chain in WHERE as BINDs.
  for (const Extend* x : chain)
    if (position(l.project ? l.project->variables : std::vector<Variable>{}, x->variable) < 0 ||
        x->variable.is_internal())
      usable = false;
  if (usable) {
    l.select_expressions = std::move(chain);
    l.where = below;
  } else {
    // node still sits above the Extends, so they are written as part of WHERE; below would lose
    // them.
    l.where = node;
  }
  // VALUES after an empty WHERE stays a join only when written after it.
  if (const auto* j = l.where->get_if<Join>(); j && j->left->is_empty_bgp() && j->right->is<Values>()) {
    l.values = &j->right->get<Values>();
    l.where = j->left.get();
  }
  return l;
}

// Writes the clauses in the order the SPARQL grammar demands, whatever their order in the tree.
// The writer's aggregates map must already hold this level's aggregates, because HAVING and ORDER
// BY print their calls in place of the result variables. A Group without variables writes no GROUP
// BY, as its aggregates alone imply the grouping.
void write_modifiers(TextWriter& w, const Level& l) {
  if (l.group && !l.group->variables.empty()) {
    w.newline();
    w.out += "GROUP BY";
    for (const auto& v : l.group->variables) {
      w.out += ' ';
      const Extend* key = nullptr;
      for (const Extend* x : l.group_keys)
        if (x->variable == v) key = x;
      if (!key) {
        w.variable(v);
        continue;
      }
      w.out += '(';
      w.expression(key->expression);
      // An internal name means that the key has no name a query could use, so it is written as
      // "(expr)" without AS.
      if (!v.is_internal()) {
        w.out += " AS ";
        w.variable(v);
      }
      w.out += ')';
    }
  }
  if (l.having) {
    w.newline();
    w.out += "HAVING ";
    w.bracketed_expression(*l.having);
  }
  if (l.order) {
    w.newline();
    w.out += "ORDER BY";
    for (const auto& c : l.order->conditions) {
      w.out += c.descending ? " DESC" : " ASC";
      w.bracketed_expression(c.expression);
    }
  }
  if (l.slice) {
    if (l.slice->length) {
      w.newline();
      w.out += "LIMIT " + std::to_string(*l.slice->length);
    }
    // A Slice with start 0 and no length still writes OFFSET 0, otherwise the node would vanish
    // from the text. Start 0 with length 10 needs only LIMIT 10.
    if (l.slice->start != 0 || !l.slice->length) {
      w.newline();
      w.out += "OFFSET " + std::to_string(l.slice->start);
    }
  }
  if (l.values) {
    w.newline();
    w.values(*l.values);
  }
}

void write_dataset(TextWriter& w, const Query* top) {
  // Sub-selects pass null here, because FROM clauses are allowed only on the outermost query.
  if (!top || !top->dataset) return;
  for (const auto& g : top->dataset->default_graphs) {
    w.newline();
    w.out += "FROM ";
    w.term(g);
  }
  for (const auto& g : top->dataset->named_graphs) {
    w.newline();
    w.out += "FROM NAMED ";
    w.term(g);
  }
}

}  // namespace

namespace {

// Writes one SELECT level with the given projection (empty: "*").
void write_level(TextWriter& w, const Level& l, const std::vector<Variable>& projected,
                 const Query* top) {
  // Aggregates belong to one level, so the enclosing level's map is set aside and put back at the
  // end. The clear is needed because a moved-from map has no guaranteed contents.
  auto saved = std::move(w.aggregates);
  w.aggregates.clear();
  if (l.group)
    for (const auto& a : l.group->aggregates) w.aggregates[a.variable.name] = &a.aggregate;

  w.out += "SELECT ";
  if (l.distinct) w.out += "DISTINCT ";
  if (l.reduced) w.out += "REDUCED ";
  if (projected.empty()) w.out += '*';
  for (std::size_t i = 0; i < projected.size(); ++i) {
    if (i) w.out += ' ';
    const Extend* x = nullptr;
    for (const Extend* e : l.select_expressions)
      if (e->variable == projected[i]) x = e;
    if (!x) {
      w.variable(projected[i]);
      continue;
    }
    w.out += '(';
    // The map is filled at this point, so a select expression that is just an aggregate's result
    // variable prints the call, as in (COUNT(*) AS ?n).
    w.expression(x->expression);
    w.out += " AS ";
    w.variable(x->variable);
    w.out += ')';
  }
  write_dataset(w, top);
  w.newline();
  w.out += "WHERE ";
  // WHERE is written with an empty map, since aggregates cannot occur there and a variable must be
  // printed as itself. The map returns for HAVING and ORDER BY in write_modifiers.
  auto level_aggregates = std::move(w.aggregates);
  w.aggregates.clear();
  w.group(*l.where);
  w.aggregates = std::move(level_aggregates);
  write_modifiers(w, l);
  w.aggregates = std::move(saved);
}

// The projected variables a grouped level can name itself: its keys and its
// select expressions. Empty when every projected variable is one of them.
std::vector<Variable> grouped_projection(const Level& l, bool& all_grouped) {
  // The result keeps the projection's order. all_grouped turns false at the first variable with no
  // source at this level, which tells select_level to consider splitting the level in two.
  std::vector<Variable> kept;
  all_grouped = true;
  for (const auto& v : l.project->variables) {
    bool named = position(l.group->variables, v) >= 0;
    for (const Extend* x : l.select_expressions) named = named || x->variable == v;
    if (named) {
      kept.push_back(v);
    } else {
      all_grouped = false;
    }
  }
  // With nothing left to project, the group's own writable variables stand in, because an empty
  // list would be written as "*".
  if (kept.empty())
    for (const auto& v : l.group->variables)
      if (!v.is_internal()) kept.push_back(v);
  return kept;
}

}  // namespace

void TextWriter::select_level(const GraphPattern& p, const Query* top) {
  Level l = decode(p, true);
  if (l.group && l.project) {
    // Built in code: a variable projected above a grouping that does not
    // name it (unbound in every row). The grouped level becomes a sub-select
    // under a level that only projects, keeps DISTINCT and LIMIT/OFFSET.
    bool all_grouped = true;
    std::vector<Variable> kept = grouped_projection(l, all_grouped);
    if (!all_grouped && !kept.empty()) {
      // Projecting ?k ?z over GROUP BY ?k becomes SELECT ?k ?z around { SELECT ?k ... GROUP BY ?k
      // }, where ?z stays unbound. ORDER BY, HAVING and VALUES remain in the inner level because
      // they may use its aggregates.
      Level outer;
      outer.slice = l.slice;
      outer.distinct = l.distinct;
      outer.reduced = l.reduced;
      Level inner = l;
      inner.slice = nullptr;
      inner.distinct = inner.reduced = false;
      out += "SELECT ";
      if (outer.distinct) out += "DISTINCT ";
      if (outer.reduced) out += "REDUCED ";
      for (std::size_t i = 0; i < l.project->variables.size(); ++i) {
        if (i) out += ' ';
        variable(l.project->variables[i]);
      }
      write_dataset(*this, top);
      newline();
      out += "WHERE ";
      LastItem saved = last;
      open_block();
      newline();
      // The dataset clauses are already on the outer level, so the inner one gets no query to take
      // them from.
      write_level(*this, inner, kept, nullptr);
      close_block();
      last = saved;
      write_modifiers(*this, outer);
      return;
    }
  }
  // A pattern without a Project gets its in-scope variables listed by name; write_level falls back
  // to "*" when there are none.
  std::vector<Variable> projected =
      l.project ? l.project->variables : in_scope_variables(*l.where);
  write_level(*this, l, projected, top);
}

// Works like write_level without a projection. The map is cleared rather than saved, since this
// runs once per query and never inside another level.
void TextWriter::other_form(const Query& q) {
  Level l = decode(q.pattern, false);
  aggregates.clear();
  if (l.group)
    for (const auto& a : l.group->aggregates) aggregates[a.variable.name] = &a.aggregate;
  write_dataset(*this, &q);
  newline();
  out += "WHERE ";
  auto level_aggregates = std::move(aggregates);
  aggregates.clear();
  group(*l.where);
  aggregates = std::move(level_aggregates);
  write_modifiers(*this, l);
  aggregates.clear();
}

}  // namespace detail

std::string write_query(const Query& q) {
  detail::TextWriter w;
  if (q.base_iri) {
    w.out += "BASE ";
    w.term(rdf::Term::iri(*q.base_iri));
    w.out += '\n';
  }
  switch (q.form) {
    case QueryForm::Select: w.select_level(q.pattern, &q); break;
    case QueryForm::Construct:
      w.out += "CONSTRUCT ";
      w.open_block();
      for (const auto& t : q.construct_template) {
        w.newline();
        w.triple(t);
      }
      w.close_block();
      w.other_form(q);
      break;
    case QueryForm::Ask:
      w.out += "ASK";
      w.other_form(q);
      break;
    case QueryForm::Describe:
      w.out += "DESCRIBE";
      if (q.describe_targets.empty()) w.out += " *";
      for (const auto& t : q.describe_targets) {
        w.out += ' ';
        w.term_pattern(t);
      }
      w.other_form(q);
      break;
  }
  w.out += '\n';
  // out is a member, not a local variable, so it would be copied without the explicit move.
  return std::move(w.out);
}

std::string write_pattern(const GraphPattern& pattern) {
  detail::TextWriter w;
  // The new writer has no aggregates registered, so a variable holding an aggregate's result
  // prints as a plain variable unless a nested SELECT defines it.
  w.group(pattern);
  return std::move(w.out);
}

std::string write_expression(const Expression& expression) {
  detail::TextWriter w;
  w.expression(expression);
  return std::move(w.out);
}

std::string write_path(const PropertyPath& path) {
  detail::TextWriter w;
  w.path(path, 0);
  return std::move(w.out);
}

}  // namespace vezuzo::sparql
