// Shape algebra scenarios: the quadratic exactly-one-of builder, value-type
// normalisation, descriptions of large shapes (cut by the budget), and deep
// paths (copy, hash, render). Inputs are generated in memory.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "algebra/render/compact_notation.h"
#include "algebra/render/description.h"
#include "algebra/shape_arena.h"
#include "algebra/value_type_conjunction.h"

namespace vezuzo::algebra {
namespace {

// Puts names under the same namespace that the benchmarks below bind to the prefix ex, so the
// renderers have a prefix that fits these terms.
rdf::Term ex(std::string_view local) {
  std::string iri = "http://example.org/";
  iri += local;
  return rdf::Term::iri(iri);
}

// The arena and the member list are made anew in each pass, so pushing the n members is timed
// along with xone. The counter shows how many shapes the arena holds after the last pass, which
// makes the growth with n visible.
void BM_Xone(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    ShapeArena arena;
    std::vector<ShapeId> members;
    for (std::size_t i = 0; i < n; ++i) members.push_back(arena.push(Shape::TestConst{ex("v")}));
    auto id = arena.xone(std::move(members));
    benchmark::DoNotOptimize(id);
    state.counters["shapes"] = static_cast<double>(arena.size());
  }
}
BENCHMARK(BM_Xone)->Arg(16)->Arg(128)->Arg(256);

void BM_NormalizeValueType(benchmark::State& state) {
  const std::string xsd = "http://www.w3.org/2001/XMLSchema#";
  std::vector<ValueType> members;
  for (int i = 0; i < state.range(0); ++i) {
    rdf::Term bound = rdf::Term::typed_literal(std::to_string(i) + ".25", xsd + "decimal");
    members.push_back(ValueType::NumericRange{Bound{bound, i % 2 == 0}, std::nullopt});
    members.push_back(ValueType::Length{static_cast<std::uint64_t>(i), std::nullopt});
    members.push_back(ValueType::Pattern{"^a", ""});
  }
  ValueType input = ValueType::And{std::move(members)};
  for (auto _ : state) benchmark::DoNotOptimize(normalize_value_type(input));
}
BENCHMARK(BM_NormalizeValueType)->Arg(8)->Arg(256);

// A balanced And/Or tree over count shapes; the description stops growing at
// the character budget, so time levels off as the tree grows.
void BM_DescribeLargeShape(benchmark::State& state) {
  ShapeArena arena;
  std::vector<ShapeId> level;
  ShapeId top = arena.top();
  for (int i = 0; i < state.range(0); ++i) {
    level.push_back(arena.count(Path::pred(ex(std::to_string(i))), 1, 3, top));
  }
  // Pairs neighbours round by round, switching between And and Or, until one root is left. With 64
  // leaves the rounds give 32 Ands, 16 Ors, 8, 4, 2 and 1, so the root is an Or.
  bool conjunction = true;
  while (level.size() > 1) {
    std::vector<ShapeId> next;
    for (std::size_t i = 0; i + 1 < level.size(); i += 2) {
      next.push_back(conjunction ? arena.and_({level[i], level[i + 1]})
                                 : arena.or_({level[i], level[i + 1]}));
    }
    // An odd shape at the end moves up a round unchanged. Five leaves would give two pairs plus
    // the leftover, then two shapes, then one.
    if (level.size() % 2) next.push_back(level.back());
    level = std::move(next);
    conjunction = !conjunction;
  }
  Prefixes prefixes{{{"ex", "http://example.org/"}}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(describe_shape_wrapped(arena, level[0], prefixes, 80));
  }
}
BENCHMARK(BM_DescribeLargeShape)->Arg(64)->Arg(4096)->Arg(65536);

// Even steps wrap the path in a sequence ending in ex:x, odd steps in an inverse. A depth of 3
// gives seq(inverse(seq(leaf, x)), x), and a depth of 1000 has 500 of each kind.
Path deep_path(int depth) {
  Path p = Path::pred(ex("leaf"));
  for (int i = 0; i < depth; ++i) {
    if (i % 2) {
      p = Path::make_inverse(std::move(p));
    } else {
      // The list is filled by push_back because an initializer list would copy the path built so
      // far instead of moving it.
      std::vector<Path> parts;
      parts.push_back(std::move(p));
      parts.push_back(Path::pred(ex("x")));
      p = Path::make_seq(std::move(parts));
    }
  }
  return p;
}

// The copy dies at the end of the loop body, so its destruction is timed too. At a depth of
// 100,000, work that took a stack frame per level could run out of stack.
void BM_DeepPathCopyHashDestroy(benchmark::State& state) {
  Path p = deep_path(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Path copy = p;
    benchmark::DoNotOptimize(copy.hash());
  }
}
BENCHMARK(BM_DeepPathCopyHashDestroy)->Arg(1000)->Arg(100000);

void BM_DeepPathRender(benchmark::State& state) {
  Path p = deep_path(static_cast<int>(state.range(0)));
  Prefixes prefixes{{{"ex", "http://example.org/"}}};
  for (auto _ : state) benchmark::DoNotOptimize(render_path(p, prefixes));
}
BENCHMARK(BM_DeepPathRender)->Arg(1000)->Arg(100000);

}  // namespace
}  // namespace vezuzo::algebra
