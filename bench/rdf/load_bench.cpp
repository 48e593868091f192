// Loads a generated N-Triples file of 1,000,000 triples into a Graph and sets
// the time beside serd alone: serd's reader with an empty sink, and the serdi
// tool writing to /dev/null. Prints the ratios and the graph's memory against
// the file size. Set VEZUZO_BENCH_TRIPLES to change the size.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <serd/serd.h>

#include <chrono>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>

#include "ntriples_generator.h"
#include "rdf/read/reader.h"

namespace {

// Set in main before any benchmark runs, since the benchmarks open this path or pass it to a
// command.
std::string g_path;
// The best times start at the largest double so that the first finished pass replaces them through
// std::min. main reads them once the benchmarks are done.
double g_best_load = std::numeric_limits<double>::max();
double g_best_serd = std::numeric_limits<double>::max();
double g_best_serdi = std::numeric_limits<double>::max();
std::size_t g_graph_heap = 0;
std::size_t g_graph_estimate = 0;
std::size_t g_triples = 0;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The timed part covers opening, reading, inserting through the sink and closing. The graph is
// destroyed at the end of the pass, after the clock was read, so freeing it is not counted.
void BM_LoadIntoGraph(benchmark::State& state) {
  for (auto _ : state) {
    // Bytes in use on the malloc heap, taken before the graph exists so that the later difference
    // is what the load left allocated.
    std::size_t heap_before = mallinfo2().uordblks;
    auto start = std::chrono::steady_clock::now();
    vezuzo::rdf::Graph graph;
    vezuzo::rdf::GraphSink sink(graph);
    std::FILE* file = std::fopen(g_path.c_str(), "rb");
    vezuzo::base::Status st =
        vezuzo::rdf::read_file(vezuzo::rdf::ReadSyntax::NTriples, file, {}, sink);
    std::fclose(file);
    double elapsed = seconds_since(start);
    // Checked before the minimum is updated, so a failed pass cannot become the best time.
    if (!st.ok()) {
      state.SkipWithError(st.error().message.c_str());
      return;
    }
    g_best_load = std::min(g_best_load, elapsed);
    // Must be read while the graph is still alive, and after fclose has released the stream's
    // buffer. The heap, estimate and triple figures come from the last pass, not from the fastest
    // one.
    g_graph_heap = mallinfo2().uordblks - heap_before;
    g_graph_estimate = graph.memory_bytes();
    g_triples = graph.size();
    state.SetIterationTime(elapsed);
  }
}

// The reader alone: terms are built and dropped, nothing is stored.
void BM_ReadWithoutGraph(benchmark::State& state) {
  struct CountingSink : vezuzo::rdf::QuadSink {
    std::size_t count = 0;
    // The quad is never moved from, and the empty return value is a success status that lets the
    // reader go on.
    vezuzo::base::Status on_quad(vezuzo::rdf::Quad&&) override {
      ++count;
      return {};
    }
  };
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    CountingSink sink;
    std::FILE* file = std::fopen(g_path.c_str(), "rb");
    vezuzo::base::Status st =
        vezuzo::rdf::read_file(vezuzo::rdf::ReadSyntax::NTriples, file, {}, sink);
    std::fclose(file);
    if (!st.ok()) {
      state.SkipWithError(st.error().message.c_str());
      return;
    }
    // This time is kept in no global, so it appears in the benchmark table but not in the closing
    // ratios.
    state.SetIterationTime(seconds_since(start));
  }
}

SerdStatus ignore_statement(void*, SerdStatementFlags, const SerdNode*, const SerdNode*,
                            const SerdNode*, const SerdNode*, const SerdNode*, const SerdNode*) {
  // Anything but success would tell serd that the statement failed.
  return SERD_SUCCESS;
}

void BM_SerdParseOnly(benchmark::State& state) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // Only the statement callback is set; base, prefix and end events have no handler. Creating
    // and freeing the reader is part of the measured time.
    SerdReader* reader =
        serd_reader_new(SERD_NTRIPLES, nullptr, nullptr, nullptr, nullptr, &ignore_statement, nullptr);
    std::FILE* file = std::fopen(g_path.c_str(), "rb");
    serd_reader_read_file_handle(reader, file, reinterpret_cast<const uint8_t*>("bench"));
    std::fclose(file);
    serd_reader_free(reader);
    double elapsed = seconds_since(start);
    g_best_serd = std::min(g_best_serd, elapsed);
    state.SetIterationTime(elapsed);
  }
}

void BM_SerdiToDevNull(benchmark::State& state) {
  // The single quotes keep a path with spaces together as one shell argument.
  std::string command = "serdi -i ntriples -o ntriples '" + g_path + "' > /dev/null";
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    // The time includes starting the shell and the process. A missing tool also ends here, because
    // the shell then returns a non-zero status.
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("serdi failed or is not installed");
      return;
    }
    double elapsed = seconds_since(start);
    g_best_serdi = std::min(g_best_serdi, elapsed);
    state.SetIterationTime(elapsed);
  }
}

// UseManualTime is what makes the library report the values given to SetIterationTime. Three fixed
// passes keep the run short, and the best of them goes into the summary.
BENCHMARK(BM_LoadIntoGraph)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadWithoutGraph)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SerdParseOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SerdiToDevNull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Peak resident size of the process so far, from /proc (0 when unknown).
double peak_resident_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // Skips the six characters of the label; stod passes over the blanks and stops before the
    // unit. The value is in kB, so 2048 gives 2.0.
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t triples = 1000000;
  if (const char* env = std::getenv("VEZUZO_BENCH_TRIPLES")) triples = std::stoul(env);
  // The data goes beside the executable, in the build tree.
  std::filesystem::path dir = std::filesystem::absolute(argv[0]).lexically_normal().parent_path();
  // The count is part of the name, so each size has its own file: 5000 gives rdf_bench_5000.nt.
  g_path = (dir / ("rdf_bench_" + std::to_string(triples) + ".nt")).string();
  // An existing file is reused as it is. After a change to the generator, delete the old file or
  // the benchmarks go on reading the former data.
  if (!std::filesystem::exists(g_path) &&
      !vezuzo::bench::write_ntriples_file(g_path, triples)) {
    std::cerr << "cannot write " << g_path << "\n";
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto file_size = static_cast<double>(std::filesystem::file_size(g_path));
  std::printf("file: %s, %.1f MB, %zu triples loaded\n", g_path.c_str(), file_size / 1e6, g_triples);
  // A ratio above 1 means the graph load was slower: 2.0 s against 0.5 s prints 4.00.
  std::printf("load into graph: %.3f s; serd parse only: %.3f s (ratio %.2f); "
              "serdi to /dev/null: %.3f s (ratio %.2f)\n",
              g_best_load, g_best_serd, g_best_load / g_best_serd, g_best_serdi,
              g_best_load / g_best_serdi);
  std::printf("graph heap: %.1f MB (%.2fx file size); graph's own estimate %.1f MB; "
              "process peak resident %.1f MB\n",
              static_cast<double>(g_graph_heap) / 1e6, static_cast<double>(g_graph_heap) / file_size,
              static_cast<double>(g_graph_estimate) / 1e6, peak_resident_mb());
  return 0;
}
