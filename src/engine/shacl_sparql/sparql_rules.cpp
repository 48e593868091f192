/*
 * Answers CONSTRUCT rules for a list of focus nodes. A rule text is compiled once and kept in the
 * context, and the compiled form settles which ways of running are open: a native plan over chunks
 * of focus nodes, one evaluator run per focus node, or one batch run with $this free. Whichever
 * way is taken, the triples land in one list per focus node, and a last step sorts each list and
 * drops repeats and triples the data already holds. The context also remembers which rules went
 * over to batch. Inserting derived triples is a separate call, made by the caller.
 */
#include "engine/shacl_sparql/sparql_rules.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <numeric>
#include <string>

#include "base/interrupt.h"
#include "engine/dataset/orderings.h"
#include "engine/dataset/profile.h"
#include "engine/shacl_sparql/batch_safety.h"
#include "engine/shacl_sparql/compiled_constraint.h"
#include "engine/shacl_sparql/pattern_tests.h"
#include "engine/shacl_sparql/native/dataset_statistics.h"
#include "engine/shacl_sparql/native/native_run.h"
#include "engine/shacl_sparql/query_runs.h"
#include "engine/shacl_sparql/substitution.h"
#include "opt/sparql_native/lowering.h"

namespace vezuzo::shacl_sparql {

namespace {

bool is_this(const sparql::TermPattern& position) {
  return position.is_variable() && position.variable().name == "this";
}

// Predicates are not looked at, since SPARQL allows no blank node there. A blank node in a
// template stands for a fresh node per solution, which native_rule does not make, so
// compile_rule_query leaves such rules to the evaluator.
bool template_has_blank(const std::vector<sparql::TriplePattern>& triples) {
  return std::any_of(triples.begin(), triples.end(), [](const sparql::TriplePattern& t) {
    return t.subject.is_blank() || t.object.is_blank();
  });
}

// Stable, by subject, predicate and object text as compare_terms_by_text
// orders them: that order is the byte order of the N-Triples texts, so each
// text is made once rather than twice per comparison.
void sort_triples_by_text(std::vector<rdf::Triple>& triples) {
  if (triples.size() < 2) return;
  std::vector<std::array<std::string, 3>> keys;
  keys.reserve(triples.size());
  for (const rdf::Triple& t : triples)
    keys.push_back({t.subject.to_ntriples(), t.predicate.to_ntriples(), t.object.to_ntriples()});
  // Positions are sorted instead of triples, so keys[a] goes on describing triples[a] during the
  // sort. An order of 2, 0, 1 then moves triples[2] out first.
  std::vector<std::size_t> order(triples.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<rdf::Triple> sorted;
  sorted.reserve(triples.size());
  for (std::size_t i : order) sorted.push_back(std::move(triples[i]));
  triples = std::move(sorted);
}

Bindings shapes_graph_binding(const SparqlContext& context) {
  Bindings bindings;
  if (context.shapes_graph()) bindings.emplace_back("shapesGraph", *context.shapes_graph());
  return bindings;
}

// Fresh values a rule mints are a function of the rule and the solution, so
// a later pass over the same solution derives nothing new.
base::Result<sparql::QueryResults> run_graph_query(SparqlContext& context, sparql::Query query,
                                                   const Bindings& prebound, std::string minting_key) {
  sparql::EvaluatorOptions options = make_query_evaluator(context);
  options.set_minting_key(std::move(minting_key));
  options.set_minting_blank_name(context.minting_blank_name());
  VZ_ASSIGN_OR_RETURN(sparql::QueryResults results,
                      run_prebound(context, std::move(query), prebound, std::move(options)));
  if (results.kind() != sparql::ResultKind::Graph)
    return base::fail("SPARQL rule did not produce CONSTRUCT graph results");
  return results;
}

// A null keep takes every triple. A batch run passes its focus set, because with $this free the
// query also answers for nodes that were not asked for. On an error, out keeps what was read
// before it.
base::Status read_triples(sparql::QueryResults& results, std::vector<rdf::Triple>& out,
                          const FocusSet* keep) {
  while (true) {
    VZ_TRY(base::check_interrupt());
    VZ_ASSIGN_OR_RETURN(std::optional<rdf::Triple> triple, results.next_triple());
    if (!triple) return {};
    if (!keep || keep->contains(triple->subject)) out.push_back(std::move(*triple));
  }
}

base::Result<std::vector<rdf::Triple>> per_focus(SparqlContext& context, const CompiledRule& rule,
                                                 const rdf::Term& focus) {
  // Binding rewrites the query, so it works on a copy; the compiled rule is shared with later runs
  // through the cache.
  sparql::Query query = rule.query;
  Bindings prebound = shapes_graph_binding(context);
  VZ_TRY(bind_values(query, {{"this", focus}}, prebound));
  // $this is pre-bound as well as substituted, so the solutions carry it
  // as a batch run's do: both mint the same values.
  VZ_ASSIGN_OR_RETURN(sparql::QueryResults results,
                      run_graph_query(context, std::move(query), prebound, rule.minting_key));
  std::vector<rdf::Triple> triples;
  VZ_TRY(read_triples(results, triples, nullptr));
  return triples;
}

// The caller must know that batch_allowed holds for the rule, as it is not tested here. Without
// it, filtering by subject could lose or add triples compared with per-focus runs.
base::Status batch(SparqlContext& context, const CompiledRule& rule, const FocusSet& focus,
                   std::vector<rdf::Triple>& out) {
  VZ_ASSIGN_OR_RETURN(sparql::QueryResults results,
                      run_graph_query(context, rule.query, shapes_graph_binding(context), rule.minting_key));
  return read_triples(results, out, &focus);
}

bool in_data(const dataset::FrozenDataset& data, const rdf::Triple& triple) {
  const auto& dictionary = data.dictionary();
  auto s = dictionary.find_term_id(triple.subject);
  auto p = dictionary.find_term_id(triple.predicate);
  auto o = dictionary.find_term_id(triple.object);
  // A triple can be in the data only if all three of its terms have ids, so one unknown term
  // already answers no.
  return s && p && o && data.data_view_contains(*s, *p, *o);
}

// For each focus in order its triples sorted, each new triple once.
std::vector<rdf::Triple> assemble(const dataset::FrozenDataset& data,
                                  std::vector<std::vector<rdf::Triple>>& by_focus) {
  std::vector<rdf::Triple> out;
  std::unordered_set<rdf::Triple, rdf::TripleHash> seen;
  for (auto& triples : by_focus) {
    sort_triples_by_text(triples);
    for (auto& triple : triples) {
      // The seen set spans all focus nodes, so a triple derived for two of them stays with the
      // earlier one. It is copied into the set before the move below empties it.
      if (seen.contains(triple) || in_data(data, triple)) continue;
      seen.insert(triple);
      out.push_back(std::move(triple));
    }
  }
  return out;
}

// Focus nodes per native run: 5000 of them make runs of 2048, 2048 and 904.
constexpr std::size_t kNativeRuleChunk = 2048;

// A template position's term for one native row; none when unbound.
std::optional<rdf::Term> instantiate(const sparql::TermPattern& position,
                                     const opt::sparql_native::NativePlan& plan,
                                     const dataset::FrozenDataset& data, const rdf::Term& focus,
                                     const shacl_sparql::SlotValues& row) {
  // A position that is no term must be a variable here, which holds because templates with blank
  // nodes get no native plan.
  if (position.is_term()) return position.term();
  const std::string& name = position.variable().name;
  // $this is answered from the focus node, so the plan needs no slot for it.
  if (name == "this") return focus;
  auto slot = plan.var_index(name);
  if (!slot) return std::nullopt;
  auto id = shacl_sparql::slot_value(row, *slot);
  if (!id) return std::nullopt;
  return data.dictionary().lookup_term(*id);
}

base::Status native_rule(SparqlContext& context, const CompiledRule& rule,
                         const std::vector<rdf::Term>& foci,
                         std::vector<std::vector<rdf::Triple>>& by_focus) {
  const auto& plan = *rule.native_plan;
  shacl_sparql::NativeRunOptions options;
  options.row_limit = context.row_limit();
  for (std::size_t begin = 0; begin < foci.size(); begin += kNativeRuleChunk) {
    // This loop looks for an interrupt once per chunk, so a smaller chunk means more frequent
    // checks.
    VZ_TRY(base::check_interrupt_now());
    std::size_t end = std::min(foci.size(), begin + kNativeRuleChunk);
    std::vector<rdf::Term> chunk(foci.begin() + std::ptrdiff_t(begin), foci.begin() + std::ptrdiff_t(end));
    VZ_ASSIGN_OR_RETURN(shacl_sparql::NativeResult result,
                        shacl_sparql::run_native_plan(plan, context.dataset(), chunk, options));
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      for (const auto& row : result.rows_per_focus[i]) {
        for (const auto& t : rule.query.construct_template) {
          auto s = instantiate(t.subject, plan, context.dataset(), chunk[i], row);
          auto p = instantiate(t.predicate, plan, context.dataset(), chunk[i], row);
          auto o = instantiate(t.object, plan, context.dataset(), chunk[i], row);
          // As CONSTRUCT demands, a triple with an unbound position, a literal subject or a
          // predicate that is no IRI is left out. The other template triples of the same row still
          // count.
          if (!s || !p || !o || s->is_literal() || !p->is_iri()) continue;
          // Position i is within the chunk, so begin shifts it to the whole list: i = 5 in the
          // second chunk is focus node 2053.
          by_focus[begin + i].push_back({std::move(*s), std::move(*p), std::move(*o)});
        }
      }
    }
  }
  return {};
}

}  // namespace

// The query is the caller's own copy, so the substitution leaves the cached parse as it was.
base::Result<sparql::Query> substitute_shapes_graph(SparqlContext& context, std::string_view text) {
  VZ_ASSIGN_OR_RETURN(sparql::Query query, prepare_sparql_query(context, text));
  if (context.shapes_graph()) substitute_in_query(query, "shapesGraph", *context.shapes_graph());
  return query;
}

base::Result<std::shared_ptr<CompiledRule>> compile_rule_query(SparqlContext& context,
                                                               std::string_view text) {
  std::string key(text);
  if (auto it = context.compiled_rules.find(key); it != context.compiled_rules.end())
    return it->second;
  VZ_ASSIGN_OR_RETURN(sparql::Query query, substitute_shapes_graph(context, text));
  if (query.form != sparql::QueryForm::Construct)
    return base::fail("SPARQL rule did not contain a CONSTRUCT query");
  auto rule = std::make_shared<CompiledRule>();
  rule->minting_key = key;
  const auto& templ = query.construct_template;
  // Batch needs $this as every template subject, because the subject is what leads a triple back
  // to its focus node: "$this ex:p ?o" qualifies, "?o ex:p $this" does not. The empty template is
  // ruled out apart, as all_of holds for an empty range.
  rule->batch_allowed = !templ.empty() &&
                        std::all_of(templ.begin(), templ.end(),
                                    [](const sparql::TriplePattern& t) { return is_this(t.subject); }) &&
                        runs_same_in_batch(query.pattern, "this");
  // Only the pattern is lowered, wrapped as a SELECT; native_rule fills the template from the rows
  // itself. A query with its own dataset, a template with blank nodes or a pattern that cannot be
  // lowered leaves native_plan empty, and the rule then runs on the evaluator.
  if (!query.dataset && !template_has_blank(templ)) {
    sparql::Query select;
    select.form = sparql::QueryForm::Select;
    select.pattern = query.pattern;
    select.base_iri = query.base_iri;
    shacl_sparql::FrozenDatasetStatistics statistics(context.dataset());
    auto lowering = opt::sparql_native::lower_sparql_native(select, &statistics);
    if (lowering.lowered()) rule->native_plan = std::move(lowering.plan);
  }
  // The move has to come last: templ refers into query, and the lowering above reads its pattern
  // and base.
  rule->query = std::move(query);
  context.compiled_rules.insert_or_assign(std::move(key), rule);
  return rule;
}

// The triples do not pass through assemble, so ones already in the data can be among them.
base::Result<std::vector<rdf::Triple>> run_rule_per_focus(SparqlContext& context,
                                                          std::string_view text,
                                                          const rdf::Term& focus) {
  VZ_ASSIGN_OR_RETURN(std::shared_ptr<CompiledRule> rule, compile_rule_query(context, text));
  return per_focus(context, *rule, focus);
}

base::Status run_rule_batch(SparqlContext& context, std::string_view text, const FocusSet& focus,
                            std::vector<rdf::Triple>& out) {
  VZ_ASSIGN_OR_RETURN(std::shared_ptr<CompiledRule> rule, compile_rule_query(context, text));
  return batch(context, *rule, focus, out);
}

base::Result<std::vector<rdf::Triple>> run_sparql_rules(SparqlContext& context,
                                                        std::string_view text,
                                                        const std::vector<rdf::Term>& focus_nodes) {
  if (focus_nodes.empty()) return std::vector<rdf::Triple>();
  std::string label = query_profile_label(text);
  auto start = std::chrono::steady_clock::now();
  VZ_ASSIGN_OR_RETURN(std::shared_ptr<CompiledRule> rule, compile_rule_query(context, text));

  std::vector<rdf::Term> foci;
  FocusSet focus_set;
  // Focus nodes a, b, a become a, b. The lists in by_focus follow the positions in foci, and the
  // set serves as the batch filter.
  for (const auto& focus : focus_nodes)
    if (focus_set.insert(focus).second) foci.push_back(focus);
  std::vector<std::vector<rdf::Triple>> by_focus(foci.size());

  auto run_batch = [&]() -> base::Status {
    std::vector<rdf::Triple> triples;
    VZ_TRY(batch(context, *rule, focus_set, triples));
    std::unordered_map<rdf::Term, std::size_t, rdf::TermHash> index;
    for (std::size_t i = 0; i < foci.size(); ++i) index.emplace(foci[i], i);
    // The lookup cannot miss: batch kept only subjects in focus_set, which holds the same nodes as
    // foci.
    for (auto& triple : triples) by_focus[index.at(triple.subject)].push_back(std::move(triple));
    return {};
  };

  std::string key(text);
  bool native = rule->native_plan && context.native_execution();
  // The native plan comes before both evaluator ways. If it fails, for example on an error from
  // the run, the rule fails too and is not tried again on the evaluator.
  if (native) {
    VZ_TRY(native_rule(context, *rule, foci, by_focus));
  } else if (rule->batch_allowed && context.batch_rule_queries.contains(key)) {
    // An earlier call with this rule text ran past its budget, so this one skips the per-focus
    // trial.
    VZ_TRY(run_batch());
  } else {
    auto deadline = std::chrono::steady_clock::now() + context.rule_time_budget();
    bool switched = false;
    for (std::size_t i = 0; i < foci.size(); ++i) {
      VZ_TRY(base::check_interrupt());
      VZ_ASSIGN_OR_RETURN(by_focus[i], per_focus(context, *rule, foci[i]));
      // The clock is read after a run, so at least one focus node runs alone even on a zero
      // budget, and a long run is not cut short. The last node never causes a switch, as nothing
      // would be left to save: with three nodes only i = 0 and i = 1 can.
      if (rule->batch_allowed && i + 1 < foci.size() && std::chrono::steady_clock::now() >= deadline) {
        switched = true;
        break;
      }
    }
    if (switched) {
      // The key is stored before the batch run, so later calls start in batch even if this run
      // fails.
      context.batch_rule_queries.insert(key);
      // The batch run answers for all focus nodes, those already done included, so the lists start
      // afresh.
      for (auto& triples : by_focus) triples.clear();
      VZ_TRY(run_batch());
    }
  }
  std::vector<rdf::Triple> out = assemble(context.dataset(), by_focus);
  auto elapsed = std::chrono::steady_clock::now() - start;
  // Only runs that succeed get here, since failures return earlier. The time includes compiling
  // the rule when the cache did not have it.
  dataset::record_query(
      label, native ? dataset::ExecutionKind::Native : dataset::ExecutionKind::Evaluator,
      std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
  return out;
}

base::Result<std::optional<FocusSet>> run_native_rule_delta(SparqlContext& context,
                                                            std::string_view text,
                                                            const std::vector<rdf::Triple>& delta) {
  VZ_ASSIGN_OR_RETURN(std::shared_ptr<CompiledRule> rule, compile_rule_query(context, text));
  if (!rule->native_plan) return std::optional<FocusSet>();
  shacl_sparql::NativeRunOptions options;
  options.row_limit = context.row_limit();
  VZ_ASSIGN_OR_RETURN(std::optional<dataset::TermIdSet> ids,
                      shacl_sparql::native_delta_foci(*rule->native_plan, context.dataset(), delta, options));
  // No set and an empty set differ: the first tells the caller to run the rule for every focus
  // node, the second that the delta touches none.
  if (!ids) return std::optional<FocusSet>();
  FocusSet focus;
  for (dataset::TermId id : *ids)
    if (auto term = context.dataset().dictionary().lookup_term(id)) focus.insert(std::move(*term));
  return std::optional<FocusSet>(std::move(focus));
}

base::Status refresh_prepared_queries(SparqlContext& context,
                                      const std::vector<rdf::Triple>& triples) {
  std::uint64_t before = context.dataset().revision();
  VZ_TRY(context.dataset().insert_inferred_triples(triples));
  // An unchanged revision means the insert added nothing, so the prefetch caches still fit the
  // data. After a change only they are dropped; the compiled queries and plans stay.
  if (context.dataset().revision() == before) return {};
  for (auto& [key, compiled] : context.compiled_constraints) compiled->prefetch.reset();
  return {};
}

}  // namespace vezuzo::shacl_sparql
