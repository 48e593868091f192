#pragma once
// The evaluator's engine room: a query's variables become slots of a Row of
// term ids; every algebra node opens as a cursor of rows under a seed row
// (the bindings already fixed: pre-bound variables, the outer solution of
// EXISTS or LATERAL), which every produced row contains. Expression errors
// are none; failures that end the run (SERVICE, depth, row limit) are Errors.

#include <array>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/flat_hash_table.h"

#include "base/result.h"
#include "rdf/id_table.h"
#include "rdf/literal_view.h"
#include "sparql/algebra/query.h"
#include "sparql/eval/functions/builtins.h"
#include "sparql/eval/functions/regex.h"
#include "sparql/eval/functions/string_functions.h"
#include "sparql/eval/eval_dataset.h"
#include "sparql/eval/evaluator_options.h"
#include "xsd/small_number.h"
#include "xsd/value.h"

namespace vezuzo::sparql::eval {

inline constexpr TermId kUnbound = std::numeric_limits<TermId>::max();
using Row = std::vector<TermId>;
using Rows = std::vector<Row>;

class RowCursor;
using CursorPtr = std::unique_ptr<RowCursor>;

inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// Deepest nesting of patterns, expressions and paths that is evaluated.
inline constexpr int kMaxDepth = 400;

// Slot numbers for every variable and pattern blank node of a query.
class SlotTable {
 public:
  int slot(const std::string& name);
  int find(const std::string& name) const;
  std::size_t size() const { return names_.size(); }
  const std::string& name(int slot) const { return names_[slot]; }
  static std::string blank_key(const rdf::Term& blank) { return "_:" + std::string(blank.value()); }

 private:
  std::unordered_map<std::string, int> slots_;
  std::vector<std::string> names_;
};

// Collects every variable name of a query into the table (explicit stack).
base::Status collect_slots(const Query& query, SlotTable& slots);
// The same for an expression: the variables it reads and every name its
// EXISTS patterns hold.
void collect_slots(const Expression& expr, SlotTable& slots);
// The same for a pattern: every name it holds, bound by its rows or not.
void collect_slots(const GraphPattern& pattern, SlotTable& slots);
// Whether an expression, or a pattern of its EXISTS, calls RAND, UUID,
// STRUUID or BNODE: values that differ per call, or are drawn from the whole
// row under a minting key, not from their arguments.
bool mints_values(const Expression& expr);

// Which graph patterns currently match: the active default graph or one named graph.
struct ActiveGraph {
  bool is_default = true;
  TermId name = 0;
};

class Executor {
 public:
  Executor(EvalDataset& dataset, const EvaluatorOptions& options, SlotTable& slots,
           const Query& query);

  // The pattern's rows, computed as they are pulled.
  base::Result<CursorPtr> open(const GraphPattern& pattern, const Row& seed,
                               const ActiveGraph& graph);
  // The same, opened later by a cursor made at nesting depth `depth`.
  base::Result<CursorPtr> open_at(int depth, const GraphPattern& pattern, const Row& seed,
                                  const ActiveGraph& graph);
  int depth() const { return depth_; }
  // Runs fn as if at nesting depth `depth` (a cursor's, when it is pulled).
  template <class Fn>
  auto at_depth(int depth, Fn&& fn) {
    const int saved = depth_;
    depth_ = depth;
    auto result = fn();
    depth_ = saved;
    return result;
  }
  // Up to limit rows of the pattern, all held; fails past the row limit.
  base::Result<Rows> eval(const GraphPattern& pattern, const Row& seed, const ActiveGraph& graph,
                          std::size_t limit = kNoLimit);
  // The value of an expression for a row; none for a SPARQL error.
  std::optional<rdf::Term> value(const Expression& expr, const Row& row, const ActiveGraph& graph);
  std::optional<bool> truth(const Expression& expr, const Row& row, const ActiveGraph& graph);
  // The id of that value; a variable's or constant's is the one it has, and a
  // computed number or string is looked up before a term is made for it.
  std::optional<TermId> value_id(const Expression& expr, const Row& row, const ActiveGraph& graph);
  // A comparison (=, sameTerm, <, ...) as a plain answer; none for an error.
  std::optional<bool> compare(const Expression& expr, const Row& row, const ActiveGraph& graph);

  Row empty_row() const { return Row(slots_.size(), kUnbound); }
  EvalDataset& dataset() { return dataset_; }
  SlotTable& slots() { return slots_; }
  FunctionContext& functions() { return functions_; }
  // Slots never cleared by a sub-select's projection (pre-bound variables).
  std::vector<bool>& fixed_slots() { return fixed_; }
  // The first run-ending failure met inside an expression (EXISTS).
  std::optional<base::Error>& failure() { return failure_; }
  // Slots of the seed being opened whose values a join supplied (the
  // seeded side of a join), as opposed to values substituted into the
  // pattern (pre-bound, EXISTS, LATERAL): a path's zero-length match on a
  // join-supplied node must find that node in the graph. Cursors that open
  // inputs later keep the mask they were opened under.
  const std::vector<bool>& join_bound() const { return join_bound_; }

