#pragma once
// The state of one native run, shared by the node evaluations, the FILTER
// evaluation and EXISTS sub-plans: the plan, the dataset, the compiled paths
// of PathScan nodes, the row limit. Internal to the executor.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/shacl_sparql/native/native_run.h"
#include "engine/shacl_sparql/native/path_closure.h"
#include "sparql/eval/functions/builtins.h"

namespace vezuzo::shacl_sparql {

using Rows = std::vector<NativeRow>;

struct NativeExecContext {
  const NativePlan& plan;
  dataset::FrozenDataset& dataset;
  NativeRunOptions options;
  // One entry per plan node; set for PathScan nodes.
  std::vector<std::optional<CompiledPathPair>> compiled_paths;
  // The evaluator's string functions need one (made on first use).
  std::optional<sparql::FunctionContext> functions;

  sparql::FunctionContext& function_context() {
    if (!functions) functions.emplace();
    return *functions;
  }
};

// The error for a step past the row limit.
base::Error too_many_rows(const NativeExecContext& context);

base::Result<std::vector<std::optional<CompiledPathPair>>> compile_plan_paths(
    const NativePlan& plan, dataset::FrozenDataset& dataset);

// Rows of plan node `node` when its Seed yields `input`.
base::Result<Rows> native_join(NativeExecContext& context, opt::sparql_native::NodeIndex node,
                               Rows input);

// The rows of one triple pattern on each input row (index nested loop).
base::Result<Rows> scan_rows(NativeExecContext& context,
                             const opt::sparql_native::TripleScan& scan, const Rows& input);

// The rows of a closure PathScan on each input row.
base::Result<Rows> path_scan_rows(NativeExecContext& context,
                                  const opt::sparql_native::PathScan& scan,
                                  const CompiledPathPair& paths, const Rows& input);

// Binds slot to id in a sorted row; a slot already bound is replaced.
void bind_slot(SlotValues& row, Slot slot, TermId id);

}  // namespace vezuzo::shacl_sparql
