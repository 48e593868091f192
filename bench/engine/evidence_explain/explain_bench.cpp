// Evidence for the failing foci of the shared synthetic workload, against
// the plain algebra validation of the same data. The data is made
// beforehand by the workload script:
//   python3 gen.py 10000 /tmp/wk
// and its folder named in VEZUZO_WITNESS_BENCH_DATA (default /tmp/wk). The
// workload is loaded, compiled and frozen once; the timed runs are:
//   Validate         execute_validation (the algebra path)
//   WitnessFailing   evidence trees of the (statement, focus) pairs that
//                    validation reported, in one evaluation context
//   WitnessAllFoci   every selected focus: the conformance test, then
//                    evidence for the foci that fail it
//   RunWitnesses     the standalone run over the normalised schema, its own
//                    freeze of the data included

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/shape_eval/preparation.h"
#include "engine/dataset/dataset_views.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "engine/shape_eval/validation_run.h"
#include "engine/evidence/explain/tree_builder.h"
#include "engine/evidence/explain/explain_runs.h"
#include "parse/rdf_loader.h"

namespace {

namespace fs = std::filesystem;
using namespace vezuzo;

// A text in error means that loading stopped early and the other fields may be unset, so the
// benchmarks test it before they touch anything else. The failing list pairs a statement's
// position in the plan with a focus node.
struct Workload {
  shape_eval::SharedPreparation prep;
  parse::ParsedRdf data;
  std::vector<std::pair<std::uint64_t, rdf::Term>> failing;
  std::string error;
};

// Freezes the loaded graph again and wraps it in a new context, so one pass does not start with
// what another left in its context. The parse cache and the functions come from the shared
// preparation, so prep and data must both be set first.
std::unique_ptr<shacl_sparql::SparqlContext> fresh_context(Workload& w) {
  auto frozen = dataset::FrozenDataset::freeze_data_graph(w.data.graph);
  auto ctx = std::make_unique<shacl_sparql::SparqlContext>(std::move(frozen).value(), true,
                                                          w.prep->parse_cache);
  ctx->set_functions(w.prep->sparql_functions);
  return ctx;
}

// Loads on the first call and keeps the result for the life of the process. The library may call a
// benchmark function several times while it settles the number of passes, and those calls find the
// workload ready.
Workload& workload() {
  static Workload* w = [] {
    auto* out = new Workload;
    const char* env = std::getenv("VEZUZO_WITNESS_BENCH_DATA");
    // A variable that is set but empty counts as not set.
    fs::path dir = env && *env ? env : "/tmp/wk";
    auto shapes = parse::read_rdf_file(dir / "shapes.ttl", parse::RdfSyntax::Turtle, std::nullopt);
    auto data = parse::read_rdf_file(dir / "data.nt", parse::RdfSyntax::NTriples, std::nullopt);
    if (!shapes.ok() || !data.ok()) {
      out->error = "cannot read the workload in " + dir.string();
      return out;
    }
    auto compiled = shape_eval::compile_preparation(std::move(shapes).value());
    if (!compiled.ok()) {
      out->error = compiled.error->text();
      return out;
    }
    // Both fields must be filled before fresh_context is called on the next lines, as it reads
    // them.
    out->prep = compiled.preparation;
    out->data = std::move(data).value();
    auto sparql = fresh_context(*out);
    // The target access uses the dataset owned by sparql. It is declared later and so destroyed
    // first, an order the benchmarks below keep too.
    dataset::DatasetTargetAccess targets(sparql->dataset(), false);
    auto outcome = shape_eval::execute_validation(targets, out->prep->plan(), *sparql, {});
    // One entry per reported violation, with nothing merged here. The entries hold their own copy
    // of the focus and stay valid after outcome and sparql are gone.
    for (const auto& v : outcome.violations) out->failing.emplace_back(v.statement_id, v.focus_node);
    return out;
  }();
  return *w;
}

void Validate(benchmark::State& state) {
  Workload& w = workload();
  if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
  for (auto _ : state) {
    // Freezing the data would otherwise be timed along with validation. Both objects are made anew
    // in each pass, so no pass profits from the one before.
    state.PauseTiming();
    auto sparql = fresh_context(w);
    dataset::DatasetTargetAccess targets(sparql->dataset(), false);
    state.ResumeTiming();
    auto outcome = shape_eval::execute_validation(targets, w.prep->plan(), *sparql, {});
    benchmark::DoNotOptimize(outcome.violations.size());
  }
  state.counters["triples"] = static_cast<double>(w.data.graph.size());
  state.counters["failing"] = static_cast<double>(w.failing.size());
}

void WitnessFailing(benchmark::State& state) {
  Workload& w = workload();
  if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
  const opt::ExecutionPlan& plan = w.prep->plan();
  std::size_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sparql = fresh_context(w);
    state.ResumeTiming();
    // Created after the clock resumes, so setting it up counts. One context serves all pairs of
    // the pass.
    shape_eval::EvaluationContext ctx(sparql->dataset(), plan.arena, plan.prefixes, sparql.get());
    std::size_t failures = 0;
    for (const auto& [statement, focus] : w.failing) {
      // The statement id is used directly as an index into the plan, so the violations must come
      // from validating this same plan, as they do in workload().
      auto e = evidence::evidence_of(ctx, focus, plan.statements[statement].shape);
      if (!e.ok()) return state.SkipWithError(e.error().message.c_str());
      // Adds one for each tree that does fail, which can be compared with the number of pairs
      // validation reported.
      failures += e->status() == evidence::EvaluationStatus::Fail;
    }
    // Carries the failure count of the latest pass out of the loop, despite its name.
    nodes = failures;
  }
  state.counters["failures"] = static_cast<double>(nodes);
}

