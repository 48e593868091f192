// One SPARQL-based constraint over 100,000 focus nodes of a 1,000,000-triple
// dataset: every focus evaluated after a prefetch (native where the query
// lowers, one evaluator batch run where it does not) against every focus
// run on the evaluator one by one.
//
// Data: 100,000 subjects ex:s<i>, each with ten triples: ex:p with an
// integer (every 50th negative), ex:q to another subject, ex:type, and
// seven ex:a<k> literals.

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/shacl_sparql/compiled_constraint.h"
#include "engine/shacl_sparql/prefetch.h"

namespace vezuzo::shacl_sparql {
namespace {

constexpr int kSubjects = 100'000;

rdf::Term ex(const std::string& local) { return rdf::Term::iri("http://ex/" + local); }

struct Workload {
  std::unique_ptr<dataset::FrozenDataset> dataset;
  std::vector<rdf::Term> foci;
};

Workload& workload() {
  static Workload w = [] {
    rdf::Graph graph;
    rdf::Term p = ex("p"), q = ex("q"), type = ex("type"), cls = ex("C");
    std::vector<rdf::Term> extra;
    for (int k = 0; k < 7; ++k) extra.push_back(ex("a" + std::to_string(k)));
    Workload out;
    for (int i = 0; i < kSubjects; ++i) {
      rdf::Term s = ex("s" + std::to_string(i));
      out.foci.push_back(s);
      int value = i % 50 == 0 ? -i : i;
      graph.insert(s, p, rdf::Term::typed_literal(std::to_string(value),
                                                  "http://www.w3.org/2001/XMLSchema#integer"));
      graph.insert(s, q, ex("s" + std::to_string((i * 7 + 1) % kSubjects)));
      graph.insert(s, type, cls);
      for (int k = 0; k < 7; ++k) graph.insert(s, extra[std::size_t(k)], rdf::Term::literal(std::to_string(i + k)));
    }
    out.dataset = std::move(dataset::FrozenDataset::freeze_data_graph(graph)).value();
    return out;
  }();
  return w;
}

const char* kNegative =
    "PREFIX ex: <http://ex/>\nSELECT $this ?v WHERE { $this ex:p ?v . FILTER (?v < 0) }";
const char* kSelfLink =
    "PREFIX ex: <http://ex/>\nSELECT $this ?o WHERE { $this ex:q ?o . FILTER (?o = $this) }";

// Evaluates every focus; with prefetch, after one prefetch call.
void run(benchmark::State& state, const char* query, bool prefetch, bool native, int foci) {
  Workload& w = workload();
  algebra::SparqlConstraint constraint;
  constraint.query = query;
  std::vector<rdf::Term> focus(w.foci.begin(), w.foci.begin() + foci);
  std::size_t failing = 0;
  double prefetch_cpu_ms = 0;
  for (auto _ : state) {
    // A fresh context per run, so no cache carries over; the dataset is lent.
    SparqlContext context(std::move(w.dataset), false);
    context.set_native_execution(native);
    std::clock_t before = std::clock();
    if (prefetch && !prefetch_sparql_constraint(context, constraint, focus).ok())
      state.SkipWithError("prefetch failed");
    prefetch_cpu_ms = double(std::clock() - before) * 1000.0 / CLOCKS_PER_SEC;
    failing = 0;
    for (const auto& f : focus) {
      auto rows = eval_sparql_constraint(context, constraint, f);
      if (!rows.ok()) {
        state.SkipWithError(rows.error().message.c_str());
        break;
      }
      failing += !rows->empty();
    }
    w.dataset = std::move(context).into_dataset();
  }
  state.counters["foci"] = double(foci);
  state.counters["prefetch_cpu_ms"] = prefetch_cpu_ms;
  state.counters["failing"] = double(failing);
}

void BM_NegativeValue_Prefetch(benchmark::State& state) { run(state, kNegative, true, true, kSubjects); }
void BM_NegativeValue_PerFocusEvaluator(benchmark::State& state) {
  run(state, kNegative, false, false, kSubjects);
}
void BM_SelfLink_NativePrefetch(benchmark::State& state) { run(state, kSelfLink, true, true, kSubjects); }
void BM_SelfLink_NativePerFocus(benchmark::State& state) { run(state, kSelfLink, false, true, kSubjects); }
void BM_SelfLink_PerFocusEvaluator(benchmark::State& state) {
  run(state, kSelfLink, false, false, kSubjects);
}

BENCHMARK(BM_NegativeValue_Prefetch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NegativeValue_PerFocusEvaluator)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SelfLink_NativePrefetch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelfLink_NativePerFocus)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SelfLink_PerFocusEvaluator)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vezuzo::shacl_sparql

BENCHMARK_MAIN();
