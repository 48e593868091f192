#pragma once
// Native execution of lowered SHACL-SPARQL queries (NativePlan) over a frozen
// dataset, for a whole list of focus nodes at once, and the semi-naive delta
// computation that tells rule inference which focus nodes may give new
// triples. Rows hold TermIds only; joins never compare RDF terms. Answers are
// those the SPARQL evaluator gives for the query the plan was lowered from.
// Errors: a step holding more rows than the limit ("native query needs more
// than N rows at one step"), and the dictionary's capacity error. A run
// changes the dataset only by interning terms and filling its closure cache.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/result.h"
#include "engine/dataset/frozen_dataset.h"
#include "opt/sparql_native/native_plan.h"
#include "rdf/term.h"
#include "rdf/triple.h"

namespace vezuzo::shacl_sparql {

using dataset::TermId;
using opt::sparql_native::NativePlan;
using opt::sparql_native::Slot;

// The bound slots of a row, ascending by slot; an absent slot is unbound.
using SlotValues = std::vector<std::pair<Slot, TermId>>;

struct NativeRow {
  SlotValues slot_values;
  std::uint32_t focus_index = 0;  // position of the focus node the row descends from
  friend bool operator==(const NativeRow&, const NativeRow&) = default;
};

struct NativeResult {
  // Entry k: the rows of focus node k, in the order the plan produced them.
  std::vector<std::vector<SlotValues>> rows_per_focus;
  bool is_ask = false;
};

// The evaluator's default, so a query fails at the same size on either road.
inline constexpr std::size_t kDefaultNativeRowLimit = 20'000'000;

struct NativeRunOptions {
  // Most rows one plan node (or one PathScan's ends enumeration) may hold.
  std::size_t row_limit = kDefaultNativeRowLimit;
};

// The value of `slot` in a row, none when unbound.
std::optional<TermId> slot_value(const SlotValues& row, Slot slot);

// Runs the plan with one seed row per focus node (the focus bound to the
// plan's this_slot). Focus nodes the data lacks are interned into the overlay.
base::Result<NativeResult> run_native_plan(const NativePlan& plan,
                                           dataset::FrozenDataset& dataset,
                                           const std::vector<rdf::Term>& focus_nodes,
                                           const NativeRunOptions& options = {});

// Delta shortcut of rule inference: the this_slot values of every solution of
// the plan's basic graph pattern that uses at least one delta triple (the
// dataset already holds the delta). None when the plan is not a plain chain
// of triple patterns (with DISTINCT and a projection keeping this), when no
// pattern reads this, or when the patterns cannot be joined along shared
// slots; the caller then runs the rule for every focus node. An empty delta
// gives the empty set.
base::Result<std::optional<dataset::TermIdSet>> native_delta_foci(
    const NativePlan& plan, dataset::FrozenDataset& dataset,
    const std::vector<rdf::Triple>& delta, const NativeRunOptions& options = {});

}  // namespace vezuzo::shacl_sparql
