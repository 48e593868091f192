/*
 * Validates a dataset against an execution plan and collects violations with their reasons. For
 * each statement the mask or entry names let through, execute_validation selects the focus nodes,
 * prefetches SPARQL constraints, evaluates each focus, and asks for an explanation of those that
 * fail. One EvaluationContext serves the whole run, so memoised answers and noted errors carry
 * over from one statement to the next. Selection can also return dataset ids beside the terms,
 * which allows a first evaluation pass in id order. Sorting and the verdict come last, and a
 * target that could not run overrides the verdict.
 */
#include "engine/shape_eval/validation_run.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <utility>

#include "base/interrupt.h"
#include "base/text.h"
#include "engine/dataset/dataset_views.h"
#include "engine/dataset/orderings.h"
#include "engine/dataset/term_text_sort.h"
#include "engine/dataset/profile.h"
#include "engine/checks/path_walker.h"
#include "engine/shacl_sparql/prefetch.h"
#include "engine/shacl_sparql/sparql_targets.h"
#include "parse/lower/reading.h"

namespace vezuzo::shape_eval {

namespace {

// Keeps each error text once, in the order first seen, so a failure that repeats does not fill the
// list.
void note(std::vector<std::string>& errors, std::string text) {
  if (std::find(errors.begin(), errors.end(), text) == errors.end()) errors.push_back(std::move(text));
}

// Every value the query binds to this, first occurrence kept, whether or not
// it occurs in the data; a failed query selects nothing and is noted.
std::vector<rdf::Term> sparql_target_nodes(EvaluationContext& ctx, const std::string& query) {
  if (!ctx.sparql) {
    note(ctx.errors, "SPARQL target without a SPARQL context");
    return {};
  }
  auto terms = shacl_sparql::eval_sparql_target(*ctx.sparql, query);
  if (!terms.ok()) {
    note(ctx.errors, "SPARQL target failed: " + terms.error().message);
    return {};
  }
  std::vector<rdf::Term> out;
  TermSet seen;
  for (rdf::Term& t : terms.value()) {
    if (seen.insert(t).second) out.push_back(std::move(t));
  }
  return out;
}

// Whether the IRI's N-Triples text is the IRI itself in brackets.
bool needs_no_escapes(std::string_view iri) {
  return std::none_of(iri.begin(), iri.end(), rdf::iri_char_needs_escape);
}

// A blank node or an IRI whose text is the IRI itself in brackets: such
// nodes order by node_text_less as their texts would.
bool plain_node(const rdf::Term& t) {
  return t.is_blank() || (t.is_iri() && needs_no_escapes(t.value()));
}

// Text order as term_text_less gives it, with each term's text built once;
// IRIs without escapes and blank nodes (the usual focus nodes) compare
// without their texts.
void sort_by_text(std::vector<rdf::Term>& terms) {
  // One escaped IRI or one literal in the list sends the whole list to the slower sort, since
  // node_text_less is used here for plain nodes only.
  if (std::all_of(terms.begin(), terms.end(), plain_node)) {
    std::sort(terms.begin(), terms.end(), parse::lower::node_text_less);
    return;
  }
  dataset::sort_by_term_text(terms, [](const rdf::Term& t) -> const rdf::Term& { return t; });
}

// Plain nodes (as sort_by_text admits them) in node_text_less order. Each
// carries eight bytes of its text past the prefix all share, so most
// comparisons settle on a number without reaching the terms.
void sort_plain_ids(const dataset::FrozenDataset& ds, std::vector<dataset::TermId>& ids) {
  if (ids.size() < 2) return;
  std::string_view first = ds.term_of(ids.front()).value();
  // Starts at the full length of the first value and can only shrink, so it ends as the prefix
  // common to all values, blank labels included.
  std::size_t shared = first.size();
  for (dataset::TermId id : ids) {
    std::string_view v = ds.term_of(id).value();
    std::size_t n = 0;
    while (n < shared && n < v.size() && v[n] == first[n]) ++n;
    shared = n;
  }
  struct Keyed {
    bool blank;
    std::uint64_t key;
    dataset::TermId id;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(ids.size());
  for (dataset::TermId id : ids) {
    const rdf::Term& t = ds.term_of(id);
    std::string_view v = t.value();
    // An IRI's text goes on with '>'; a blank label ends (shorter first).
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      std::size_t at = shared + i;
      // For the values x/a and x/a-b the shared prefix is x/a, and the next bytes are '>' and '-'.
      // As '-' is the smaller byte, x/a-b sorts first, just as the bracketed texts do.
      unsigned char c = at < v.size() ? static_cast<unsigned char>(v[at])
                        : at == v.size() && !t.is_blank() ? '>'
                                                           : 0;
      // The earliest byte ends up highest, so comparing two keys as numbers is the same as
      // comparing the eight bytes in order.
      key = (key << 8) | c;
    }
    keyed.push_back({t.is_blank(), key, id});
  }
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    // IRI texts begin with '<' and blank node texts with '_', which is the greater byte, so IRIs
    // come first. This also keeps the keys of the two kinds from being compared with each other.
    if (a.blank != b.blank) return !a.blank;
    if (a.key != b.key) return a.key < b.key;
    // Equal keys mean the eight bytes did not settle it, so the terms themselves are compared.
    return parse::lower::node_text_less(ds.term_of(a.id), ds.term_of(b.id));
  });
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = keyed[i].id;
}

