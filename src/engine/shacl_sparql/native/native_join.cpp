// The node evaluations of a native run. Each node reads its input node's
// complete rows and produces its own; a chain is walked without recursion,
// only UNION branches and EXISTS sub-plans nest (as deep as the lowering
// allowed). Every list is held under the run's row limit.

#include <algorithm>
#include <string>
#include <utility>

#include "base/flat_hash_table.h"
#include "absl/hash/hash.h"
#include "base/interrupt.h"
#include "base/result.h"
#include "engine/shacl_sparql/native/exec_context.h"
#include "engine/shacl_sparql/native/native_filter.h"

namespace vezuzo::shacl_sparql {

namespace {

namespace sn = opt::sparql_native;

// Checks the index before use, since links between nodes are plain indexes into the plan's node
// list.
const sn::PlanNode& node_at(const NativeExecContext& context, sn::NodeIndex index) {
  VZ_CHECK(index < context.plan.nodes.size(), "plan node index outside the plan");
  return context.plan.nodes[index];
}

// The node a chain node reads; none for Seed and Union, which end a chain.
std::optional<sn::NodeIndex> input_of(const sn::PlanNode& node) {
  return std::visit(
      [](const auto& n) -> std::optional<sn::NodeIndex> {
        using T = std::decay_t<decltype(n)>;
        // A node type that starts a chain must be listed here. Every type not listed needs an
        // input member, or the visitor does not compile.
        if constexpr (std::is_same_v<T, sn::Seed> || std::is_same_v<T, sn::Union>) {
          return std::nullopt;
        } else {
          return n.input;
        }
      },
      node);
}

base::Result<Rows> filter_rows(NativeExecContext& context, const sn::NativeExpr& condition,
                               Rows rows) {
  // Compacts in place and keeps the order. If rows 0 and 2 of three pass, row 2 moves to position
  // 1 and the list is cut to two.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    VZ_TRY(base::check_interrupt());
    VZ_ASSIGN_OR_RETURN(Truth truth, eval_native_filter(context, condition, rows[i]));
    // An error drops the row just as False does.
    if (truth != Truth::True) continue;
    // The test avoids moving a row onto itself while nothing has been dropped yet.
    if (kept != i) rows[kept] = std::move(rows[i]);
    ++kept;
  }
  rows.resize(kept);
  return rows;
}

base::Result<Rows> extend_rows(NativeExecContext& context, const sn::NativeExpr& expression,
                               Slot slot, Rows rows) {
  for (NativeRow& row : rows) {
    VZ_ASSIGN_OR_RETURN(std::optional<TermId> value, eval_native_term(context, expression, row));
    // Without a value the row stays in the result with the slot untouched, so BIND does not change
    // the number of rows.
    if (value) bind_slot(row.slot_values, slot, *value);
  }
  return rows;
}

Rows project_rows(const std::vector<Slot>& slots, Rows rows) {
  for (NativeRow& row : rows) {
    // Erasing keeps the remaining entries in ascending slot order, which slot_value relies on.
    // Rows that become equal stay separate until a distinct step.
    std::erase_if(row.slot_values, [&](const std::pair<Slot, TermId>& entry) {
      return std::find(slots.begin(), slots.end(), entry.first) == slots.end();
    });
  }
  return rows;
}

// Hashes the row behind the pointer, not the address. The focus index takes part, as it does in
// operator==, so equal bindings of two focus nodes both survive.
struct RowHash {
  std::size_t operator()(const NativeRow* row) const {
    return absl::HashOf(row->slot_values, row->focus_index);
  }
};
struct RowEq {
  bool operator()(const NativeRow* a, const NativeRow* b) const { return *a == *b; }
};

Rows distinct_rows(Rows rows) {
  Rows out;
  out.reserve(rows.size());
  {
    // The set points into rows, which stays unchanged during the loop, and not into out. The first
    // of several equal rows is kept, so A, B, A becomes A, B.
    base::FlatHashSet<const NativeRow*, RowHash, RowEq> seen;
    seen.reserve(rows.size());
    for (const NativeRow& row : rows)
      if (seen.insert(&row).second) out.push_back(row);
  }
  return out;
}

// One chain node applied to its input node's rows.
base::Result<Rows> apply_node(NativeExecContext& context, sn::NodeIndex index, Rows rows) {
  const sn::PlanNode& node = node_at(context, index);
  if (const auto* scan = std::get_if<sn::TripleScan>(&node)) return scan_rows(context, *scan, rows);
  if (const auto* path = std::get_if<sn::PathScan>(&node)) {
    // compile_plan_paths fills the entry at the same index for each PathScan of the plan, so a gap
    // means the context belongs to a different plan or was not prepared.
    VZ_CHECK(index < context.compiled_paths.size() && context.compiled_paths[index],
             "PathScan without compiled paths");
    return path_scan_rows(context, *path, *context.compiled_paths[index], rows);
  }
  if (const auto* filter = std::get_if<sn::Filter>(&node))
    return filter_rows(context, filter->condition, std::move(rows));
  if (const auto* extend = std::get_if<sn::Extend>(&node))
    return extend_rows(context, extend->expression, extend->slot, std::move(rows));
  if (const auto* project = std::get_if<sn::Project>(&node))
    return project_rows(project->slots, std::move(rows));
  // Seed and Union end a chain and are not passed in here, so what remains is treated as a
  // distinct step.
  return distinct_rows(std::move(rows));
}

}  // namespace

