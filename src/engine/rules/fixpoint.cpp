/*
 * Runs rules over a frozen dataset in passes until nothing new can follow. A pass takes the rules
 * in groups of equal order key: the rules of a group add their triples to one set, which is then
 * committed to the dataset, so later groups see them but the group itself does not. The predicates
 * committed in a pass decide which rules run again in the next one and which cached focus nodes
 * are stale. Limits on passes, triples and time end the run with an error, while a failing SPARQL
 * rule leaves a diagnostic and the run goes on.
 */
#include "engine/rules/fixpoint.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/flat_hash_table.h"
#include "base/interrupt.h"
#include "engine/dataset/dataset_views.h"
#include "engine/dataset/profile.h"
#include "engine/shacl_sparql/sparql_rules.h"
#include "rdf/well_formed_term.h"

namespace vezuzo::rules {

namespace {

using PredicateSet = std::unordered_set<std::string>;
using TripleSet = std::unordered_set<rdf::Triple, rdf::TripleHash>;

struct SelectorHash {
  std::size_t operator()(const algebra::Selector& s) const { return s.hash(); }
};
using FocusCache = std::unordered_map<algebra::Selector, std::vector<rdf::Term>, SelectorHash>;

std::string passes_over_limit(std::uint64_t limit) {
  return "rule inference stopped: no fixed point within the limit max_inference_passes = " +
         std::to_string(limit) + " passes";
}

std::string time_over_limit(std::chrono::milliseconds limit) {
  const auto millis = limit.count();
  std::string value = std::to_string(millis / 1000);
  if (millis % 1000 != 0) {
    // Adding 1000 keeps the leading zeros of the fraction: 2050 ms leaves 50, which becomes
    // "1050", then "050", then "05" without its trailing zero, so the limit reads "2.05". The
    // trimming loop ends because the remainder is not zero.
    std::string fraction = std::to_string(1000 + millis % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    value += "." + fraction;
  }
  return "rule inference stopped: no fixed point within the limit inference_time_limit = " + value +
         " s";
}

std::string triples_over_limit(std::uint64_t limit) {
  return "rule inference stopped: more inferred triples than the limit max_inferred_triples = " +
         std::to_string(limit);
}

// What minted values are digested from names a separated data node by its
// own label, and the shapes-graph node that kept that label as such: the
// label the data node was interned under changes from freeze to freeze.
// Any other blank node is named by its label, as without this naming.
sparql::EvaluatorOptions::BlankSeedName caller_side_names(const dataset::BlankNodeMap& fresh) {
  // Shared ownership lets the returned function, and its copies, use the map after this call has
  // ended.
  auto names = std::make_shared<base::FlatHashMap<rdf::Term, std::string, rdf::TermHash>>();
  for (const auto& [own, stored] : fresh) {
    // The literal is split because 'd' and 'a' are hex digits and would otherwise be read as part
    // of the escape. For a node labelled b0 the stored term and the original term get two
    // different names, both starting with b0.
    names->emplace(stored, std::string(own.value()) + "\x01" "data");
    names->emplace(own, std::string(own.value()) + "\x01" "shapes");
  }
  return [names](const rdf::Term& term) {
    auto it = names->find(term);
    return it == names->end() ? std::string(term.value()) : it->second;
  };
}

// The state of one inference run.
struct Run {
  const algebra::Schema& schema;
  const InferenceOptions& options;
  shacl_sparql::SparqlContext& sparql;
  std::vector<RuleWorkItem> items;
  // Triples are only ever appended, in commit order, so an index into this list stays a valid mark
  // between passes.
  std::vector<rdf::Triple> inferred;
  Diagnostics diagnostics;
  // Blank nodes SPARQL rules may derive about: the data's, the shapes
  // graph's and those triple rules derived. Kept only when a SPARQL rule runs.
  dataset::TermSet known_blanks;
  // While false, known_blanks is neither filled nor extended.
  bool guard_blanks = false;
  // Per pass.
  FocusCache focus_cache;
  // Predicates committed so far in the current pass; they grow from group to group.
  PredicateSet pass_predicates;
  // Predicates of the inferred triples from delta_start on, including those the current pass has
  // committed.
  PredicateSet delta_predicates;
  // Index of the first triple derived in the previous pass. With 5 triples from pass 1 and 3 from
  // pass 2, it is 5 in pass 3, and the delta is those 3 plus what pass 3 commits.
  std::size_t delta_start = 0;
  bool first_pass = true;

  // Counts the uncommitted group as well. With a limit of 10 and 8 triples inferred, a group of 2
  // is accepted and a third triple stops the run.
  bool over_triple_limit(const TripleSet& group) const {
    return inferred.size() + group.size() > options.limits.max_inferred_triples;
  }

  // Decides by what was committed in this pass whether cached focus nodes may have changed. A
  // selector on one predicate is stale when that predicate was derived, a constant one is not made
  // stale, and other kinds are dropped after any derivation. Calling this before the cache lookup
  // is what keeps a later group from missing new focus nodes.
  void drop_stale_focus(const algebra::Selector& selector) {
    if (pass_predicates.empty()) return;
    bool drop = false;
    if (const auto* out = selector.get<algebra::Selector::HasOut>())
      drop = pass_predicates.contains(std::string(out->iri.value()));
    else if (const auto* in = selector.get<algebra::Selector::HasIn>())
      drop = pass_predicates.contains(std::string(in->iri.value()));
    else
      drop = !selector.is<algebra::Selector::IsConst>();
    if (drop) focus_cache.erase(selector);
  }

  // The reference points into the cache and dies when the entry is erased, which a later call for
  // the same selector can do. Callers that keep the nodes longer must copy them.
  const std::vector<rdf::Term>& focus_of(const algebra::Selector& selector) {
    drop_stale_focus(selector);
    auto it = focus_cache.find(selector);
    if (it == focus_cache.end())
      it = focus_cache.emplace(selector, options.services.focus_nodes(selector, sparql)).first;
    return it->second;
  }

  // Restricts a SPARQL rule to the foci a small delta can affect; any
  // failure falls back to every focus node.
  std::vector<rdf::Term> delta_focus(const RuleWorkItem& item, const std::string& query,
                                     const std::vector<rdf::Term>& focus) {
    // The first pass has no delta to restrict by. The size comparison keeps the unsigned
    // subtraction below from wrapping.
    if (first_pass || focus.empty() || inferred.size() < delta_start) return focus;
    const std::size_t d = inferred.size() - delta_start;
    // A delta is worth the extra query when twice its size is below the number of focus nodes: for
    // 10 nodes, 4 triples qualify and 5 do not. A rule whose body footprint meets the delta's
    // predicates also keeps its full focus.
    if (2 * d >= focus.size() || opt::footprint_intersects(item.body_footprint, delta_predicates))
      return focus;
    std::vector<rdf::Triple> delta(inferred.begin() + static_cast<std::ptrdiff_t>(delta_start),
                                   inferred.end());
    auto affected = shacl_sparql::run_native_rule_delta(sparql, query, delta);
    if (!affected.ok() || !affected.value()) return focus;
    std::vector<rdf::Term> kept;
    // Filtering the old list, instead of copying the affected set, keeps the order of the focus
    // nodes.
    for (const rdf::Term& f : focus)
      if (affected.value()->contains(f)) kept.push_back(f);
    return kept;
  }

  bool fresh_blank(const rdf::Term& t) const { return t.is_blank() && !known_blanks.contains(t); }

  // Adds the triples of one rule to the group and leaves the dataset to commit. A failed SPARQL
  // query becomes a diagnostic and the rule adds nothing, whereas an error in a triple rule's
  // expressions is returned and ends the run.
  base::Status run_rule(std::size_t position, TripleSet& group) {
    const RuleWorkItem& item = items[position];
    const algebra::Rule& rule = *item.rule;
    std::vector<rdf::Term> focus = focus_of(rule.selector);
    const auto* sparql_head = rule.head.get<algebra::RuleHead::Sparql>();
    if (sparql_head != nullptr) focus = delta_focus(item, sparql_head->construct.query, focus);

    const bool profiling = dataset::profile_active();
    const auto start = std::chrono::steady_clock::now();
    // Opened for this run of the rule, after earlier groups were committed, so conditions are not
    // answered from an evaluation begun before those triples existed.
    std::unique_ptr<ShapeConformance> shapes = options.services.open_conformance(sparql);
    const std::vector<rdf::Term> kept = filter_rule_conditions(focus, rule, *shapes);

    if (sparql_head != nullptr) {
      auto triples = shacl_sparql::run_sparql_rules(sparql, sparql_head->construct.query, kept);
      if (!triples.ok()) {
        diagnostics.insert("sh:SPARQLRule evaluation failed: " + triples.error().message);
      } else {
        for (rdf::Triple& t : triples.value()) {
          // As CONSTRUCT drops a triple with an unbound or misplaced term,
          // the head drops one with a term no writer could write.
          if (!rdf::is_well_formed_term(t.subject) || !rdf::is_well_formed_term(t.predicate) ||
              !rdf::is_well_formed_term(t.object))
            continue;
          // A blank node not known to the run is refused, since a query that makes new ones could
          // derive new triples in each pass and keep the loop from settling.
          if (fresh_blank(t.subject) || fresh_blank(t.object)) {
            diagnostics.insert(std::string(kFreshBlankNodeDiagnostic));
            continue;
          }
          group.insert(std::move(t));
          // Tested after each insertion, so the run stops at the first triple over the limit.
          if (over_triple_limit(group)) return base::fail(triples_over_limit(options.limits.max_inferred_triples));
        }
      }
    } else if (const auto* head = rule.head.get<algebra::RuleHead::Triple>()) {
      // The rule is named by its position in the schema's list, found by pointer subtraction; the
      // work item must therefore point into that very vector.
      RuleExprScope scope{sparql.dataset(), *shapes, sparql, sparql.functions(), diagnostics,
                          options.limits.expressions,
                          "rule " + std::to_string(item.rule - schema.rules.data())};
      for (const rdf::Term& f : kept) {
        VZ_TRY(base::check_interrupt());
        VZ_ASSIGN_OR_RETURN(TermSet s, eval_rule_node_expr(scope, f, head->subject));
        VZ_ASSIGN_OR_RETURN(TermSet p, eval_rule_node_expr(scope, f, head->predicate));
        VZ_ASSIGN_OR_RETURN(TermSet o, eval_rule_node_expr(scope, f, head->object));
        for (rdf::Triple& t : instantiate_triple_head(s, p, o, sparql.dataset())) {
          group.insert(std::move(t));
          if (over_triple_limit(group)) return base::fail(triples_over_limit(options.limits.max_inferred_triples));
        }
      }
    }
    // Releasing the evaluation here counts its teardown in the time recorded below.
    shapes.reset();
    // Time is recorded when profiling was on both at the start and at the end of the rule.
    if (profiling && dataset::profile_active()) {
      const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
      dataset::record_scope_time("rule[" + std::to_string(position) + "]",
                                 static_cast<std::uint64_t>(micros), 0);
    }
    return {};
  }

  // An empty group leaves the derived flag as it was, so one productive group is enough to call
  // for another look at the rules.
  base::Status commit(TripleSet& group, bool& derived) {
    if (group.empty()) return {};
    // Elements of a set are const and cannot be moved out, hence the copy into a vector.
    std::vector<rdf::Triple> batch(group.begin(), group.end());
    // Must come before the loop, which moves the triples out of the batch. On failure none of them
    // is recorded as inferred.
    VZ_TRY(shacl_sparql::refresh_prepared_queries(sparql, batch));
    for (rdf::Triple& t : batch) {
      if (guard_blanks) {
        if (t.subject.is_blank()) known_blanks.insert(t.subject);
        if (t.object.is_blank()) known_blanks.insert(t.object);
      }
      // The text is copied before the triple is moved into the list.
      std::string predicate(t.predicate.value());
      pass_predicates.insert(predicate);
      delta_predicates.insert(std::move(predicate));
      inferred.push_back(std::move(t));
    }
    derived = true;
    return {};
  }

  // Drives the passes and returns success at a fixed point, which is reached when a pass derives
  // nothing or when no rule reads what it derived.
  base::Status run_passes() {
    std::unordered_set<std::size_t> dirty;
    for (std::size_t i = 0; i < items.size(); ++i) dirty.insert(i);
    for (std::uint64_t pass = 1;; ++pass) {
      pass_predicates.clear();
      // Once pass_predicates is empty, the staleness test would trust whatever the cache holds, so
      // entries from the last pass must go at the same time.
      focus_cache.clear();
      const std::size_t pass_start = inferred.size();
      delta_predicates.clear();
      for (std::size_t i = delta_start; i < inferred.size(); ++i)
        delta_predicates.insert(std::string(inferred[i].predicate.value()));
      // Tested before the pass limit, so an empty rule list succeeds even with a limit of 0.
      if (items.empty()) return {};
      // The pass that merely confirms the fixed point counts too: with a limit of 3, needing a
      // fourth pass is an error.
      if (pass > options.limits.max_passes)
        return base::fail(passes_over_limit(options.limits.max_passes));
      VZ_TRY(base::check_interrupt_now());
      bool derived = false;
      for (std::size_t begin = 0; begin < items.size();) {
        // Finds the end of the run of items with the same key. Items must arrive with equal keys
        // side by side, or rules meant to share a group would be split.
        std::size_t end = begin;
        while (end < items.size() && items[end].order_key == items[begin].order_key) ++end;
        TripleSet group;
        for (std::size_t p = begin; p < end; ++p) {
          if (!dirty.contains(p)) continue;
          VZ_TRY(run_rule(p, group));
          // A rule may have turned a stop into a diagnostic.
          VZ_TRY(base::check_interrupt_now());
        }
        VZ_TRY(commit(group, derived));
        begin = end;
      }
      if (!derived) return {};
      dirty.clear();
      // The full footprint is used here, not the body's, so a rule is also repeated when the new
      // predicates concern something other than its body.
      for (std::size_t i = 0; i < items.size(); ++i)
        if (opt::footprint_intersects(items[i].full_footprint, pass_predicates)) dirty.insert(i);
      if (dirty.empty()) return {};
      first_pass = false;
      delta_start = pass_start;
    }
  }
};

}  // namespace

std::vector<RulePlan> plan_rules(const algebra::Schema& schema) {
  return shape_eval::plan_rules(schema);
}

// The items hold pointers into the schema's rule list, so the schema must outlive them and its
// list must not change. The order of the plans is kept, as grouping depends on it.
std::vector<RuleWorkItem> rule_work_items(const std::vector<RulePlan>& plans,
                                          const algebra::Schema& schema) {
  std::vector<RuleWorkItem> items;
  items.reserve(plans.size());
  for (const RulePlan& plan : plans) {
    VZ_CHECK(plan.rule_index < schema.rules.size(), "rule plan outside the rule list");
    items.push_back(RuleWorkItem{plan.order_key, &schema.rules[plan.rule_index], plan.full_footprint,
                                 plan.body_footprint});
  }
  return items;
}

// Keeps the nodes that satisfy all conditions, in their old order. Evaluation stops at a node's
// first failed condition, and a rule without conditions keeps each node.
std::vector<rdf::Term> filter_rule_conditions(const std::vector<rdf::Term>& focus_nodes,
                                              const algebra::Rule& rule, ShapeConformance& shapes) {
  std::vector<rdf::Term> kept;
  for (const rdf::Term& f : focus_nodes) {
    bool holds = true;
    for (algebra::ShapeId c : rule.conditions) {
      if (!shapes.conforms(f, c)) {
        holds = false;
        break;
      }
    }
    if (holds) kept.push_back(f);
  }
  return kept;
}

base::Result<InferenceOutcome> infer_fixpoint(
    const rdf::Graph& data_graph, const algebra::Schema& schema, bool strict,
    const std::vector<parse::lower::SparqlFunctionDef>& sparql_functions,
    const std::vector<RulePlan>& rule_plans, std::shared_ptr<const dataset::SourcePart> source_part,
    bool separate_input, shacl_sparql::SharedParsedQueries parse_cache,
    const InferenceOptions& options) {
  std::unique_ptr<dataset::FrozenDataset> frozen;
  // Without a source part the data graph is frozen alone, and separate_input has no effect on the
  // freeze.
  if (source_part) {
    VZ_ASSIGN_OR_RETURN(frozen, dataset::FrozenDataset::freeze_with_shapes_graph(
                                    data_graph, std::move(source_part), separate_input,
                                    separate_input));
  } else {
    VZ_ASSIGN_OR_RETURN(frozen, dataset::FrozenDataset::freeze_data_graph(data_graph));
  }
  return infer_fixpoint(std::move(frozen), schema, strict, sparql_functions, rule_plans, std::move(parse_cache),
                        options);
}

// Takes over the dataset, lets the SPARQL context own it during the run, and hands it back,
// extended by the derived triples, in the outcome.
base::Result<InferenceOutcome> infer_fixpoint(
    std::unique_ptr<dataset::FrozenDataset> frozen, const algebra::Schema& schema, bool strict,
    const std::vector<parse::lower::SparqlFunctionDef>& sparql_functions,
    const std::vector<RulePlan>& rule_plans, shacl_sparql::SharedParsedQueries parse_cache,
    const InferenceOptions& options) {
  VZ_CHECK(options.services.focus_nodes && options.services.open_conformance,
           "rule inference without focus selection or shape evaluation");
  shacl_sparql::SparqlContext sparql(std::move(frozen), true, std::move(parse_cache));
  sparql.set_functions(sparql_functions);
  sparql.set_strict(strict);
  sparql.set_functions_mint(true);
  // Names are set just when the freeze gave blank nodes new labels; otherwise their own labels
  // serve.
  if (const auto& fresh = sparql.dataset().dictionary().fresh_blank_nodes(); !fresh.empty())
    sparql.set_minting_blank_name(caller_side_names(fresh));

  // The initializers follow the order of the fields in Run, so a field added or moved there has to
  // be matched here.
  Run run{schema, options, sparql, rule_work_items(rule_plans, schema), {}, {}, {}, false, {}, {}, {}, 0,
          true};
  // The clock starts after freezing, so the time limit covers collecting the blank nodes and the
  // passes, and the scope stays active until return.
  base::DeadlineScope deadline(options.limits.time_limit, time_over_limit(options.limits.time_limit));
  // One SPARQL rule is enough to need the known blank nodes. They are collected before the first
  // pass, and commit adds the derived ones afterwards.
  for (const RuleWorkItem& item : run.items) {
    if (item.rule->head.get<algebra::RuleHead::Sparql>() != nullptr) {
      run.known_blanks = dataset::existing_blank_nodes(sparql.dataset());
      run.guard_blanks = true;
      break;
    }
  }
  VZ_TRY(run.run_passes());

  InferenceOutcome outcome;
  outcome.inferred_triples = std::move(run.inferred);
  outcome.diagnostics.assign(run.diagnostics.begin(), run.diagnostics.end());
  // Comes last, since it empties the context that the run refers to.
  outcome.dataset = std::move(sparql).into_dataset();
  return outcome;
}

// Joins the diagnostics into one message: "a" and "b" give "strict inference failed: a; b".
// Without diagnostics there is no failure.
std::optional<std::string> strict_inference_failure(const std::vector<std::string>& diagnostics) {
  if (diagnostics.empty()) return std::nullopt;
  std::string text = "strict inference failed: ";
  for (std::size_t i = 0; i < diagnostics.size(); ++i) {
    if (i > 0) text += "; ";
    text += diagnostics[i];
  }
  return text;
}

}  // namespace vezuzo::rules
