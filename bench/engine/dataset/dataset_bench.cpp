// The frozen dataset on the RDF layer's 1,000,000-triple N-Triples file:
// reading and freezing from the file's bytes beside serd's bare parse of the
// same bytes; 1,000,000 random objects(s, p) and subjects(p, o) lookups,
// by identifier and through GraphAccess with terms; the dataset's memory per
// triple beyond the term texts and the process peak against the file size.
// Set VEZUZO_BENCH_TRIPLES to change the size, or VEZUZO_BENCH_FILE to read
// an N-Triples file of one's own instead.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <serd/serd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <string>

#include "engine/dataset/data_graph_sink.h"
#include "ntriples_generator.h"
#include "rdf/read/reader.h"

namespace {

using vezuzo::dataset::FrozenDataset;
using vezuzo::dataset::IdTriple;
using vezuzo::dataset::TermId;

// Set in main before the benchmarks run; the loading and parsing functions below open this path.
std::string g_path;
// Both best times start at the largest double, so the first measured pass replaces them.
double g_best_freeze = std::numeric_limits<double>::max();
double g_best_serd = std::numeric_limits<double>::max();
std::size_t g_heap = 0;
std::size_t g_text_bytes = 0;
std::size_t g_triples = 0;
// Left in place by the last pass of BM_LoadAndFreeze, so the lookup benchmarks can use it without
// loading again.
std::unique_ptr<FrozenDataset> g_dataset;
std::vector<IdTriple> g_sample;  // triples of the dataset picked at random
double g_peak_after_freeze = 0;

double peak_resident_mb();

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Returns null when the read reports an error. The dataset is taken from the sink after the whole
// file has gone through it, and the sink itself is gone once this returns.
std::unique_ptr<FrozenDataset> load_and_freeze() {
  vezuzo::dataset::DataGraphSink sink;
  std::FILE* file = std::fopen(g_path.c_str(), "rb");
  vezuzo::base::Status st = vezuzo::rdf::read_file(vezuzo::rdf::ReadSyntax::NTriples, file, {}, sink);
  std::fclose(file);
  if (!st.ok()) return nullptr;
  return sink.finish();
}

void BM_LoadAndFreeze(benchmark::State& state) {
  for (auto _ : state) {
    // The former dataset has to go before the heap is measured and the clock started. Otherwise
    // its release would be subtracted from the new dataset's size, and two datasets would be held
    // at once, which would raise the process peak.
    g_dataset.reset();
    std::size_t heap_before = mallinfo2().uordblks;
    auto start = std::chrono::steady_clock::now();
    g_dataset = load_and_freeze();
    double elapsed = seconds_since(start);
    if (!g_dataset) {
      state.SkipWithError("read failed");
      return;
    }
    g_best_freeze = std::min(g_best_freeze, elapsed);
    // By now the sink has been destroyed, so the growth is what the dataset keeps and not the
    // working memory of the load.
    g_heap = mallinfo2().uordblks - heap_before;
    g_triples = g_dataset->statistics().triple_count;
    state.SetIterationTime(elapsed);
  }
  // Taken here because the peak mark does not fall again: the lookup benchmarks later copy all
  // triples into a list, which could raise it.
  g_peak_after_freeze = peak_resident_mb();
}

// Does nothing with the statement; reporting success makes serd carry on to the next one.
SerdStatus ignore_statement(void*, SerdStatementFlags, const SerdNode*, const SerdNode*,
                            const SerdNode*, const SerdNode*, const SerdNode*, const SerdNode*) {
  return SERD_SUCCESS;
}

// The baseline for the ratio printed by main. Making the reader and opening the file are within
// the measured span, as opening the file is in the other two file benchmarks.
void BM_SerdParseOnly(benchmark::State& state) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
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

// The reader's own share: every quad built and dropped.
class DroppingSink final : public vezuzo::rdf::QuadSink {
 public:
  // The default status lets the read go on; the quad is left to the reader, which drops it.
  vezuzo::base::Status on_quad(vezuzo::rdf::Quad&&) override { return {}; }
  vezuzo::base::Status on_literal_triple(const vezuzo::rdf::Term&, const vezuzo::rdf::Term&,
                                         const vezuzo::rdf::LiteralView&) override {
    return {};
  }
};

// Sits between the other two file benchmarks: what it takes beyond serd's parse is the reader's
// cost, and what loading takes beyond it is the cost of collecting and freezing.
void BM_ReadOnly(benchmark::State& state) {
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    DroppingSink sink;
    std::FILE* file = std::fopen(g_path.c_str(), "rb");
    vezuzo::base::Status st = vezuzo::rdf::read_file(vezuzo::rdf::ReadSyntax::NTriples, file, {}, sink);
    std::fclose(file);
    if (!st.ok()) {
      state.SkipWithError("read failed");
      return;
    }
    state.SetIterationTime(seconds_since(start));
  }
}