base::Error too_many_rows(const NativeExecContext& context) {
  return base::fail("native query needs more than " + std::to_string(context.options.row_limit) +
                    " rows at one step");
}

void bind_slot(SlotValues& row, Slot slot, TermId id) {
  // Inserting at the lower bound keeps the row sorted: adding slot 2 to slots 1 and 4 puts it
  // between them. A slot that is already bound is overwritten, so callers that need a join check
  // must compare first.
  auto it = std::lower_bound(row.begin(), row.end(), slot,
                             [](const std::pair<Slot, TermId>& e, Slot s) { return e.first < s; });
  if (it != row.end() && it->first == slot) {
    it->second = id;
  } else {
    row.insert(it, {slot, id});
  }
}

base::Result<Rows> native_join(NativeExecContext& context, sn::NodeIndex node, Rows input) {
  // The chain from `node` down to the Seed or Union that starts it.
  std::vector<sn::NodeIndex> chain;
  sn::NodeIndex at = node;
  while (true) {
    std::optional<sn::NodeIndex> next = input_of(node_at(context, at));
    if (!next) break;
    // A plan whose inputs form a cycle would never reach a start node. The check stops it once the
    // chain holds as many entries as the plan has nodes.
    VZ_CHECK(chain.size() < context.plan.nodes.size(), "plan chain longer than the plan");
    chain.push_back(at);
    at = *next;
  }
  Rows rows;
  if (const auto* u = std::get_if<sn::Union>(&node_at(context, at))) {
    // Both branches start from the same rows, so the first gets a copy and the last use may move
    // them.
    VZ_ASSIGN_OR_RETURN(rows, native_join(context, u->left, input));
    VZ_ASSIGN_OR_RETURN(Rows right, native_join(context, u->right, std::move(input)));
    // Each branch can be within the limit while the sum is not: with a limit of 10, two branches
    // of 6 rows fail here.
    if (rows.size() + right.size() > context.options.row_limit) return too_many_rows(context);
    rows.insert(rows.end(), std::make_move_iterator(right.begin()),
                std::make_move_iterator(right.end()));
  } else {
    rows = std::move(input);
  }
  // The chain was collected from the top down, so it runs in reverse. Project over Filter over
  // TripleScan is stored in that order and executed as scan, filter, project.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    VZ_ASSIGN_OR_RETURN(rows, apply_node(context, *it, std::move(rows)));
  }
  return rows;
}

}  // namespace vezuzo::shacl_sparql
