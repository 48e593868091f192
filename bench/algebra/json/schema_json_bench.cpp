// Writing and reading back the JSON form of a schema of 100,000 shapes:
// compact text (the hot path of evidence output), the value tree, reading
// the tree back, and parsing text then reading it back.

#include <benchmark/benchmark.h>

#include <string>

#include "algebra/json/deserialize.h"
#include "algebra/json/json_text.h"
#include "algebra/json/serialize.h"
#include "schema_generator.h"

namespace vezuzo::algebra::json {
namespace {

constexpr std::size_t kShapes = 100'000;

// Built on the first call and shared from then on. The benchmarks here call it before their timed
// loops, so generating the schema does not count.
const Schema& schema() {
  static const Schema s = bench::generate_schema(kShapes);
  return s;
}

// Length of the compact text, worked out once. The tree benchmarks have no text of their own and
// report their byte rate against this length, so their figures compare with those of the text
// writers.
std::size_t text_size() {
  static const std::size_t size = [] {
    std::string text;
    serialize_json(schema(), text);
    return text.size();
  }();
  return size;
}

// Only the first pass has to grow the buffer. After the loop, text still holds the last pass's
// output, and its size gives the byte rate.
void BM_WriteCompactText(benchmark::State& state) {
  const Schema& s = schema();
  std::string text;
  for (auto _ : state) {
    text.clear();  // keeps the capacity, as a caller reusing its buffer would
    serialize_json(s, text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["shapes"] = static_cast<double>(s.arena.size());
}
BENCHMARK(BM_WriteCompactText)->Unit(benchmark::kMillisecond);

// The string starts empty in each pass, so growing and freeing the buffer are timed; the gap to
// the benchmark above is the price of not reusing it.
void BM_WriteCompactTextFreshBuffer(benchmark::State& state) {
  const Schema& s = schema();
  for (auto _ : state) {
    std::string text;
    serialize_json(s, text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_size()));
}
BENCHMARK(BM_WriteCompactTextFreshBuffer)->Unit(benchmark::kMillisecond);

// The tree is released at the end of each pass, within the timed part.
void BM_WriteValueTree(benchmark::State& state) {
  const Schema& s = schema();
  for (auto _ : state) {
    JsonValue tree = serialize_value(s);
    benchmark::DoNotOptimize(&tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_size()));
}
BENCHMARK(BM_WriteValueTree)->Unit(benchmark::kMillisecond);

void BM_ReadValueTree(benchmark::State& state) {
  const Schema& s = schema();
  for (auto _ : state) {
    // Reading consumes the tree through the move, so each pass needs a new one, built while the
    // clock is stopped.
    state.PauseTiming();
    JsonValue tree = serialize_value(s);
    state.ResumeTiming();
    auto read = deserialize<Schema>(std::move(tree));
    // The generator stops at exactly kShapes, so any other count means that the round trip lost or
    // added shapes. The loop must be left after SkipWithError, or the remaining passes would still
    // run.
    if (!read.ok() || read->arena.size() != kShapes) {
      state.SkipWithError("read back failed");
      break;
    }
    benchmark::DoNotOptimize(&read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text_size()));
}
BENCHMARK(BM_ReadValueTree)->Unit(benchmark::kMillisecond);

// The text is written once up front. Both steps are timed, parsing into a tree and turning that
// tree into a schema, and the tree is moved into the second step.
void BM_ParseTextAndRead(benchmark::State& state) {
  std::string text;
  serialize_json(schema(), text);
  for (auto _ : state) {
    auto tree = parse_json_text(text);
    if (!tree.ok()) {
      state.SkipWithError(tree.error().message.c_str());
      break;
    }
    auto read = deserialize<Schema>(std::move(*tree));
    if (!read.ok() || read->arena.size() != kShapes) {
      state.SkipWithError("read back failed");
      break;
    }
    benchmark::DoNotOptimize(&read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseTextAndRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vezuzo::algebra::json
