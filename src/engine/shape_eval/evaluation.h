#pragma once
// Shape evaluation: whether a focus term conforms to a shape of an arena.
// Memoised per context and coinductive: a (shape, focus) pair met again while
// it is still being evaluated is assumed to hold at the polarity of its
// recursive component (a negated member is assumed to fail), so recursive
// shapes over cyclic data give the greatest fixed point whichever pair of a
// cycle is met first. Evaluation runs on an explicit stack, so data chains of
// any length through recursive shapes cost heap, not call stack. Results that
// rest on an assumption stay provisional, reused inside their strongly
// connected group of pairs and memoised when its first pair finishes; a
// result on the failing side of its polarity is final at once, and an
// assumption it contradicts drops only the provisional results taken under
// it. Diamond-shaped and cyclic data therefore cost linear time. Only pairs
// on a cycle and deep pairs on a new focus (a run's first, a counted value)
// are memoised: the pairs below them on the same focus are asked again only
// through them. The value constants of a disjunction (an sh:in list) and
// their negations in a conjunction are answered by one look-up for all.
// Node-expression filters nest evaluations; their nesting is capped
// (EvaluationLimits) and the cap fails the expression with a recorded error
// text. Nothing else fails.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/flat_hash_table.h"
#include <absl/container/inlined_vector.h>

#include "algebra/node_expr.h"
#include "algebra/path.h"
#include "algebra/prefixes.h"
#include "algebra/shape_arena.h"
#include "engine/checks/id_paths.h"
#include "engine/dataset/access.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "engine/shape_eval/constant_members.h"
#include "rdf/term.h"

namespace vezuzo::shape_eval {

using algebra::ShapeId;
using TermSet = dataset::TermSet;

struct EvaluationLimits {
  // Node-expression filters evaluated inside node-expression filters.
  std::uint32_t max_expression_nesting = 256;
  // Argument combinations one function expression may call.
  std::uint64_t max_function_calls = 100000;
};

struct EvalResult {
  bool holds = true;
  bool assumption_free = true;
};

class EvaluationContext {
 public:
  // The arena and names must outlive the context; sparql may be null when
  // no Sparql shape, SPARQL target or function expression is met. Over a
  // frozen dataset the memo is keyed by the dataset's term ids.
  EvaluationContext(const dataset::GraphAccess& graph, const algebra::ShapeArena& arena,
                    algebra::Prefixes prefixes, shacl_sparql::SparqlContext* sparql,
                    EvaluationLimits limits = {});
  EvaluationContext(const dataset::FrozenDataset& dataset, const algebra::ShapeArena& arena,
                    algebra::Prefixes prefixes, shacl_sparql::SparqlContext* sparql,
                    EvaluationLimits limits = {});
  EvaluationContext(const EvaluationContext&) = delete;
  EvaluationContext& operator=(const EvaluationContext&) = delete;
  // Flushes the counters into the thread's profile when it was on.
  ~EvaluationContext();

  const dataset::GraphAccess& graph;
  const algebra::ShapeArena& arena;
  algebra::Prefixes prefixes;
  shacl_sparql::SparqlContext* sparql;
  EvaluationLimits limits;
  bool profile_on = false;
  // Every pair takes a memo slot while set: a failure's explanation asks
  // each pair below a failing one again, level by level.
  bool memo_every_pair = false;

  std::uint64_t memo_hits = 0;
  std::uint64_t evaluations = 0;
  std::uint64_t memo_stores = 0;
  std::uint64_t assumed = 0;
  std::uint64_t unmemoised = 0;

  // Texts of limits met during the run, each once, in the order met.
  std::vector<std::string> errors;

  // The frozen dataset under graph, when it is one.
  const dataset::FrozenDataset* dataset() const { return dataset_; }
  // The caller knows the term's id in dataset(): the next evaluation at the
  // term skips the dictionary look-up.
  void assume_key(const rdf::Term& term, dataset::TermId id);

  // The settled result of the pair, if memoised.
  std::optional<bool> memoised(ShapeId shape, const rdf::Term& focus) const;
  // The constant members of an Or or And of the arena, indexed on first ask
  // and kept for the context's life; null when it has fewer than two.
  const ConstantMembers* constant_members(ShapeId shape);
  std::uint64_t memo_size() const;

  struct Internal;  // evaluation machinery, in evaluation.cpp
  friend struct Internal;

 private:
  struct Frame;
  struct Provisional;
  // One entry per pair met: settled (memoised), under evaluation (its
  // frame) or provisional (its place in provisional_). One table keeps a
  // pair to a single lookup on the way in and one on the way out.
  enum class PairState : std::uint8_t { Fails, Holds, Running, Provisional };
  struct Slot {
    PairState state = PairState::Running;
    std::uint32_t at = 0;
  };
  // A focus in the memo: its dataset term id, or, for a term the dictionary
  // did not hold when first met (or a graph that is no dataset), a number of
  // the context's own from 2^32 on. A term keeps the key it was first given.
  using FocusKey = std::uint64_t;
  FocusKey key_of(const rdf::Term& focus);
  std::optional<FocusKey> find_key(const rdf::Term& focus) const;
  // The term a key was given for; valid until the dictionary grows.
  const rdf::Term& term_of_key(FocusKey key) const {
    return key < kOwnKeyStart ? dataset_->term_of(static_cast<dataset::TermId>(key))
                              : own_terms_[key - kOwnKeyStart];
  }
  // Memo keys from here on are the context's own; below are dataset term ids.
  static constexpr FocusKey kOwnKeyStart = FocusKey{1} << 32;

