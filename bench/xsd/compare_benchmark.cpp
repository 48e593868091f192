// Literal comparison on the validators' hot path: 1,000,000 pairs each of
// integer, decimal and dateTime literals, compared from their lexical forms
// (read and compare) and, for integers, as values read once. The counter
// allocs_per_compare shows heap allocations per comparison.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "literal_pairs.h"
#include "xsd/compare.h"
#include "xsd/literal_rules.h"
#include "xsd/value.h"

namespace {
std::atomic<long> allocations{0};
}

// The replacements pair malloc with free; GCC cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vezuzo::xsd::bench {
namespace {

constexpr std::size_t kPairs = 1000000;
constexpr std::string_view kInteger = "http://www.w3.org/2001/XMLSchema#integer";
constexpr std::string_view kDecimal = "http://www.w3.org/2001/XMLSchema#decimal";
constexpr std::string_view kDateTime = "http://www.w3.org/2001/XMLSchema#dateTime";

// Datatype is an IRI text, or a Datatype recognised once by a caller that caches it.
template <class DatatypeArg>
void compare_all(benchmark::State& state, const LiteralPairs& pairs, DatatypeArg datatype) {
  long before = allocations.load();
  std::size_t compared = 0;
  for (auto _ : state) {
    for (const auto& [a, b] : pairs) {
      benchmark::DoNotOptimize(compare_literal_values(a, datatype, b, datatype));
    }
    compared += pairs.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(compared));
  state.counters["ns_per_compare"] = benchmark::Counter(
      static_cast<double>(compared), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_compare"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(compared);
}

void BM_CompareIntegerLiterals(benchmark::State& state) {
  static const LiteralPairs pairs = integer_pairs(kPairs);
  compare_all(state, pairs, kInteger);
}

// As above with datatypes recognised once, as a caller that caches them would.
void BM_CompareIntegerLiteralsKnownDatatype(benchmark::State& state) {
  static const LiteralPairs pairs = integer_pairs(kPairs);
  compare_all(state, pairs, Datatype::Integer);
}

void BM_CompareDecimalLiterals(benchmark::State& state) {
  static const LiteralPairs pairs = decimal_pairs(kPairs);
  compare_all(state, pairs, kDecimal);
}

void BM_CompareDateTimeLiterals(benchmark::State& state) {
  static const LiteralPairs pairs = date_time_pairs(kPairs);
  compare_all(state, pairs, kDateTime);
}

void BM_CompareIntegerValues(benchmark::State& state) {
  static const std::vector<std::pair<Value, Value>> values = [] {
    std::vector<std::pair<Value, Value>> out;
    out.reserve(kPairs);
    for (const auto& [a, b] : integer_pairs(kPairs)) {
      out.emplace_back(*parse_value(a, Datatype::Integer), *parse_value(b, Datatype::Integer));
    }
    return out;
  }();
  long before = allocations.load();
  std::size_t compared = 0;
  for (auto _ : state) {
    for (const auto& [a, b] : values) benchmark::DoNotOptimize(compare_values(a, b));
    compared += values.size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(compared));
  state.counters["ns_per_compare"] = benchmark::Counter(
      static_cast<double>(compared), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs_per_compare"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(compared);
}

BENCHMARK(BM_CompareIntegerLiterals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareIntegerLiteralsKnownDatatype)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareDecimalLiterals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareDateTimeLiterals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareIntegerValues)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vezuzo::xsd::bench

BENCHMARK_MAIN();