std::vector<rdf::Term> path_to_constant(const dataset::TargetAccess& targets,
                                        EvaluationContext& ctx, const rdf::Term& constant,
                                        const algebra::Path& path,
                                        std::vector<dataset::TermId>* out_ids) {
  // Over the context's own dataset the walk and the node test run on ids;
  // the order comes from the sort alone.
  const auto* dataset_targets = dynamic_cast<const dataset::DatasetTargetAccess*>(&targets);
  const dataset::FrozenDataset* ds = ctx.dataset();
  // Ids have meaning only within one dataset, so the targets and the context must refer to the
  // very same object before ids may be mixed.
  if (dataset_targets && ds && &dataset_targets->dataset() == ds) {
    if (auto compiled = checks::IdPath::compile(*ds, path)) {
      std::vector<rdf::Term> out;
      // An unknown constant reaches only itself, which is no node of the data.
      auto start = ds->dictionary().find_term_id(constant);
      if (!start) return out;
      std::vector<dataset::TermId> reached, ids;
      compiled->walk(*ds, *start, true, reached);
      for (dataset::TermId id : reached) {
        // The walk can reach terms that do not count as nodes of the data; the slower road below
        // applies the same test through has_node.
        if (dataset_targets->has_node_id(id)) ids.push_back(id);
      }
      if (std::all_of(ids.begin(), ids.end(),
                      [&](dataset::TermId id) { return plain_node(ds->term_of(id)); })) {
        sort_plain_ids(*ds, ids);
        out.reserve(ids.size());
        for (dataset::TermId id : ids) out.push_back(ds->term_of(id));
        // Position k of the ids belongs to position k of the returned terms. This is the one
        // branch that fills them.
        if (out_ids) *out_ids = std::move(ids);
        return out;
      }
      // The text sort moves terms without their ids, so the pairing would be lost; the ids are
      // therefore not handed out here.
      for (dataset::TermId id : ids) out.push_back(ds->term_of(id));
      sort_by_text(out);
      return out;
    }
  }
  TermSet reached = checks::walk_path_inverse(ctx.graph, constant, path);
  std::vector<rdf::Term> out;
  for (const rdf::Term& t : reached) {
    if (targets.has_node(t)) out.push_back(t);
  }
  sort_by_text(out);
  return out;
}

std::vector<rdf::Term> nodes_with_conforming_value(const dataset::TargetAccess& targets,
                                                   EvaluationContext& ctx,
                                                   const algebra::Path& path, ShapeId qualifier) {
  // Tests the path from every node of the data, which costs far more than walking back from a
  // constant.
  TermSet all = targets.all_nodes();
  std::vector<rdf::Term> out;
  for (const rdf::Term& t : all) {
    if (path_has_conforming_value(ctx, t, path, qualifier)) out.push_back(t);
  }
  sort_by_text(out);
  return out;
}

