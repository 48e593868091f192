// The W3C report run, the report graph and the property witnesses over
// generated workloads, each frozen once and then timed alone. Workload folders hold data.nt and
// shapes.ttl (a generator such as gen.py N DIR writes both); pass them as
// arguments after the benchmark flags or in VEZUZO_REPORT_BENCH_DIRS,
// separated by ':'. Without any, nothing runs.
//
// Counters: triples, results, report triples, and the heap that the outcome
// and the report graph keep (bytes in all and per result), so growth with
// the data and with the results can be read off.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/data_graph_sink.h"
#include "engine/dataset/dataset_views.h"
#include "engine/evidence/property_witness/property_witness.h"
#include "engine/report/report_graph.h"
#include "engine/report/report_run.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "parse/rdf_loader.h"
#include "rdf/read/reader.h"

namespace {

using namespace vezuzo;

// targets refers to the dataset inside sparql, so it must stay declared after it: members are
// destroyed in reverse order, and targets then goes first.
struct Workload {
  std::string dir;
  parse::ParsedRdf shapes;
  std::unique_ptr<shacl_sparql::SparqlContext> sparql;
  std::unique_ptr<dataset::DatasetTargetAccess> targets;
  std::size_t triples = 0;
};

// Reads the shapes, then streams the data into a frozen dataset. On a failure it prints the reason
// to stderr and returns null, and main then ends the program.
std::unique_ptr<Workload> load(const std::string& dir) {
  auto work = std::make_unique<Workload>();
  work->dir = dir;
  auto shapes = parse::read_rdf_file(dir + "/shapes.ttl", parse::RdfSyntax::Turtle, std::nullopt);
  if (!shapes.ok()) {
    std::fprintf(stderr, "%s/shapes.ttl: %s\n", dir.c_str(), shapes.error().message.c_str());
    return nullptr;
  }
  work->shapes = std::move(shapes).value();
  std::FILE* file = std::fopen((dir + "/data.nt").c_str(), "rb");
  if (!file) {
    std::fprintf(stderr, "%s/data.nt: cannot open\n", dir.c_str());
    return nullptr;
  }
  dataset::DataGraphSink sink;
  base::Status read = rdf::read_file(rdf::ReadSyntax::NTriples, file, {}, sink);
  // Closed before the status is looked at, so the file does not stay open when the read failed.
  std::fclose(file);
  if (!read.ok()) {
    std::fprintf(stderr, "%s/data.nt: %s\n", dir.c_str(), read.error().message.c_str());
    return nullptr;
  }
  std::unique_ptr<dataset::FrozenDataset> frozen = sink.finish();
  // The count has to be read before the next line moves the dataset into the context and leaves
  // frozen null.
  work->triples = frozen->statistics().triple_count;
  work->sparql = std::make_unique<shacl_sparql::SparqlContext>(std::move(frozen), false);
  // The dataset is reached through the context, which owns it from here on.
  work->targets = std::make_unique<dataset::DatasetTargetAccess>(work->sparql->dataset(), false);
  return work;
}

// As the Python layer asks by default: every targeted shape, sorted, Info.
report::ReportOptions options() {
  report::ReportOptions out;
  out.minimum_severity = algebra::Severity::info();
  out.sort_results = true;
  return out;
}

// Bytes that malloc has handed out and not got back. The benchmarks take the difference around a
// call while its result is still alive, which gives what the result keeps and not what was used in
// passing.
std::size_t heap_in_use() { return mallinfo2().uordblks; }

// Times the whole report run on a workload loaded beforehand. The counters describe the last pass,
// as each pass overwrites results and kept.
void BM_W3cRun(benchmark::State& state, Workload* work) {
  std::size_t results = 0, kept = 0;
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    auto outcome = report::validate_report(work->shapes, *work->targets, *work->sparql, options());
    if (!outcome.ok()) {
      state.SkipWithError(outcome.error().message.c_str());
      return;
    }
    // Must come before the outcome is released below, or the difference would no longer show what
    // it holds.
    kept = heap_in_use() - before;
    results = outcome->results.size();
    benchmark::DoNotOptimize(outcome->conforms);
    state.PauseTiming();
    // Assigning a failure destroys the outcome held until now. Doing so with the clock stopped
    // keeps the cost of freeing a large result out of the time.
    outcome = base::fail("released untimed");
    state.ResumeTiming();
  }
  state.counters["triples"] = static_cast<double>(work->triples);
  state.counters["results"] = static_cast<double>(results);
  state.counters["outcome_bytes"] = static_cast<double>(kept);
  // Without results the rate is given as 0 instead of dividing by zero. For example, 1,000,000
  // bytes kept for 2,000 results give 500.
  state.counters["bytes_per_result"] = results ? static_cast<double>(kept) / results : 0;
}

