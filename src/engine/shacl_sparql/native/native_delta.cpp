// Which focus nodes a rule must run again for after triples were added:
// each default-graph pattern in turn is matched against the added triples
// alone and joined with the others over the whole dataset, always along a
// shared slot (never a cross product).

#include "engine/shacl_sparql/native/native_delta.h"

#include <algorithm>

#include "base/result.h"
#include "engine/shacl_sparql/native/exec_context.h"

namespace vezuzo::shacl_sparql {

namespace {

namespace sn = opt::sparql_native;

// The triple patterns of a plain chain from the root down to the seed.
std::optional<std::vector<const sn::TripleScan*>> gather_patterns(const NativePlan& plan) {
  // Scans are collected from the root downwards. Only scans, Distinct and Project are followed;
  // any other node ends the walk with no result, since the delta join below handles nothing but
  // triple patterns.
  std::vector<const sn::TripleScan*> out;
  sn::NodeIndex at = plan.root;
  for (std::size_t steps = 0;; ++steps) {
    // A sound chain visits each node at most once, so more steps than there are nodes means the
    // inputs form a loop.
    VZ_CHECK(at < plan.nodes.size() && steps <= plan.nodes.size(),
             "plan node index outside the plan");
    const sn::PlanNode& node = plan.nodes[at];
    if (std::holds_alternative<sn::Seed>(node)) return out;
    if (const auto* scan = std::get_if<sn::TripleScan>(&node)) {
      out.push_back(scan);
      at = scan->input;
    } else if (const auto* distinct = std::get_if<sn::Distinct>(&node)) {
      at = distinct->input;
    } else if (const auto* project = std::get_if<sn::Project>(&node)) {
      const auto& slots = project->slots;
      // A projection that drops $this cuts the link between the patterns below it and the plan's
      // focus, so such a plan is not handled.
      if (std::find(slots.begin(), slots.end(), plan.this_slot) == slots.end()) return std::nullopt;
      at = project->input;
    } else {
      return std::nullopt;
    }
  }
}

std::size_t shared_count(const SlotSet& a, const SlotSet& b) {
  std::size_t n = 0;
  // contains adds 0 or 1: slots {1,2,3} against {2,3,4} give 2.
  for (Slot s : a) n += b.contains(s);
  return n;
}

}  // namespace

SlotSet pattern_variables(const sn::TripleScan& pattern) {
  SlotSet out;
  // A slot used twice in a pattern counts once, so ?x ?p ?x has two slots.
  for (const sn::PlanTerm* term : {&pattern.subject, &pattern.predicate, &pattern.object})
    if (term->is_slot()) out.insert(term->slot());
  return out;
}

std::optional<std::size_t> pick_next_pattern(const std::vector<std::size_t>& remaining,
                                             const std::vector<const sn::TripleScan*>& patterns,
                                             const SlotSet& bound) {
  std::optional<std::size_t> best;
  std::size_t best_shared = 0;
  for (std::size_t i = 0; i < remaining.size(); ++i) {
    const std::size_t shared = shared_count(pattern_variables(*patterns[remaining[i]]), bound);
    // The first test rules out a cross product; >= lets a later equal win. Shared counts of 1, 2
    // and 2 pick position 2.
    if (shared > 0 && shared >= best_shared) {
      best = i;
      best_shared = shared;
    }
  }
  return best;
}

base::Result<std::optional<dataset::TermIdSet>> native_delta_foci(
    const NativePlan& plan, dataset::FrozenDataset& dataset,
    const std::vector<rdf::Triple>& delta, const NativeRunOptions& options) {
  using Answer = std::optional<dataset::TermIdSet>;
  std::optional<std::vector<const sn::TripleScan*>> gathered = gather_patterns(plan);
  // No answer means the affected focus nodes cannot be told from this plan. It differs from an
  // empty set, which says that none are affected.
  if (!gathered) return Answer();
  const std::vector<const sn::TripleScan*>& patterns = *gathered;
  bool reads_this = false;
  for (const sn::TripleScan* p : patterns) reads_this |= pattern_variables(*p).contains(plan.this_slot);
  if (!reads_this) return Answer();
  dataset::TermIdSet result;
  // Tested after the plan checks, so an unsuitable plan gives no answer even for an empty delta.
  if (delta.empty()) return Answer(std::move(result));

  std::vector<dataset::IdTriple> added;
  added.reserve(delta.size());
  // Matching below compares ids, so the added terms need ids from the same dictionary as the
  // dataset's.
  for (const rdf::Triple& t : delta) {
    dataset::IdTriple id;
    VZ_ASSIGN_OR_RETURN(id.subject, dataset.dictionary().intern_term(t.subject));
    VZ_ASSIGN_OR_RETURN(id.predicate, dataset.dictionary().intern_term(t.predicate));
    VZ_ASSIGN_OR_RETURN(id.object, dataset.dictionary().intern_term(t.object));
    added.push_back(id);
  }

  NativeExecContext context{plan, dataset, options, {}, std::nullopt};
  // A solution that uses an added triple is found when the pattern matching that triple is the
  // pivot. The other patterns scan the dataset, which must already hold the added triples, or
  // solutions needing two of them would be missed.
  for (std::size_t pivot = 0; pivot < patterns.size(); ++pivot) {
    const sn::TripleScan& p = *patterns[pivot];
    // A pattern with a graph is never the pivot, but it is still joined when another pattern is.
    if (p.graph) continue;
    // The pivot against the added triples alone.
    std::optional<TermId> constants[3];
    const sn::PlanTerm* terms[3] = {&p.subject, &p.predicate, &p.object};
    for (int i = 0; i < 3; ++i) {
      if (terms[i]->is_slot()) continue;
      VZ_ASSIGN_OR_RETURN(constants[i], dataset.dictionary().intern_term(terms[i]->term()));
    }
    Rows rows;
    for (const dataset::IdTriple& t : added) {
      const TermId values[3] = {t.subject, t.predicate, t.object};
      SlotValues row;
      bool keep = true;
      for (int i = 0; i < 3 && keep; ++i) {
        // A constant must equal the triple's id, and a repeated slot must meet the same id again:
        // ?x ?p ?x keeps (a, p, a) and rejects (a, p, b).
        if (constants[i]) {
          keep = *constants[i] == values[i];
        } else if (std::optional<TermId> held = slot_value(row, terms[i]->slot())) {
          keep = *held == values[i];
        } else {
          bind_slot(row, terms[i]->slot(), values[i]);
        }
      }
      if (keep) rows.push_back(NativeRow{std::move(row), 0});
    }
    if (rows.empty()) continue;

    SlotSet bound = pattern_variables(p);
    std::vector<std::size_t> remaining;
    for (std::size_t i = 0; i < patterns.size(); ++i)
      if (i != pivot) remaining.push_back(i);
    while (!remaining.empty() && !rows.empty()) {
      std::optional<std::size_t> pick = pick_next_pattern(remaining, patterns, bound);
      // The remaining patterns share no slot with those joined, so the whole answer is given up,
      // including focus nodes from earlier pivots, because a partial set would look complete.
      if (!pick) return Answer();
      const sn::TripleScan& next = *patterns[remaining[*pick]];
      // The pick is a position in remaining, not a pattern index. The last entry fills the gap, so
      // the order changes and ties in the next round follow the new order.
      remaining[*pick] = remaining.back();
      remaining.pop_back();
      VZ_ASSIGN_OR_RETURN(rows, scan_rows(context, next, rows));
      for (Slot s : pattern_variables(next)) bound.insert(s);
    }
    if (!remaining.empty()) continue;  // the pivot's rows ran out
    // A focus reached from several rows or pivots is held once, as the result is a set.
    for (const NativeRow& row : rows)
      if (std::optional<TermId> focus = slot_value(row.slot_values, plan.this_slot))
        result.insert(*focus);
  }
  return Answer(std::move(result));
}

}  // namespace vezuzo::shacl_sparql