// Stamps the id on the reasons and on the alternatives nested under them at any depth.
void set_statement(std::vector<Reason>& reasons, std::uint64_t id) {
  // Alternatives nest only as deep as the shapes do; an explicit stack anyway.
  std::vector<std::vector<Reason>*> stack{&reasons};
  while (!stack.empty()) {
    std::vector<Reason>* list = stack.back();
    stack.pop_back();
    for (Reason& r : *list) {
      r.statement_id = id;
      // Pointers to the nested lists stay valid because the walk changes fields only and resizes
      // no list.
      if (!r.alternative_reasons.empty()) stack.push_back(&r.alternative_reasons);
    }
  }
}

// Two reasons count as the same when value text, message and severity agree, even if other fields
// differ; the first one stays.
void drop_repeated_reasons(std::vector<Reason>& reasons) {
  base::FlatHashSet<std::string> seen;
  std::vector<Reason> kept;
  for (Reason& r : reasons) {
    std::string key = r.value.to_ntriples();
    // The zero byte marks where one part ends, so that "ab" with "c" and "a" with "bc" do not make
    // the same key.
    key.push_back('\0');
    key += r.message;
    key.push_back('\0');
    key += severity_iri(r.severity);
    if (seen.insert(std::move(key)).second) kept.push_back(std::move(r));
  }
  reasons = std::move(kept);
}

// Needs at least one reason, since it starts from front(). Among reasons of equal highest rank the
// last one supplies the severity.
algebra::Severity violation_severity(const std::vector<Reason>& reasons) {
  const algebra::Severity* best = &reasons.front().severity;
  for (const Reason& r : reasons) {
    if (dataset::severity_rank(r.severity) >= dataset::severity_rank(*best)) best = &r.severity;
  }
  return *best;
}

}  // namespace

// Looks at every shape in the arena, not just those a statement reaches, so a single Expression or
// Sparql shape turns off the id-order pass for the whole run.
bool answers_in_any_order(const algebra::ShapeArena& arena) {
  for (std::size_t id = 0; id < arena.size(); ++id) {
    const algebra::Shape& s = arena.at(static_cast<ShapeId>(id));
    if (s.is<algebra::Shape::Expression>() || s.is<algebra::Shape::Sparql>()) return false;
  }
  return true;
}

// Stops at the first value that conforms. A path without values gives false.
bool path_has_conforming_value(EvaluationContext& ctx, const rdf::Term& candidate,
                               const algebra::Path& path, ShapeId qualifier) {
  TermSet values = checks::walk_path(ctx.graph, candidate, path);
  for (const rdf::Term& v : values) {
    if (evaluate_shape_atom(ctx, v, qualifier).holds) return true;
  }
  return false;
}

std::vector<rdf::Term> select_focus_nodes(const dataset::TargetAccess& targets,
                                          const algebra::Selector& selector,
                                          EvaluationContext& ctx,
                                          std::vector<dataset::TermId>* ids) {
  // Cleared first so that an empty list tells the caller no ids came with the terms; only the
  // path_to_constant road can fill it.
  if (ids) ids->clear();
  using algebra::Selector;
  if (auto* s = selector.get<Selector::HasOut>()) return targets.subjects_with(s->iri);
  if (auto* s = selector.get<Selector::HasIn>()) return targets.objects_with(s->iri);
  // The constant is a focus node whether or not it occurs in the data.
  if (auto* s = selector.get<Selector::IsConst>()) return {s->term};
  if (auto* s = selector.get<Selector::HasPath>()) {
    // When the qualifier merely tests for a constant, walking back from that constant finds the
    // nodes without evaluating a shape on each one.
    if (auto* c = ctx.arena.at(s->shape).get<algebra::Shape::TestConst>()) {
      return path_to_constant(targets, ctx, c->term, s->path, ids);
    }
    return nodes_with_conforming_value(targets, ctx, s->path, s->shape);
  }
  if (auto* s = selector.get<Selector::Sparql>()) return sparql_target_nodes(ctx, s->target.query);
  // A selector of any other kind selects nothing.
  return {};
}

