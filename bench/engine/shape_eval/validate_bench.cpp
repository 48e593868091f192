// The algebra path's validation run on the shared synthetic workload
// (people and organisations with a few faulty records). The data is made
// beforehand by the workload script, one folder per size:
//   python3 gen.py 10000 /tmp/vz-10k; python3 gen.py 100000 /tmp/vz-100k ...
// and the folders are named, colon separated, in VEZUZO_VALIDATE_BENCH_DATA
// (or as arguments). Each folder is loaded, compiled and frozen once; only
// execute_validation is timed. Without folders nothing runs.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/shape_eval/preparation.h"
#include "engine/dataset/dataset_views.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "engine/shape_eval/validation_run.h"
#include "parse/rdf_loader.h"

namespace {

namespace fs = std::filesystem;
using namespace vezuzo;

struct Workload {
  shape_eval::SharedPreparation prep;
  std::unique_ptr<shacl_sparql::SparqlContext> sparql;
  std::unique_ptr<dataset::DatasetTargetAccess> targets;
  std::size_t triples = 0;
};

// Loaded on first use, so a filtered run loads only what it times.
Workload* load(const fs::path& dir, std::string& error) {
  auto shapes = parse::read_rdf_file(dir / "shapes.ttl", parse::RdfSyntax::Turtle, std::nullopt);
  if (!shapes.ok()) return error = "shapes.ttl: " + shapes.error().message, nullptr;
  auto data = parse::read_rdf_file(dir / "data.nt", parse::RdfSyntax::NTriples, std::nullopt);
  if (!data.ok()) return error = "data.nt: " + data.error().message, nullptr;
  auto compiled = shape_eval::compile_preparation(std::move(shapes).value());
  if (!compiled.ok()) return error = compiled.error->text(), nullptr;
  auto frozen = dataset::FrozenDataset::freeze_data_graph(data.value().graph);
  if (!frozen.ok()) return error = frozen.error().message, nullptr;
  auto w = new Workload;
  w->triples = data.value().graph.size();
  w->prep = compiled.preparation;
  w->sparql = std::make_unique<shacl_sparql::SparqlContext>(std::move(frozen).value(), true,
                                                           w->prep->parse_cache);
  w->sparql->set_functions(w->prep->sparql_functions);
  w->targets = std::make_unique<dataset::DatasetTargetAccess>(w->sparql->dataset(), false);
  w->prep->plan();
  return w;
}

void execute_validation_on(benchmark::State& state, const fs::path& dir) {
  static std::map<fs::path, std::unique_ptr<Workload>> cache;
  std::unique_ptr<Workload>& slot = cache[dir];
  if (!slot) {
    std::string error;
    slot.reset(load(dir, error));
    if (!slot) {
      state.SkipWithError(("cannot load " + dir.string() + ": " + error).c_str());
      return;
    }
  }
  Workload& w = *slot;
  std::size_t violations = 0;
  for (auto _ : state) {
    shape_eval::ValidationRunOutcome outcome =
        shape_eval::execute_validation(*w.targets, w.prep->plan(), *w.sparql, {});
    violations = outcome.violations.size();
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["triples"] = static_cast<double>(w.triples);
  state.counters["violations"] = static_cast<double>(violations);
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(':', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; ++i) dirs.emplace_back(argv[i]);
  if (const char* env = std::getenv("VEZUZO_VALIDATE_BENCH_DATA")) {
    for (std::string& d : split(env)) dirs.push_back(std::move(d));
  }
  if (dirs.empty()) {
    std::cout << "validate_bench: no workload folders (set VEZUZO_VALIDATE_BENCH_DATA or pass "
                 "folders made by gen.py); nothing to run\n";
    return 0;
  }
  for (const std::string& d : dirs) {
    fs::path dir(d);
    benchmark::RegisterBenchmark(("BM_ExecuteValidation/" + dir.filename().string()).c_str(),
                                 execute_validation_on, dir)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