  // Terms the data holds keep their ids (and spelling); any other term a run
  // meets (a computed value, a constant the data lacks) gets a run-local id
  // counted down from kUnbound, dropped with the run. Local ids match no quad.
  rdf::Term term(TermId id) const {
    return is_local(id) ? local_terms_[kUnbound - 1 - id] : dataset_.term(id);
  }
  // The term of an id without a copy, to be read at once (a custom function
  // may grow the dataset's tables); null when the dataset makes its terms
  // on request.
  const rdf::Term* term_ptr(TermId id) const {
    return is_local(id) ? &local_terms_[kUnbound - 1 - id] : dataset_.term_ptr(id);
  }
  TermId intern(const rdf::Term& t);
  // As intern(), for a literal not yet made a term: made only when new.
  TermId intern_literal(const rdf::LiteralView& literal);
  bool is_local(TermId id) const { return id != kUnbound && id >= local_floor_; }
  // The triple patterns a path stands for (path_as_triples), made once per run.
  const Bgp* path_triples(const PathPattern& path);
  // Resolves a pattern position: its constant id, the row's value, or unbound.
  TermId resolve(const TermPattern& position, const Row& row);
  int slot_of(const TermPattern& position) const;

  // Quads of the active graph matching a pattern.
  template <class Sink>
  void scan(std::optional<TermId> s, std::optional<TermId> p, std::optional<TermId> o,
            const ActiveGraph& graph, Sink&& sink);
  std::size_t estimate(std::optional<TermId> s, std::optional<TermId> p, std::optional<TermId> o,
                       const ActiveGraph& graph);
  // The named graphs GRAPH ?g ranges over.
  std::vector<TermId> named_graphs();
  // The error for a step that grew past the options' row limit.
  base::Error too_many_rows() const;
  bool over_row_limit(std::size_t rows) const { return rows > options_.row_limit(); }
  bool seeded_joins() const { return options_.seeded_joins(); }
  bool condition_pushdown() const { return options_.condition_pushdown(); }

  // ORDER BY keeps the first `keep` rows only when a LIMIT above it allows.
  base::Result<Rows> eval_order_by(const OrderBy& o, const Row& seed, const ActiveGraph& graph,
                                   std::size_t keep = kNoLimit);

 private:
  base::Result<CursorPtr> open_node(const GraphPattern& pattern, const Row& seed,
                                    const ActiveGraph& graph);
  base::Result<Rows> eval_group(const Group& group, const Row& seed, const ActiveGraph& graph);
  std::optional<rdf::Term> call(const Expression& expr, const Row& row, const ActiveGraph& graph);
  // String values pass between nested string calls as text; false for an error.
  bool text(const Expression& expr, const Row& row, const ActiveGraph& graph, TextValue& out);
  bool text_call(TextOp op, const Expression& call, const Row& row, const ActiveGraph& graph,
                 TextValue& out);
  // A test (STRSTARTS, REGEX...) in a filter: a plain answer, none for an error.
  std::optional<bool> text_test(TextOp op, const Expression& call, const Row& row,
                                const ActiveGraph& graph);
  // The same when an argument is computed (a nested call).
  std::optional<bool> text_test_computed(TextOp op, const Expression& call, const Row& row,
                                         const ActiveGraph& graph);
  // Arithmetic in machine words, when every operand and step fits them
  // (none otherwise, and for errors: number() then answers).
  std::optional<xsd::SmallNumber> small_number(const Expression& expr, const Row& row);
  // Arithmetic on the general road (past machine words, floats, errors).
  std::optional<rdf::Term> general_arithmetic(const Expression& expr, const Row& row,
                                              const ActiveGraph& graph);
  // A numeric expression's value; none for an error or a value that is not a number.
  // Points into the run's cache or at `scratch`, which holds a computed value.
  const xsd::Value* number(const Expression& expr, const Row& row, const ActiveGraph& graph,
                           std::optional<xsd::Value>& scratch);
  // The options' minting key followed by the row's bindings.
  std::string minting_seed(const Row& row) const;
  // What comparisons need of a term, parsed once per id and run.
  struct TermValue {
    bool literal = false, tagged = false;
    std::optional<xsd::Value> value;
    std::optional<xsd::SmallNumber> small;  // the value, when it fits machine words
  };
  const TermValue& term_value(TermId id);
  // = on two ids, from their cached values; none for an error.
  std::optional<bool> equal_ids(TermId a, TermId b);
  // IN whose operands are all variables or constants, on ids; none for an error.
  std::optional<bool> in_ids(const Expression& in, const Row& row);
  // The id of a variable's value or of a constant; kUnbound otherwise.
  TermId operand_id(const Expression& operand, const Row& row);
  [[gnu::noinline]] TermId first_operand_id(const Expression& operand);