// Mirrors select_focus_nodes for a plan, where the path to a constant is already a selector kind
// of its own and needs no look at the arena.
std::vector<rdf::Term> select_planned_focus_nodes(const dataset::TargetAccess& targets,
                                                  const opt::PlannedSelector& selector,
                                                  EvaluationContext& ctx,
                                                  std::vector<dataset::TermId>* ids) {
  if (ids) ids->clear();
  using opt::PlannedSelector;
  if (auto* s = selector.get<PlannedSelector::HasOut>()) return targets.subjects_with(s->iri);
  if (auto* s = selector.get<PlannedSelector::HasIn>()) return targets.objects_with(s->iri);
  if (auto* s = selector.get<PlannedSelector::IsConst>()) return {s->term};
  if (auto* s = selector.get<PlannedSelector::PathToConstant>()) {
    return path_to_constant(targets, ctx, s->term, s->path, ids);
  }
  if (auto* s = selector.get<PlannedSelector::HasPath>()) {
    return nodes_with_conforming_value(targets, ctx, s->path, s->shape);
  }
  if (auto* s = selector.get<PlannedSelector::Sparql>()) {
    return sparql_target_nodes(ctx, s->target.query);
  }
  return {};
}

std::vector<rdf::Term> statement_focus_nodes(const dataset::TargetAccess& targets,
                                             const dataset::GraphAccess& graph,
                                             const algebra::Selector& selector,
                                             const algebra::ShapeArena& arena,
                                             shacl_sparql::SparqlContext* sparql) {
  EvaluationContext ctx(graph, arena, {}, sparql);
  return select_focus_nodes(targets, selector, ctx);
}