void WitnessAllFoci(benchmark::State& state) {
  Workload& w = workload();
  if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
  const opt::ExecutionPlan& plan = w.prep->plan();
  std::size_t kept = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto sparql = fresh_context(w);
    dataset::DatasetTargetAccess targets(sparql->dataset(), false);
    state.ResumeTiming();
    shape_eval::EvaluationContext ctx(sparql->dataset(), plan.arena, plan.prefixes, sparql.get());
    std::vector<evidence::Failure> failures;
    // Finds the foci itself instead of using the failing list, so selecting them and testing their
    // conformance are part of the time.
    for (const auto& statement : plan.statements) {
      for (const auto& focus : shape_eval::select_planned_focus_nodes(targets, statement.selector, ctx)) {
        // The plain test comes first, so that the costlier evidence is built just for foci that do
        // not conform.
        if (shape_eval::evaluate_shape_atom(ctx, focus, statement.shape).holds) continue;
        auto e = evidence::evidence_of(ctx, focus, statement.shape);
        if (!e.ok()) return state.SkipWithError(e.error().message.c_str());
        // get_if gives null for any other verdict, which is then passed over. The trees are moved
        // into the list and live until the pass ends, so memory is held as in a run that keeps its
        // results.
        if (auto* f = std::get_if<evidence::Failure>(&e->verdict)) failures.push_back(std::move(*f));
      }
    }
    kept = failures.size();
  }
  state.counters["failures"] = static_cast<double>(kept);
}

void RunWitnesses(benchmark::State& state) {
  Workload& w = workload();
  if (!w.error.empty()) return state.SkipWithError(w.error.c_str());
  std::size_t kept = 0;
  for (auto _ : state) {
    // The same graph is given for both graph arguments. Nothing is paused here, so the figure
    // includes preparation that the benchmarks above leave out.
    auto run = evidence::explain_failures(w.data.graph, w.data.graph, *w.prep->normalized_schema);
    if (!run.ok()) return state.SkipWithError(run.error().message.c_str());
    kept = run->size();
  }
  state.counters["failures"] = static_cast<double>(kept);
}

// The order of registration does not matter, since whichever benchmark runs first loads the
// workload.
BENCHMARK(Validate)->Unit(benchmark::kMillisecond);
BENCHMARK(WitnessFailing)->Unit(benchmark::kMillisecond);
BENCHMARK(WitnessAllFoci)->Unit(benchmark::kMillisecond);
BENCHMARK(RunWitnesses)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