// The validation runs once before the loop, so the time and the heap growth belong to building the
// graph alone. Set beside outcome_bytes of the run above, graph_bytes shows what the graph form
// adds.
void BM_ReportGraph(benchmark::State& state, Workload* work) {
  auto outcome = report::validate_report(work->shapes, *work->targets, *work->sparql, options());
  if (!outcome.ok()) {
    state.SkipWithError(outcome.error().message.c_str());
    return;
  }
  std::size_t triples = 0, kept = 0;
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    rdf::Graph graph = report::build_report_graph(*outcome, work->shapes.graph);
    kept = heap_in_use() - before;
    triples = graph.size();
    state.PauseTiming();
    // Swaps in an empty graph so that the large one is freed while the clock is stopped.
    graph = rdf::Graph();
    state.ResumeTiming();
  }
  const double results = static_cast<double>(outcome->results.size());
  state.counters["triples"] = static_cast<double>(work->triples);
  state.counters["results"] = results;
  state.counters["report_triples"] = static_cast<double>(triples);
  state.counters["graph_bytes"] = static_cast<double>(kept);
  state.counters["bytes_per_result"] = results ? static_cast<double>(kept) / results : 0;
}

// What PreparedValidator.witnesses asks: every targeted shape, Info, no key path.
void BM_PropertyWitnesses(benchmark::State& state, Workload* work) {
  std::size_t witnesses = 0, values = 0;
  for (auto _ : state) {
    auto found = evidence::collect_property_witnesses(work->shapes, *work->targets,
                                                              *work->sparql, std::nullopt, options());
    if (!found.ok()) {
      state.SkipWithError(found.error().message.c_str());
      return;
    }
    witnesses = found->size();
    // Reset in each pass so that the counter shows the values of one pass and not a sum over all
    // of them. Walking the witnesses to count is within the timed part, but small beside
    // collecting them.
    values = 0;
    for (const auto& witness : *found) values += witness.values.size();
    state.PauseTiming();
    // Releases the witnesses untimed, as the report run does with its outcome.
    found = base::fail("released untimed");
    state.ResumeTiming();
  }
  state.counters["triples"] = static_cast<double>(work->triples);
  state.counters["witnesses"] = static_cast<double>(witnesses);
  state.counters["values"] = static_cast<double>(values);
}

// Cuts at each colon and drops empty pieces, so "a::b:" gives a and b. Empty text gives an empty
// list, which main treats as no workload.
std::vector<std::string> split_dirs(const char* text) {
  std::vector<std::string> out;
  std::string current;
  for (const char* c = text; *c; ++c) {
    if (*c == ':') {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current += *c;
    }
  }
  // The last piece has no colon after it and is added here.
  if (!current.empty()) out.push_back(current);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come first: the library takes the flags it knows out of argv and lowers argc, and what
  // remains is read as folder names.
  benchmark::Initialize(&argc, argv);
  std::vector<std::string> dirs(argv + 1, argv + argc);
  // Folders on the command line win; the variable is looked at only when there are none.
  if (dirs.empty()) {
    if (const char* env = std::getenv("VEZUZO_REPORT_BENCH_DIRS")) dirs = split_dirs(env);
  }
  if (dirs.empty()) {
    std::printf("report_bench: no workload given (folders with data.nt and shapes.ttl, as arguments "
                "or in VEZUZO_REPORT_BENCH_DIRS); nothing to run\n");
    return 0;
  }
  // Kept to the end: each workload is frozen once for all its benchmarks.
  static std::vector<std::unique_ptr<Workload>> workloads;
  for (const std::string& dir : dirs) {
    auto work = load(dir);
    // Nothing has been run at this point, since the benchmarks start after the loop, so one
    // unreadable folder ends the program without any timings.
    if (!work) return 1;
    const std::string tag = std::to_string(work->triples) + "_triples";
    // Registered with a plain pointer to the workload. It stays valid when work is moved into the
    // list and when the list grows, because only the unique_ptr moves and not the object. CPU time
    // is counted for the whole process, so other threads' work is included, while the wall clock
    // decides how many passes are run.
    benchmark::RegisterBenchmark(("BM_W3cRun/" + tag).c_str(), BM_W3cRun, work.get())
        ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
    benchmark::RegisterBenchmark(("BM_ReportGraph/" + tag).c_str(), BM_ReportGraph, work.get())
        ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
    benchmark::RegisterBenchmark(("BM_PropertyWitnesses/" + tag).c_str(), BM_PropertyWitnesses, work.get())
        ->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
    workloads.push_back(std::move(work));
  }
  // All workloads are in memory by now. Their size does not disturb the heap counters, which are
  // differences taken around single calls.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