// Gathers the Sparql shapes that apply to the focus node itself: it goes through Annotated, Not,
// And and Or, and does not enter other kinds of shape.
void collect_sparql_shapes(const algebra::ShapeArena& arena, ShapeId shape,
                           base::FlatHashSet<ShapeId>& visited, std::vector<ShapeId>& out) {
  std::vector<ShapeId> stack{shape};
  while (!stack.empty()) {
    ShapeId id = stack.back();
    stack.pop_back();
    // Ends the walk on recursive shapes and lists a shape used twice once. As the caller owns
    // visited, this also holds across calls that share it.
    if (!visited.insert(id).second) continue;
    using algebra::Shape;
    const Shape& s = arena.at(id);
    std::vector<ShapeId> children;
    if (auto* a = s.get<Shape::Annotated>()) children = {a->shape};
    if (auto* n = s.get<Shape::Not>()) children = {n->shape};
    if (auto* a = s.get<Shape::And>()) children = a->members;
    if (auto* o = s.get<Shape::Or>()) children = o->members;
    if (s.is<Shape::Sparql>()) out.push_back(id);
    // Reversed so the first child is taken first, as a recursive walk would.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

void prefetch_statement_sparql(const algebra::ShapeArena& arena, ShapeId shape,
                               const std::vector<rdf::Term>& focus_nodes,
                               shacl_sparql::SparqlContext& sparql) {
  // With a single focus there is nothing to batch, so the query is left to the evaluation.
  if (focus_nodes.size() < 2) return;
  base::FlatHashSet<ShapeId> visited;
  std::vector<ShapeId> found;
  collect_sparql_shapes(arena, shape, visited, found);
  for (ShapeId id : found) {
    // An error only means the per-focus evaluation runs the query itself.
    (void)shacl_sparql::prefetch_sparql_constraint(
        sparql, arena.at(id).get<algebra::Shape::Sparql>()->constraint, focus_nodes);
  }
}

// The entry may have white space around it and may be bracketed; the name is taken as it is. For
// the name ex:S, the entry <ex:S> has 6 characters, 4 + 2, and its middle matches.
bool entry_name_matches(std::string_view entry, std::string_view name) {
  std::string_view e = base::trim_white_space(entry);
  if (e == name) return true;
  // The size test comes first: it ensures at least two characters, so front, back and substr stay
  // within the text.
  return e.size() == name.size() + 2 && e.front() == '<' && e.back() == '>' &&
         e.substr(1, name.size()) == name;
}

bool names_match_entries(const std::vector<std::string>& entries,
                         const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    for (const std::string& e : entries) {
      if (entry_name_matches(e, n)) return true;
    }
  }
  return false;
}

bool statement_matches_entry_names(const std::vector<std::string>& entries,
                                   const algebra::Schema& schema, std::size_t statement) {
  // No entry names means no restriction, so every statement matches.
  if (entries.empty()) return true;
  return names_match_entries(entries, schema.shape_names(schema.statements.at(statement).shape));
}

bool compare_violations(const Violation& a, const Violation& b) {
  return dataset::compare_violations({a.severity, a.focus_node, a.statement_id},
                                     {b.severity, b.focus_node, b.statement_id}) < 0;
}

void sort_violations(std::vector<Violation>& violations) {
  if (violations.size() < 2) return;
  // A blank label orders as its text "_:label" does, so one text per focus
  // gives compare_terms_by_text's order.
  struct Keyed {
    int rank;
    std::string text;
    std::uint64_t statement;
    std::size_t at;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(violations.size());
  for (std::size_t i = 0; i < violations.size(); ++i) {
    const Violation& v = violations[i];
    keyed.push_back({dataset::severity_rank(v.severity), v.focus_node.to_ntriples(), v.statement_id, i});
  }
  // Higher severity rank first, then focus text, then statement number. Violations equal in all
  // three keep the order they were found in.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.rank != b.rank) return a.rank > b.rank;
    if (int c = a.text.compare(b.text)) return c < 0;
    return a.statement < b.statement;
  });
  std::vector<Violation> sorted;
  sorted.reserve(violations.size());
  // Each index occurs once in keyed, so no violation is moved twice; the keys hold their own
  // copies and do not depend on the moved values.
  for (const Keyed& k : keyed) sorted.push_back(std::move(violations[k.at]));
  violations = std::move(sorted);
}

// Judges by the top-level reasons, not by the violation's own severity. A reason exactly at the
// minimum already breaks conformance, and an empty list conforms.
bool violations_conform(const std::vector<Violation>& violations,
                        const algebra::Severity& minimum) {
  int floor = dataset::severity_rank(minimum);
  for (const Violation& v : violations) {
    for (const Reason& r : v.reasons) {
      if (dataset::severity_rank(r.severity) >= floor) return false;
    }
  }
  return true;
}