constexpr std::size_t kLookups = 1000000;

// Prepares the state the lookup benchmarks share. The first of them to run fills it before its
// timed loop, and later calls return at once. It loads the dataset itself if the loading benchmark
// was filtered out.
void pick_sample() {
  if (!g_sample.empty()) return;
  if (!g_dataset) g_dataset = load_and_freeze();
  std::vector<IdTriple> all;
  auto c = g_dataset->scan_triples({});
  for (IdTriple t; c.next(t);) all.push_back(t);
  // A fixed seed gives the same sample for the same data. Draws are made with replacement, so a
  // triple may come up several times and a dataset smaller than kLookups still fills the sample;
  // the modulo needs at least one triple.
  std::mt19937_64 rng(42);
  g_sample.reserve(kLookups);
  for (std::size_t i = 0; i < kLookups; ++i) g_sample.push_back(all[rng() % all.size()]);
  // Adds up the text of each dictionary term once, however many triples use it. Identifiers run
  // from 0 to size minus 1. The early return above keeps the sum from being added twice.
  for (std::uint64_t id = 0; id < g_dataset->dictionary().size(); ++id) {
    const auto& term = g_dataset->term_of(static_cast<TermId>(id));
    g_text_bytes += term.value().size() + term.language().size();
  }
}

void BM_ObjectsById(benchmark::State& state) {
  pick_sample();
  std::size_t found = 0;
  for (auto _ : state) {
    // The key comes from a triple in the dataset, so a lookup has at least that triple's object to
    // find. The cursor is run to its end, so the cost grows with the number of objects.
    for (const IdTriple& t : g_sample) {
      auto c = g_dataset->scan_pattern({t.subject, t.predicate, std::nullopt}, std::nullopt);
      for (IdTriple x; c.next(x);) ++found;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * kLookups);
}

// The membership test alone: the floor under both lookups.
void BM_ContainsById(benchmark::State& state) {
  pick_sample();
  std::size_t found = 0;
  for (auto _ : state) {
    // The sampled triples are all present, so this times hits and no misses; each hit adds one.
    for (const IdTriple& t : g_sample) found += g_dataset->contains_triple(t.subject, t.predicate, t.object);
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_SubjectsById(benchmark::State& state) {
  pick_sample();
  std::size_t found = 0;
  for (auto _ : state) {
    // Sampling triples favours busy keys: a predicate and object shared by 1,000 of 1,000,000
    // triples is drawn about 1,000 times, and each draw walks 1,000 subjects. Such keys can
    // dominate the time here.
    for (const IdTriple& t : g_sample) {
      auto c = g_dataset->scan_default_graph({std::nullopt, t.predicate, t.object});
      for (vezuzo::dataset::IdQuad q; c.next(q);) ++found;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_ObjectsByTerm(benchmark::State& state) {
  pick_sample();
  std::vector<std::pair<vezuzo::rdf::Term, vezuzo::rdf::Term>> keys;
  // Identifiers are turned into terms before the clock starts, so what is timed is the way from
  // terms to results and not the making of the keys.
  for (const IdTriple& t : g_sample) keys.emplace_back(g_dataset->term_of(t.subject), g_dataset->term_of(t.predicate));
  std::size_t found = 0;
  for (auto _ : state) {
    for (const auto& [s, p] : keys) found += g_dataset->objects(s, p).size();
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_SubjectsByTerm(benchmark::State& state) {
  pick_sample();
  std::vector<std::pair<vezuzo::rdf::Term, vezuzo::rdf::Term>> keys;
  // Keys are predicate and object here, in the order that subjects expects them.
  for (const IdTriple& t : g_sample) keys.emplace_back(g_dataset->term_of(t.predicate), g_dataset->term_of(t.object));
  std::size_t found = 0;
  for (auto _ : state) {
    for (const auto& [p, o] : keys) found += g_dataset->subjects(p, o).size();
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * kLookups);
}

// The benchmarks run in the order they are registered, so the file benchmarks come before the
// lookups and the dataset is ready for them. UseManualTime makes the library take the seconds
// given to SetIterationTime, which leaves out the untimed resets.
BENCHMARK(BM_SerdParseOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadAndFreeze)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// Two passes of 1,000,000 lookups each; the count is fixed because a single pass is already long.
BENCHMARK(BM_ObjectsById)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ContainsById)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SubjectsById)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ObjectsByTerm)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SubjectsByTerm)->Unit(benchmark::kMillisecond)->Iterations(2);

// Reads the peak resident size that Linux reports in kB. Dropping the six characters of the label
// leaves text such as "  204800 kB", of which stod reads the number, giving 200. Returns 0 if the
// line is not found.
double peak_resident_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t triples = 1000000;
  if (const char* env = std::getenv("VEZUZO_BENCH_TRIPLES")) triples = std::stoul(env);
  std::filesystem::path dir = std::filesystem::absolute(argv[0]).lexically_normal().parent_path();
  // The size is part of the name, so files for different sizes lie side by side next to the
  // program and are reused by later runs.
  g_path = (dir / ("rdf_bench_" + std::to_string(triples) + ".nt")).string();
  if (const char* env = std::getenv("VEZUZO_BENCH_FILE")) g_path = env;
  // Generates the file only when nothing exists at the path, which also holds for a path taken
  // from VEZUZO_BENCH_FILE.
  if (!std::filesystem::exists(g_path) && !vezuzo::bench::write_ntriples_file(g_path, triples)) {
    std::cerr << "cannot write " << g_path << "\n";
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double file_size = static_cast<double>(std::filesystem::file_size(g_path));
  std::printf("file: %s, %.1f MB, %zu triples frozen\n", g_path.c_str(), file_size / 1e6, g_triples);
  std::printf("load and freeze: %.3f s; serd parse only: %.3f s (ratio %.2f, goal at most 2)\n",
              g_best_freeze, g_best_serd, g_best_freeze / g_best_serd);
  // Converted to double before subtracting, since unsigned values would wrap around if the texts
  // came out larger than the heap growth. The text total is filled by pick_sample, so it stays 0
  // unless a lookup benchmark has run.
  const double beyond = static_cast<double>(g_heap) - static_cast<double>(g_text_bytes);
  std::printf("dataset heap %.1f MB, term texts %.1f MB: %.1f bytes per triple beyond the texts "
              "(goal under 48)\n",
              g_heap / 1e6, g_text_bytes / 1e6, beyond / static_cast<double>(g_triples ? g_triples : 1));
  // The peak is in units of 1,048,576 bytes, while the file size printed above uses 1,000,000, so
  // the peak is turned back into bytes before the division.
  std::printf("process peak resident through load and freeze %.1f MB (%.2fx file size, goal under 2)\n",
              g_peak_after_freeze, g_peak_after_freeze * 1048576.0 / file_size);
  return 0;
}
