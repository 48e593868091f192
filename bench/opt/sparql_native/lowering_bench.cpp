// Lowering cost: a typical constraint query, and one BGP of n chained
// patterns plus a join of n operands ordered by statistics (the greedy
// orders are quadratic in n).

#include <benchmark/benchmark.h>

#include <string>

#include "opt/sparql_native/lowering.h"
#include "sparql/parser/query_parser.h"

namespace {

using namespace vezuzo;
using namespace vezuzo::opt::sparql_native;

sparql::Query parse(const std::string& text) {
  auto q = sparql::parse_query("PREFIX ex: <http://ex/>\n" + text);
  if (!q.ok()) std::abort();
  return std::move(*q);
}

PlanStatistics statistics(int predicates) {
  PlanStatistics s;
  s.triple_count = 1'000'000;
  s.subject_count = 100'000;
  s.object_count = 300'000;
  s.predicate_count = static_cast<std::uint64_t>(predicates);
  for (int i = 0; i < predicates; ++i)
    s.predicate_triples["http://ex/p" + std::to_string(i)] = 1000 + 37 * i;
  return s;
}

void BM_LowerConstraintQuery(benchmark::State& state) {
  const sparql::Query q = parse(
      "SELECT DISTINCT $this ?value WHERE { $this ex:knows/ex:name ?value . "
      "FILTER NOT EXISTS { $this ex:alias ?value } FILTER(!sameTerm(?value, ex:none)) }");
  const PlanStatistics stats = statistics(10);
  for (auto _ : state) benchmark::DoNotOptimize(lower_sparql_native(q, &stats));
}
BENCHMARK(BM_LowerConstraintQuery);

void BM_LowerChainedBgp(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string body = "ASK { ";
  // Reversed, so the greedy order has to walk the whole list every time.
  for (int i = n; i > 0; --i)
    body += "?x" + std::to_string(i - 1) + " ex:p" + std::to_string(i % 50) + " ?x" +
            std::to_string(i) + " . ";
  body += "?this ex:start ?x0 }";
  const sparql::Query q = parse(body);
  const PlanStatistics stats = statistics(50);
  for (auto _ : state) benchmark::DoNotOptimize(lower_sparql_native(q, &stats));
  state.SetComplexityN(n);
}
BENCHMARK(BM_LowerChainedBgp)->RangeMultiplier(4)->Range(16, 1024)->Complexity();

void BM_LowerOrderedJoin(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::string body = "ASK { ?this ex:start ?x0 ";
  for (int i = 0; i < n; ++i)
    // Paths and triples alternate, so every triple is a BGP operand of its own.
    body += ". ?x" + std::to_string(i) + " ex:p" + std::to_string(i % 50) +
            (i % 2 ? "+ ?x" : " ?x") + std::to_string(i + 1) + " ";
  body += "}";
  const sparql::Query q = parse(body);
  const PlanStatistics stats = statistics(50);
  for (auto _ : state) benchmark::DoNotOptimize(lower_sparql_native(q, &stats));
  state.SetComplexityN(n);
}
BENCHMARK(BM_LowerOrderedJoin)->RangeMultiplier(4)->Range(16, 1024)->Complexity();

}  // namespace

BENCHMARK_MAIN();
