// One SPARQL constraint ("values of ex:p must not be negative") over 100,000
// focus nodes of a 1,000,000-triple graph: the native plan run once for all
// foci against the evaluator run once per focus.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/eval_view.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/shacl_sparql/native/dataset_statistics.h"
#include "engine/shacl_sparql/native/native_run.h"
#include "opt/sparql_native/lowering.h"
#include "sparql/eval/evaluator.h"
#include "sparql/parser/query_parser.h"

namespace {

using namespace vezuzo;

constexpr int kFoci = 100000;
constexpr int kTriplesPerFocus = 10;  // 1,000,000 triples in all

// The filter looks at the text of the value, so "-100" passes and gives a row. For i = 0 the
// negated value still prints as "0", which leaves 999 matching foci, n100 to n99900.
const char* kQuery =
    "PREFIX ex: <http://ex/>\n"
    "SELECT $this WHERE { $this ex:p ?v . FILTER (STRSTARTS(STR(?v), \"-\")) }";

struct Workload {
  std::unique_ptr<dataset::FrozenDataset> dataset;
  std::vector<rdf::Term> foci;
  sparql::Query query;
};

Workload& workload() {
  // Built on the first call and then shared by the three benchmarks, each of which fetches it
  // before its loop, so building the data is not timed.
  static Workload* w = [] {
    auto* out = new Workload;
    rdf::Graph graph;
    graph.reserve(std::size_t{kFoci} * kTriplesPerFocus);
    const rdf::Term p = rdf::Term::iri("http://ex/p");
    const std::string xsd_int = "http://www.w3.org/2001/XMLSchema#integer";
    for (int i = 0; i < kFoci; ++i) {
      rdf::Term focus = rdf::Term::iri("http://ex/n" + std::to_string(i));
      out->foci.push_back(focus);
      // One focus in a hundred has a negative value.
      const int value = i % 100 == 0 ? -i : i;
      graph.insert(focus, p, rdf::Term::typed_literal(std::to_string(value), xsd_int));
      // Nine links join the ex:p triple to make ten per focus. The modulo wraps at the end, so
      // n99999 with k = 1 points to n0 and each link leads to an existing focus.
      for (int k = 1; k < kTriplesPerFocus; ++k)
        graph.insert(focus, rdf::Term::iri("http://ex/q" + std::to_string(k)),
                     rdf::Term::iri("http://ex/n" + std::to_string((i + k) % kFoci)));
    }
    out->dataset = std::move(*dataset::FrozenDataset::freeze_data_graph(graph));
    out->query = std::move(*sparql::parse_query(kQuery));
    return out;
  }();
  return *w;
}

// Statistics and lowering come before the loop, so the time covers only the plan run over the
// whole focus list and the count of its results.
void NativeBatch(benchmark::State& state) {
  Workload& w = workload();
  shacl_sparql::FrozenDatasetStatistics statistics(*w.dataset);
  auto lowered = opt::sparql_native::lower_sparql_native(w.query, &statistics);
  if (!lowered.lowered()) {
    state.SkipWithError(lowered.reason.c_str());
    return;
  }
  std::size_t failing = 0;
  for (auto _ : state) {
    auto result = shacl_sparql::run_native_plan(*lowered.plan, *w.dataset, w.foci);
    // Reset in each iteration, so the counter reports one pass and not a sum over iterations. A
    // focus adds one however many rows it has.
    failing = 0;
    for (const auto& rows : result->rows_per_focus) failing += !rows.empty();
    benchmark::DoNotOptimize(failing);
  }
  state.counters["failing_foci"] = static_cast<double>(failing);
}
BENCHMARK(NativeBatch)->Unit(benchmark::kMillisecond);

// The query is prepared once and "this" is bound anew before each execution. Only the first
// solution is fetched, since one row is enough to count the focus, which keeps the count
// comparable with NativeBatch.
void EvaluatorPerFocus(benchmark::State& state) {
  Workload& w = workload();
  auto prepared = sparql::PreparedQuery::prepare(w.query);
  dataset::DatasetEvalView view(*w.dataset);
  std::size_t failing = 0;
  for (auto _ : state) {
    failing = 0;
    for (const rdf::Term& focus : w.foci) {
      (void)prepared->pre_bind("this", focus);
      auto results = prepared->execute(view);
      auto first = results->next_solution();
      failing += first.ok() && first->has_value();
    }
    benchmark::DoNotOptimize(failing);
  }
  state.counters["failing_foci"] = static_cast<double>(failing);
}
// One iteration already executes the query 100,000 times, so the count is fixed instead of left to
// the library.
BENCHMARK(EvaluatorPerFocus)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace


namespace {
// The floor under the native run: looking up every focus node once.
void InternFociOnly(benchmark::State& state) {
  Workload& w = workload();
  for (auto _ : state)
    for (const vezuzo::rdf::Term& focus : w.foci)
      benchmark::DoNotOptimize(w.dataset->dictionary().intern_term(focus));
}
BENCHMARK(InternFociOnly)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
