// Parsing speed: the 200 longest queries of the W3C SPARQL suites (from
// $VEZUZO_TESTSUITES or tests/suites), each parsed with its file as base.
// items_per_second is queries parsed per second. A second case writes each
// parsed query back as text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "sparql/parser/query_parser.h"
#include "sparql/writer/query_writer.h"

namespace {

// Parallel lists: texts[i] was read from the file named by bases[i], so both must keep the same
// length and order.
struct Corpus {
  std::vector<std::string> texts;
  std::vector<std::string> bases;
};

const Corpus& corpus() {
  // Built on the first call and then shared by both benchmarks, so finding, reading and sorting
  // the files stays outside the timed loops.
  static const Corpus c = [] {
    const char* env = std::getenv("VEZUZO_TESTSUITES");
    // An unset or empty variable falls back to the path compiled in.
    std::string root = env && *env ? env : VEZUZO_DEFAULT_TESTSUITES;
    std::vector<std::pair<std::string, std::string>> found;  // text, path
    for (const char* suite : {"sparql10", "sparql11"}) {
      std::filesystem::path dir = std::filesystem::path(root) / suite;
      // A missing suite directory is skipped, since the iterator below would throw on it. With
      // both missing the corpus is empty and each benchmark skips itself with an error.
      if (!std::filesystem::is_directory(dir)) continue;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.path().extension() != ".rq") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        std::string base = "file://" + entry.path().string();
        vezuzo::sparql::ParseOptions options;
        options.base_iri = base;
        // Only queries that parse with this base are kept. BM_WriteLongestSuiteQueries relies on
        // that when it dereferences its parse results unchecked.
        if (vezuzo::sparql::parse_query(s.str(), options).ok()) found.emplace_back(s.str(), base);
      }
    }
    // Longest first, so the cut to 200 drops the shortest; queries of equal length stay in the
    // order the directory walk found them.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    if (found.size() > 200) found.resize(200);
    Corpus out;
    for (auto& [text, base] : found) {
      out.texts.push_back(std::move(text));
      out.bases.push_back(std::move(base));
    }
    return out;
  }();
  return c;
}

void BM_ParseLongestSuiteQueries(benchmark::State& state) {
  const Corpus& c = corpus();
  if (c.texts.empty()) {
    state.SkipWithError("no suite queries found; set VEZUZO_TESTSUITES");
    return;
  }
  std::size_t bytes = 0;
  for (const auto& t : c.texts) bytes += t.size();
  // Options are prepared ahead of the timed loop, so copying the base IRIs isn't measured.
  std::vector<vezuzo::sparql::ParseOptions> options(c.texts.size());
  for (std::size_t i = 0; i < c.texts.size(); ++i) options[i].base_iri = c.bases[i];
  for (auto _ : state) {
    for (std::size_t i = 0; i < c.texts.size(); ++i) {
      auto q = vezuzo::sparql::parse_query(c.texts[i], options[i]);
      benchmark::DoNotOptimize(q);
    }
  }
  // One iteration parses the whole corpus: 10 iterations over 200 queries count as 2000 items.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * c.texts.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["queries"] = static_cast<double>(c.texts.size());
}
BENCHMARK(BM_ParseLongestSuiteQueries)->Unit(benchmark::kMicrosecond);

void BM_WriteLongestSuiteQueries(benchmark::State& state) {
  const Corpus& c = corpus();
  // Parsed ahead of the timed loop, so only write_query is measured.
  std::vector<vezuzo::sparql::Query> queries;
  for (std::size_t i = 0; i < c.texts.size(); ++i) {
    vezuzo::sparql::ParseOptions options;
    options.base_iri = c.bases[i];
    queries.push_back(*vezuzo::sparql::parse_query(c.texts[i], options));
  }
  if (queries.empty()) {
    state.SkipWithError("no suite queries found; set VEZUZO_TESTSUITES");
    return;
  }
  for (auto _ : state) {
    for (const auto& q : queries) benchmark::DoNotOptimize(vezuzo::sparql::write_query(q));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * queries.size()));
}
BENCHMARK(BM_WriteLongestSuiteQueries)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