  EvalDataset& dataset_;
  const EvaluatorOptions& options_;
  SlotTable& slots_;
  FunctionContext functions_;
  std::vector<bool> fixed_;
  std::vector<bool> join_bound_;
  // Parsed values by id: indexes into a deque, whose elements stay put.
  base::FlatHashMap<TermId, std::uint32_t> term_value_index_;
  std::deque<TermValue> term_values_;
  std::array<TermValue, 2> uncached_values_;  // once the cache is full
  bool uncached_flip_ = false;
  base::FlatHashMap<const Expression*, TermId> operand_ids_;  // slot or constant id
  // REGEX calls whose pattern and flags are constants: compiled once (null:
  // the call is an error on every row).
  base::FlatHashMap<const Expression*, std::shared_ptr<const Regex>> regexes_;
  // The term a string test read last, as its argument: a filter's
  // conjuncts often read one variable in turn. Its views stay valid, as an
  // id names one term for the whole run.
  TermId last_text_id_ = kUnbound;
  TextArg last_text_{};
  // Constant arguments of string tests, read once.
  base::FlatHashMap<const Expression*, TextArg> constant_texts_;
  std::optional<base::Error> failure_;
  int depth_ = 0;
  std::optional<std::vector<TermId>> default_graphs_;  // FROM
  std::optional<std::vector<TermId>> named_graphs_;    // FROM NAMED
  std::unordered_map<const PathPattern*, std::optional<Bgp>> path_triples_;
  // Run-local terms: id kUnbound - 1 - index; a table of their indexes finds
  // them, with no allocation per term.
  std::deque<rdf::Term> local_terms_;  // a deque: borrowed terms stay put
  std::vector<std::size_t> local_hashes_;  // theirs, so growing the table reads no term
  rdf::IdTable local_table_;
  // The local id of a term of this hash that `same` accepts.
  template <class Same>
  std::optional<TermId> find_local(std::size_t hash, Same same) const;
  TermId add_local(rdf::Term t, std::size_t hash);
  TermId local_floor_ = kUnbound;

  friend class DepthGuard;
  friend class JoinBoundScope;
};

// Sets the executor's join-bound mask while alive, restoring the old one.
class JoinBoundScope {
 public:
  JoinBoundScope(Executor& e, std::vector<bool> mask) : e_(e), saved_(std::move(mask)) {
    saved_.swap(e_.join_bound_);
  }
  ~JoinBoundScope() { saved_.swap(e_.join_bound_); }
  JoinBoundScope(const JoinBoundScope&) = delete;
  JoinBoundScope& operator=(const JoinBoundScope&) = delete;

 private:
  Executor& e_;
  std::vector<bool> saved_;
};

bool compatible(const Row& a, const Row& b);
void merge_into(Row& target, const Row& source);

// Counts nesting while alive; too_deep() past kMaxDepth.
class DepthGuard {
 public:
  explicit DepthGuard(Executor& e) : e_(e) { ++e_.depth_; }
  ~DepthGuard() { --e_.depth_; }
  bool too_deep() const { return e_.depth_ > kMaxDepth; }

 private:
  Executor& e_;
};

// Rows of one side hashed on the slots bound in every one of them and in a
// sample row of the other side, so a probe binding those slots visits only
// rows that can be compatible; a probe missing one visits them all.
class JoinIndex {
 public:
  JoinIndex(const Rows& build, const Row& sample);
  // Calls fn(row) for each built row compatible with probe; fn returns false to stop.
  template <class Fn>
  void for_each_compatible(const Row& probe, Fn&& fn) const {
    bool keyed = true;
    for (std::size_t i : key_) keyed = keyed && probe[i] != kUnbound;
    if (!keyed) {
      for (const Row& r : rows_)
        if (compatible(r, probe) && !fn(r)) return;
      return;
    }
    auto [lo, hi] = table_.equal_range(hash(probe));
    for (auto it = lo; it != hi; ++it) {
      const Row& r = rows_[it->second];
      if (compatible(r, probe) && !fn(r)) return;
    }
  }

 private:
  std::size_t hash(const Row& r) const;
  const Rows& rows_;
  std::vector<std::size_t> key_;
  std::unordered_multimap<std::size_t, std::size_t> table_;
};

template <class Sink>
void Executor::scan(std::optional<TermId> s, std::optional<TermId> p, std::optional<TermId> o,
                    const ActiveGraph& graph, Sink&& sink) {
  auto forward = [&](const EvalDataset::Quad& q) { return sink(q); };
  if ((s && is_local(*s)) || (p && is_local(*p)) || (o && is_local(*o))) return;
  if (!graph.is_default) {
    if (is_local(graph.name)) return;
    dataset_.scan(s, p, o, GraphSelector<TermId>::named(graph.name), forward);
  } else if (default_graphs_) {
    for (TermId g : *default_graphs_)
      if (!is_local(g)) dataset_.scan(s, p, o, GraphSelector<TermId>::named(g), forward);
  } else {
    dataset_.scan(s, p, o, GraphSelector<TermId>::default_graph(), forward);
  }
}

}  // namespace vezuzo::sparql::eval
