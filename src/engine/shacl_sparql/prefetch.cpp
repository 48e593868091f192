/*
 * Computes the rows of one constraint for many focus nodes together and leaves them in the
 * compiled constraint. A native plan is preferred; otherwise the query runs once on the evaluator
 * with this as an ordinary result column, after a series of checks that return without error when
 * a batch does not apply. Both routes fill a local cache and move it into the compiled constraint
 * only when it is complete. The cache has two parts, the set of focus nodes answered and the rows
 * of those that have some, so a node in the set without rows is known to have none.
 */
#include "engine/shacl_sparql/prefetch.h"

#include <chrono>

#include "base/interrupt.h"
#include "engine/dataset/profile.h"
#include "engine/shacl_sparql/batch_safety.h"
#include "engine/shacl_sparql/compiled_constraint.h"
#include "engine/shacl_sparql/pattern_tests.h"

namespace vezuzo::shacl_sparql {

namespace {

// Focus nodes per native run: bounds the rows held at once.
constexpr std::size_t kNativeChunk = 4096;

// The batch form of the compiled query; none where it would differ.
std::optional<sparql::Query> batch_query(const sparql::Query& compiled) {
  sparql::Query query;
  query.dataset = compiled.dataset;
  query.base_iri = compiled.base_iri;
  query.form = sparql::QueryForm::Select;
  if (compiled.form == sparql::QueryForm::Select) {
    // The column this has to be in the result, or a row could not be assigned to its focus node.
    auto extended = extend_projection(compiled.pattern, "this");
    if (!extended) return std::nullopt;
    query.pattern = std::move(*extended);
  } else {
    // One row per focus with a solution, as the per-focus ASK gives one.
    query.pattern = sparql::GraphPattern::distinct(
        sparql::GraphPattern::project(compiled.pattern, {sparql::Variable("this")}));
  }
  return query;
}

// Called after the cache is stored, so a batch that failed or did not apply is not recorded. The
// callers take start after compiling, which keeps compile time out of the figure.
void record(const std::string& label, dataset::ExecutionKind kind,
            std::chrono::steady_clock::time_point start) {
  auto elapsed = std::chrono::steady_clock::now() - start;
  dataset::record_query(
      label, kind,
      std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count()));
}

// A native plan seeds one row per focus node, so a run for many focus nodes
// answers each exactly as its own run would: every kind of focus is covered.
base::Status prefetch_native(SparqlContext& context, CompiledConstraint& compiled,
                             const std::vector<rdf::Term>& focus_nodes, const std::string& label,
                             std::chrono::steady_clock::time_point start) {
  std::vector<rdf::Term> foci;
  PrefetchCache cache;
  // The insert tells whether the focus node is new, so a repeated one is run once and foci keeps
  // the order of first appearance.
  for (const auto& focus : focus_nodes)
    if (cache.prefetched.insert(focus).second) foci.push_back(focus);
  shacl_sparql::NativeRunOptions options;
  options.row_limit = context.row_limit();
  // 10000 distinct focus nodes give chunks of 4096, 4096 and 1808, the last one cut by the min.
  for (std::size_t begin = 0; begin < foci.size(); begin += kNativeChunk) {
    VZ_TRY(base::check_interrupt_now());
    std::vector<rdf::Term> chunk(foci.begin() + std::ptrdiff_t(begin),
                                 foci.begin() + std::ptrdiff_t(std::min(foci.size(), begin + kNativeChunk)));
    VZ_ASSIGN_OR_RETURN(shacl_sparql::NativeResult result,
                        shacl_sparql::run_native_plan(*compiled.native_plan, context.dataset(), chunk,
                                                     options));
    // The results are parallel to the chunk: entry i holds the rows of chunk[i].
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      auto rows = native_constraint_rows(context, compiled, result.rows_per_focus[i]);
      if (!rows.empty()) cache.rows_by_focus.emplace(chunk[i], std::move(rows));
    }
  }
  compiled.prefetch = std::move(cache);
  record(label, dataset::ExecutionKind::Native, start);
  return {};
}

}  // namespace

base::Status prefetch_sparql_constraint(SparqlContext& context,
                                        const algebra::SparqlConstraint& constraint,
                                        const std::vector<rdf::Term>& focus_nodes) {
  VZ_ASSIGN_OR_RETURN(std::shared_ptr<CompiledConstraint> compiled,
                      compile_constraint(context, constraint));
  // With fewer than two focus nodes a batch saves no run. A cache that is already there is kept as
  // it is, whatever focus nodes are passed now.
  if (compiled->prefetch || focus_nodes.size() < 2) return {};
  std::string label = query_profile_label(constraint.query);
  auto start = std::chrono::steady_clock::now();
  if (compiled->native_plan && context.native_execution())
    return prefetch_native(context, *compiled, focus_nodes, label, start);

  const sparql::Query& query = compiled->query;
  if (query.form != sparql::QueryForm::Select && query.form != sparql::QueryForm::Ask) return {};
  if (!runs_same_in_batch(query.pattern, "this")) return {};
  std::unordered_set<rdf::Term, rdf::TermHash> focus_set;
  std::size_t iri_count = 0;
  for (const auto& focus : focus_nodes) {
    // A focus node that is not an IRI stays out of the set, so the cache makes no claim about it.
    if (!focus.is_iri()) continue;
    ++iri_count;
    focus_set.insert(focus);
  }
  if (iri_count < 2) return {};
  std::optional<sparql::Query> batch = batch_query(query);
  if (!batch) return {};

  // Only the static bindings are pre-bound. Since this stays free, a single run yields the
  // solutions of all focus nodes.
  VZ_ASSIGN_OR_RETURN(sparql::QueryResults results,
                      run_prebound(context, std::move(*batch), compiled->static_bindings,
                                   make_query_evaluator(context)));
  if (results.kind() != sparql::ResultKind::Solutions) return {};
  int this_column = -1;
  for (std::size_t i = 0; i < results.variables().size(); ++i)
    if (results.variables()[i].name == "this") this_column = int(i);
  if (this_column < 0) return {};

  Bindings excluded = compiled->static_bindings;
  // solution_row compares names only, so the empty term is never read. The entry keeps this out of
  // the rows, as in a run where it is pre-bound.
  excluded.emplace_back("this", rdf::Term());
  PrefetchCache cache;
  while (true) {
    VZ_TRY(base::check_interrupt());
    VZ_ASSIGN_OR_RETURN(std::optional<sparql::Solution> solution, results.next_solution());
    if (!solution) break;
    const auto& focus = (*solution)[std::size_t(this_column)];
    // A free this also matches nodes that were not asked for, and their rows are dropped here.
    if (!focus || !focus_set.contains(*focus)) continue;
    cache.rows_by_focus[*focus].push_back(
        constraint_row(solution_row(results.variables(), *solution, excluded)));
  }
  // The loop looks up focus_set, so it can be moved only now. It brings in the focus nodes that
  // had no rows as well.
  cache.prefetched = std::move(focus_set);
  compiled->prefetch = std::move(cache);
  record(label, dataset::ExecutionKind::Evaluator, start);
  return {};
}

}  // namespace vezuzo::shacl_sparql
