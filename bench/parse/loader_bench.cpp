// Loading throughput per syntax, and the cost of choosing a syntax: a
// sniffed document versus one that only the last fallback (N3) reads.

#include <benchmark/benchmark.h>

#include <string>

#include "document_generator.h"
#include "parse/rdf_auto_loader.h"
#include "parse/rdf_loader.h"

namespace {

using vezuzo::parse::RdfSyntax;

// The document is built while the arguments are evaluated, before the loop starts, so generating
// it is not timed. The reference keeps that temporary alive until this function returns.
void load_with(benchmark::State& state, const std::string& document, RdfSyntax syntax) {
  std::size_t triples = 0;
  for (auto _ : state) {
    auto parsed = vezuzo::parse::parse_rdf_with_format(document, syntax, "http://example.org/doc");
    // A failed parse marks the whole run as an error and returns at once, so no throughput is set
    // for it.
    if (!parsed.ok()) {
      state.SkipWithError(parsed.error().message.c_str());
      return;
    }
    // Overwritten on each pass, so the counter shows the size of one parsed graph and not a sum
    // over the iterations.
    triples = parsed->graph.size();
    benchmark::DoNotOptimize(triples);
  }
  // The total over all iterations; the library divides it by the elapsed time to print bytes per
  // second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
  state.counters["triples"] = static_cast<double>(triples);
}

void BM_LoadTurtle(benchmark::State& state) {
  load_with(state, vezuzo::bench::generate_turtle(static_cast<std::size_t>(state.range(0))), RdfSyntax::Turtle);
}
void BM_LoadN3(benchmark::State& state) {
  load_with(state, vezuzo::bench::generate_n3(static_cast<std::size_t>(state.range(0))), RdfSyntax::N3);
}
void BM_LoadRdfXml(benchmark::State& state) {
  load_with(state, vezuzo::bench::generate_rdfxml(static_cast<std::size_t>(state.range(0))), RdfSyntax::RdfXml);
}

// Sniffed as Turtle: one parse. N3 forms: five failed parses before N3 reads it.
void BM_AutoSniffed(benchmark::State& state) {
  std::string document = vezuzo::bench::generate_turtle(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // All three optional arguments stay empty, so the call gets nothing but the text to choose a
    // syntax from.
    auto parsed = vezuzo::parse::parse_rdf_auto(document, std::nullopt, std::nullopt, std::nullopt);
    benchmark::DoNotOptimize(parsed.ok());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}
void BM_AutoFallbackToN3(benchmark::State& state) {
  // A lower-case "prefix" line sniffs as nothing, so every syntax is tried.
  std::string document = vezuzo::bench::generate_n3(static_cast<std::size_t>(state.range(0)));
  // Replaces the first line and keeps the rest: with a newline at index 40, the copy starts at 41.
  // Without a newline, npos + 1 wraps to 0 and the whole document would follow the new line.
  document = "prefix ex: <http://example.org/>\n" + document.substr(document.find('\n') + 1);
  for (auto _ : state) {
    auto parsed = vezuzo::parse::parse_rdf_auto(document, std::nullopt, std::nullopt, std::nullopt);
    if (!parsed.ok()) {
      state.SkipWithError(parsed.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(parsed->syntax);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
}

// Each Arg is the number of subjects, read back as state.range(0).
BENCHMARK(BM_LoadTurtle)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadN3)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRdfXml)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoSniffed)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AutoFallbackToN3)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
