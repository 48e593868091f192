/*
 * Runs a plan for a whole list of focus nodes in one pass and sorts the resulting rows back by
 * focus. Paths are compiled first, because native_join looks them up by node index. One seed row
 * per focus then carries its list position through a single join from the plan root. That position
 * is the only link between a result row and its focus, so every join step has to carry it along.
 */
#include "engine/shacl_sparql/native/native_run.h"

#include <algorithm>

#include "base/result.h"
#include "engine/shacl_sparql/native/exec_context.h"

namespace vezuzo::shacl_sparql {

namespace sn = opt::sparql_native;

std::optional<TermId> slot_value(const SlotValues& row, Slot slot) {
  // The binary search depends on the ascending slot order that bind_slot maintains.
  auto it = std::lower_bound(row.begin(), row.end(), slot,
                             [](const std::pair<Slot, TermId>& e, Slot s) { return e.first < s; });
  if (it == row.end() || it->first != slot) return std::nullopt;
  return it->second;
}

base::Result<std::vector<std::optional<CompiledPathPair>>> compile_plan_paths(
    const NativePlan& plan, dataset::FrozenDataset& dataset) {
  // One entry per plan node, so a node's index also finds its paths; entries of other nodes stay
  // empty.
  std::vector<std::optional<CompiledPathPair>> out(plan.nodes.size());
  for (std::size_t i = 0; i < plan.nodes.size(); ++i) {
    const auto* scan = std::get_if<sn::PathScan>(&plan.nodes[i]);
    if (!scan) continue;
    CompiledPathPair pair;
    VZ_ASSIGN_OR_RETURN(pair.forward, compile_path_forward(scan->path, dataset));
    VZ_ASSIGN_OR_RETURN(pair.backward, compile_path_backward(scan->path, dataset));
    out[i] = std::move(pair);
  }
  return out;
}

base::Result<NativeResult> run_native_plan(const NativePlan& plan,
                                           dataset::FrozenDataset& dataset,
                                           const std::vector<rdf::Term>& focus_nodes,
                                           const NativeRunOptions& options) {
  NativeExecContext context{plan, dataset, options, {}, std::nullopt};
  VZ_ASSIGN_OR_RETURN(context.compiled_paths, compile_plan_paths(plan, dataset));
  NativeResult result;
  result.is_ask = plan.is_ask;
  result.rows_per_focus.resize(focus_nodes.size());
  if (focus_nodes.empty()) return result;
  VZ_CHECK(focus_nodes.size() <= std::uint64_t{UINT32_MAX}, "focus list longer than 2^32");
  // The seeds are the first rows held, so they count against the limit before anything is
  // interned.
  if (focus_nodes.size() > options.row_limit) return too_many_rows(context);
  Rows seeds;
  seeds.reserve(focus_nodes.size());
  for (std::size_t k = 0; k < focus_nodes.size(); ++k) {
    VZ_ASSIGN_OR_RETURN(TermId id, dataset.dictionary().intern_term(focus_nodes[k]));
    // A focus listed twice gets two seeds with different positions, and so two separate result
    // lists.
    seeds.push_back(NativeRow{{{plan.this_slot, id}}, static_cast<std::uint32_t>(k)});
  }
  VZ_ASSIGN_OR_RETURN(Rows rows, native_join(context, plan.root, std::move(seeds)));
  for (NativeRow& row : rows) {
    VZ_CHECK(row.focus_index < focus_nodes.size(), "row of a focus outside the run");
    result.rows_per_focus[row.focus_index].push_back(std::move(row.slot_values));
  }
  return result;
}

}  // namespace vezuzo::shacl_sparql