ValidationRunOutcome execute_validation(const dataset::TargetAccess& targets,
                                   const opt::ExecutionPlan& plan,
                                   shacl_sparql::SparqlContext& sparql,
                                   const report::ReportOptions& options,
                                   const std::vector<std::uint8_t>* mask,
                                   const ValidationRunLimits& limits) {
  ValidationRunOutcome outcome;
  EvaluationContext ctx(sparql.dataset(), plan.arena, plan.prefixes, &sparql, limits.evaluation);
  const bool any_order = answers_in_any_order(plan.arena);
  for (std::size_t i = 0; i < plan.statements.size(); ++i) {
    const opt::PlannedStatement& statement = plan.statements[i];
    if (mask) {
      // A mask takes the place of the entry names. Only the value 1 selects a statement, and
      // statements past the end of a short mask are skipped.
      if (i >= mask->size() || (*mask)[i] != 1) continue;
    } else if (!options.entry_shape_names.empty() &&
               !names_match_entries(options.entry_shape_names, plan.shape_names(statement.shape))) {
      continue;
    }
    std::vector<dataset::TermId> focus_ids;
    std::vector<rdf::Term> foci = select_planned_focus_nodes(targets, statement.selector, ctx, &focus_ids);
    // Has to run before the foci are evaluated, because it supplies their SPARQL constraints in
    // one batch.
    prefetch_statement_sparql(plan.arena, statement.shape, foci, sparql);
    std::string label;
    if (ctx.profile_on) {
      auto name = plan.shape_name(statement.shape);
      // A shape without a name is labelled by its id, such as @7.
      label = name ? *name : "@" + std::to_string(statement.shape);
    }
    // Left out while profiling, as the times measured below would otherwise miss work already done
    // here.
    if (any_order && !ctx.profile_on && !focus_ids.empty()) {
      // Foci come in text order; in id order the data they read lies in
      // sequence. Their answers are memoised, the reports below still go
      // in text order.
      std::vector<std::uint32_t> by_id(foci.size());
      // Sorts positions and leaves foci alone: ids {30, 10, 20} give the visiting order {1, 2, 0}.
      std::iota(by_id.begin(), by_id.end(), 0u);
      std::sort(by_id.begin(), by_id.end(),
                [&](std::uint32_t a, std::uint32_t b) { return focus_ids[a] < focus_ids[b]; });
      for (std::uint32_t at : by_id) {
        if (base::Status go_on = base::check_interrupt(); !go_on.ok()) {
          outcome.errors.push_back(go_on.error().message);
          outcome.conforms = false;
          return outcome;
        }
        // Term and id must be taken from the same position, as the context is told they belong
        // together.
        ctx.assume_key(foci[at], focus_ids[at]);
        // The result is dropped on purpose; the loop below asks again and finds the answer
        // memoised.
        evaluate_shape_atom(ctx, foci[at], statement.shape);
      }
    }
    for (std::size_t at = 0; at < foci.size(); ++at) {
      const rdf::Term& focus = foci[at];
      if (!focus_ids.empty()) ctx.assume_key(focus, focus_ids[at]);
      if (base::Status go_on = base::check_interrupt(); !go_on.ok()) {
        // Stopped part-way: what was checked is no verdict.
        outcome.errors.push_back(go_on.error().message);
        outcome.conforms = false;
        return outcome;
      }
      auto started = std::chrono::steady_clock::now();
      // Most foci conform: settle them without setting up a walk.
      if (!ctx.profile_on && evaluate_shape_atom(ctx, focus, statement.shape).holds) continue;
      // A fresh state for each focus, so nothing from one explanation carries over into the next.
      ExplainState walk;
      walk.limits = limits.explain;
      // Switched on for the explanation alone and off again right after, so the plain evaluations
      // run without it.
      ctx.memo_every_pair = true;
      std::vector<Reason> reasons = explain_shape_failure(ctx, focus, statement.shape, std::nullopt,
                                                          algebra::Severity::violation(), walk);
      ctx.memo_every_pair = false;
      drop_repeated_reasons(reasons);
      if (ctx.profile_on) {
        dataset::record_scope_time(label, dataset::micros_since(started), reasons.empty() ? 0 : 1);
      }
      // Also guards violation_severity, which cannot take an empty list.
      if (reasons.empty()) continue;
      // The number is the statement's position in the plan, with skipped statements counted.
      set_statement(reasons, i);
      Violation v;
      v.focus_node = focus;
      // Must be read before the reasons are moved on the next line.
      v.severity = violation_severity(reasons);
      v.reasons = std::move(reasons);
      v.statement_id = i;
      outcome.violations.push_back(std::move(v));
    }
  }
  // Unsorted results stay in plan order, and within a statement in the order its foci were
  // selected.
  if (options.sort_results) {
    sort_violations(outcome.violations);
  }
  outcome.conforms = violations_conform(outcome.violations, options.minimum_severity);
  outcome.errors = ctx.errors;
  // A target that could not run leaves its focus nodes unchecked: never conforming.
  for (const std::string& e : outcome.errors) {
    // Matches the start of both messages noted by sparql_target_nodes, so rewording those means
    // changing this test too. Other errors are reported but leave the verdict as it is.
    if (e.starts_with("SPARQL target")) outcome.conforms = false;
  }
  return outcome;
}

}  // namespace vezuzo::shape_eval
