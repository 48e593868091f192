// Parsing property-path texts: the short paths callers name (a few tokens),
// and generated long paths to show the cost stays linear in the text.
#include <benchmark/benchmark.h>

#include <string>

#include "parse/sparql_path/path_parser.h"

namespace {

using vezuzo::parse::sparql_path::parse_sparql_path;
using vezuzo::parse::sparql_path::PrefixList;

const PrefixList kPrefixes = {{"ex", "http://example.org/ns#"},
                              {"schema", "https://schema.org/"},
                              {"foaf", "http://xmlns.com/foaf/0.1/"}};

void BM_ParseShortPath(benchmark::State& state) {
  const std::string text = "^ex:memberOf/(schema:name|foaf:name)*";
  for (auto _ : state) {
    auto path = parse_sparql_path(text, kPrefixes);
    benchmark::DoNotOptimize(path);
  }
}
BENCHMARK(BM_ParseShortPath);

// n elements, "ex:pK" or "^<...qK>", joined by "/" and " | ", every fifth
// starred and every tenth in parentheses.
std::string long_path(std::int64_t n) {
  std::string text;
  for (std::int64_t i = 0; i < n; ++i) {
    if (i > 0) text += i % 3 == 0 ? " | " : "/";
    std::string element = i % 4 == 0
                              ? "^<http://example.org/ns#q" + std::to_string(i % 97) + ">"
                              : "ex:p" + std::to_string(i % 89);
    if (i % 10 == 0) element = "(" + element + ")";
    if (i % 5 == 0) element += "*";
    text += element;
  }
  return text;
}

void BM_ParseLongPath(benchmark::State& state) {
  const std::string text = long_path(state.range(0));
  for (auto _ : state) {
    auto path = parse_sparql_path(text, kPrefixes);
    if (!path.ok()) state.SkipWithError(path.error().message.c_str());
    benchmark::DoNotOptimize(path);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseLongPath)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);

void BM_RefuseDeepNesting(benchmark::State& state) {
  const std::string text = std::string(100000, '(') + "ex:p" + std::string(100000, ')');
  for (auto _ : state) {
    auto path = parse_sparql_path(text, kPrefixes);
    benchmark::DoNotOptimize(path);
  }
}
BENCHMARK(BM_RefuseDeepNesting);

}  // namespace

BENCHMARK_MAIN();
