// The algebra path's validation run on the shared synthetic workload
// (people and organisations with a few faulty records). Each size is
// generated once by the workload script, compiled and frozen once; only
// execute_validation is timed. Sizes in people: 10k, 30k and 100k (about
// 1M triples at 100k).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "engine/compiled/preparation.h"
#include "engine/dataset/dataset_views.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "engine/validate/executor.h"
#include "parse/rdf_loader.h"

namespace {

namespace fs = std::filesystem;
using namespace vezuzo;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct Workload {
  compiled::SharedPreparation prep;
  std::unique_ptr<shacl_sparql::SparqlContext> sparql;
  std::unique_ptr<dataset::DatasetTargetAccess> targets;
};

Workload* workload(int people) {
  static std::map<int, std::unique_ptr<Workload>> cache;
  auto& slot = cache[people];
  if (slot) return slot.get();
  fs::path dir = fs::temp_directory_path() / ("vezuzo_validate_bench_" + std::to_string(people));
  fs::create_directories(dir);
  if (!fs::exists(dir / "data.nt")) {
    // Fixed arguments only: a size and our own temporary folder.
    std::string command = "python3 /work/shared/bench/gen.py " + std::to_string(people) + " '" +
                          dir.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0) return nullptr;
  }
  auto shapes = parse::parse_turtle(read_file(dir / "shapes.ttl"), std::nullopt);
  auto data = parse::parse_ntriples(read_file(dir / "data.nt"));
  if (!shapes.ok() || !data.ok()) return nullptr;
  auto compiled = compiled::compile_preparation(std::move(shapes).value());
  if (!compiled.ok()) return nullptr;
  auto frozen = dataset::FrozenDataset::freeze_data_graph(data.value().graph);
  if (!frozen.ok()) return nullptr;
  slot = std::make_unique<Workload>();
  slot->prep = compiled.preparation;
  slot->sparql = std::make_unique<shacl_sparql::SparqlContext>(std::move(frozen).value(), true,
                                                              slot->prep->parse_cache);
  slot->targets = std::make_unique<dataset::DatasetTargetAccess>(slot->sparql->dataset(), false);
  slot->prep->plan();
  return slot.get();
}

void BM_ExecuteValidation(benchmark::State& state) {
  Workload* w = workload(static_cast<int>(state.range(0)));
  if (!w) {
    state.SkipWithError("workload could not be generated or loaded");
    return;
  }
  std::size_t violations = 0;
  for (auto _ : state) {
    validate::ExecutorOutcome outcome =
        validate::execute_validation(*w->targets, w->prep->plan(), *w->sparql, {});
    violations = outcome.violations.size();
    benchmark::DoNotOptimize(outcome);
  }
  state.counters["violations"] = static_cast<double>(violations);
}
BENCHMARK(BM_ExecuteValidation)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