  const dataset::FrozenDataset* dataset_ = nullptr;
  const dataset::TermDictionary* dictionary_ = nullptr;
  base::FlatHashMap<rdf::Term, FocusKey, rdf::TermHash> own_keys_;
  std::deque<rdf::Term> own_terms_;  // by own key, from kOwnKeyStart on
  // The last term keyed: evaluation asks for one focus many times in a row.
  rdf::Term last_term_;
  FocusKey last_key_ = 0;
  // The pairs of one focus sit together: evaluation asks one focus about
  // many shapes in a row, so a row stays in cache where a table per shape
  // would miss once per shape.
  struct Entry {
    ShapeId shape = 0;
    Slot slot;
  };
  using Row = absl::InlinedVector<Entry, 2>;
  // The pair's slot and whether it is new (then Running).
  std::pair<Slot*, bool> find_or_add(ShapeId shape, FocusKey key);
  Slot* find_slot(ShapeId shape, FocusKey key);
  void erase_slot(ShapeId shape, FocusKey key);
  // The focus's place in rows_ plus one, zero when it has no row.
  std::uint32_t row_index(FocusKey key) const;
  // The focus's row, made empty when it has none.
  Row& row_for(FocusKey key);
  // Rows are found by dataset id through a dense index (targets come in id
  // order, so it is read in sequence); own keys go through a hash map. An
  // index entry is the row's place in rows_ plus one, zero for none.
  std::vector<std::uint32_t> dense_rows_;
  base::FlatHashMap<FocusKey, std::uint32_t> own_rows_;
  std::vector<Row> rows_;
  // Counted paths other than a single predicate, compiled to id walks on
  // first use (none when the id walk does not take the path).
  base::FlatHashMap<const algebra::Path*, std::optional<checks::IdPath>> id_paths_;
  // Predicates of the arena's paths by address (the arena outlives the
  // context); none when the data lacks the IRI.
  base::FlatHashMap<const rdf::Term*, std::optional<dataset::TermId>> predicate_ids_;
  // The values of the last few (focus, predicate) pairs read, each a run of
  // ids; emptied when it grows past a few dozen runs.
  struct StepCache {
    struct Run {
      dataset::TermId focus, predicate;
      std::uint32_t begin, end;
    };
    std::vector<Run> runs;
    std::vector<dataset::TermId> ids;
  };
  StepCache step_cache_;
  // The ids a counted path's step reads, kept to spare an allocation per step.
  std::vector<dataset::TermId> step_ids_;
  std::uint64_t settled_ = 0;
  std::vector<Frame> frames_;
  std::vector<FocusKey> value_stack_;  // the open counts' values, see Frame
  std::vector<Provisional> provisional_;
  // Per shape: +1 or -1 inside a recursive component, 0 outside; filled on
  // the first pair that is no term test.
  std::vector<std::int8_t> polarity_;
  // Per shape: 1 when only term tests and connectives lie below it.
  std::vector<std::uint8_t> shallow_;
  // Per shape: its place in constants_ plus one; 0 before it is asked for,
  // kNoConstants when it has too few constant members.
  std::vector<std::uint32_t> constant_slots_;
  std::deque<ConstantMembers> constants_;
  static constexpr std::uint32_t kNoConstants = ~std::uint32_t{0};
  std::uint64_t next_index_ = 0;
  std::uint32_t expression_nesting_ = 0;
};

// Whether a value test (TestConst, TestType, TestKind) holds at the term,
// as evaluation decides it; none for any other shape. It needs no context:
// callers that only test values skip the memo.
std::optional<bool> value_test_holds(const algebra::Shape& shape, const rdf::Term& term);

// The conformance test; the shape id must index the context's arena.
EvalResult evaluate_shape_atom(EvaluationContext& ctx, const rdf::Term& focus, ShapeId shape);

// The terms a node expression yields at the focus. A filter evaluation that
// rested on an assumption clears *assumption_free (never sets it).
TermSet eval_node_expression_set(EvaluationContext& ctx, const rdf::Term& focus,
                                 const algebra::NodeExpr& expr, bool* assumption_free);

// Lt (or_equal false) and Le: every path value compares below (or equal to)
// every value of the predicate; either set empty holds.
bool compare_path_values(const dataset::GraphAccess& graph, const rdf::Term& focus,
                         const algebra::Path& path, const rdf::Term& predicate, bool or_equal);

// The predicates of the focus's outgoing edges outside the allowed set
// (IRI terms, ascending by text, no repeats), as the Closed test sees them.
std::vector<rdf::Term> unexpected_predicates(const dataset::GraphAccess& graph,
                                             const rdf::Term& focus,
                                             const std::vector<rdf::Term>& allowed);

// Whether every term is the literal "true" typed xsd:boolean; empty fails.
bool expression_set_holds(const TermSet& values);

}  // namespace vezuzo::shape_eval
