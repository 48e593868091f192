// Compiling a shapes graph's schema: stratify, normalise and plan generated
// schemas of 1k, 10k and 100k shapes (goal: 10k under 100 ms, linear growth),
// and one value list of 6k to 100k members (linear growth).
// The generator mimics a lowered shapes graph: node shapes with class
// targets, each an And of property shapes (counts, datatypes, node kinds,
// value lists, negations) over predicates of their own, and one node shape in
// twenty referring to another through a qualified count, closing cycles.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "algebra/schema.h"
#include "opt/access.h"
#include "opt/normalize_schema.h"
#include "opt/plan.h"
#include "opt/strata.h"

namespace vezuzo::opt {
namespace {

using algebra::Path;
using algebra::Schema;
using algebra::Selector;
using algebra::Shape;
using algebra::ShapeId;

rdf::Term ex(const std::string& local) { return rdf::Term::iri("http://example.org/" + local); }

Schema generate(std::size_t target_shapes) {
  Schema s;
  auto& a = s.arena;
  const rdf::Term xsd_string = rdf::Term::iri("http://www.w3.org/2001/XMLSchema#string");
  std::vector<ShapeId> node_shapes;
  std::size_t n = 0;
  while (a.size() < target_shapes) {
    std::vector<ShapeId> props;
    for (int k = 0; k < 4; ++k) {
      Path p = Path::pred(ex("p" + std::to_string(n * 4 + k)));
      ShapeId kind = a.push(Shape::TestKind{algebra::NodeKindSet{false, false, true}});
      ShapeId type = a.push(Shape::TestType{algebra::ValueType::Datatype{xsd_string}});
      ShapeId both = a.push(Shape::And{{kind, type}});
      ShapeId top = a.push(Shape::Top{});
      ShapeId min = a.push(Shape::Count{p, 1, std::nullopt, top});
      ShapeId max = a.push(Shape::Count{p, std::nullopt, 3, top});
      ShapeId all = a.push(Shape::Not{a.push(Shape::Count{p, 1, std::nullopt, a.push(Shape::Not{both})})});
      ShapeId in = a.push(Shape::Or{{a.push(Shape::TestConst{ex("v" + std::to_string(n))}), a.push(Shape::TestConst{ex("v2")})}});
      ShapeId values = a.push(Shape::Not{a.push(Shape::Count{p, 1, std::nullopt, a.push(Shape::Not{in})})});
      props.push_back(a.push(Shape::And{{min, max, all, k == 3 ? values : top}}));
    }
    ShapeId node = a.push(Shape::And{props});
    if (n % 20 == 19 && !node_shapes.empty()) {
      // A qualified reference back to an earlier node shape, and from it forward: a cycle.
      ShapeId back = node_shapes[n / 2];
      ShapeId ref = a.push(Shape::Count{Path::pred(ex("link")), 1, std::nullopt, back});
      props.push_back(ref);
      a.set(node, Shape::And{props});
      auto members = a.at(back).get<Shape::And>()->members;
      members.push_back(a.push(Shape::Count{Path::pred(ex("up")), 0, std::nullopt, node}));
      a.set(back, Shape::And{members});
    }
    node_shapes.push_back(node);
    s.add_name(node, "http://example.org/Shape" + std::to_string(n));
    Selector target = Selector::HasPath{algebra::class_membership_path(), a.push(Shape::TestConst{ex("C" + std::to_string(n))})};
    algebra::Statement st;
    st.selector = std::move(target);
    st.shape = node;
    s.statements.push_back(std::move(st));
    ++n;
  }
  return s;
}

void BM_Stratify(benchmark::State& state) {
  Schema s = generate(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(compute_strata(s));
  state.SetComplexityN(static_cast<std::int64_t>(s.arena.size()));
}

void BM_Normalize(benchmark::State& state) {
  Schema s = generate(static_cast<std::size_t>(state.range(0)));
  Strata strata = compute_strata(s);
  for (auto _ : state) benchmark::DoNotOptimize(normalize_schema(s, strata));
  state.SetComplexityN(static_cast<std::int64_t>(s.arena.size()));
}

void BM_Plan(benchmark::State& state) {
  Schema s = generate(static_cast<std::size_t>(state.range(0)));
  NormalizedSchema normal = normalize_schema(s, compute_strata(s));
  for (auto _ : state) benchmark::DoNotOptimize(plan_schema(normal.schema));
  state.SetComplexityN(static_cast<std::int64_t>(s.arena.size()));
}

// What compiling a preparation does: stratify, normalise, stratify the
// result as a check, plan. Gives the size of the normal form.
std::size_t compile_schema(const Schema& s) {
  Strata strata = compute_strata(s);
  NormalizedSchema normal = normalize_schema(s, strata);
  Strata check = compute_strata(normal.schema);
  ExecutionPlan plan = plan_schema(normal.schema);
  benchmark::DoNotOptimize(check.stratifiable);
  benchmark::DoNotOptimize(plan.statements.size());
  return normal.schema.arena.size();
}

// The whole compile of a generated schema.
void BM_StratifyNormalizePlan(benchmark::State& state) {
  Schema s = generate(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.counters["normalised_shapes"] = static_cast<double>(compile_schema(s));
  }
  state.SetComplexityN(static_cast<std::int64_t>(s.arena.size()));
}

// One property shape with an sh:in list of n values, as lowered: at most 0
// values outside the Or of n constants. Normalisation turns it into an And
// of n negations; nothing on the way may cost more than linear time.
void BM_LongValueList(benchmark::State& state) {
  Schema s;
  auto& a = s.arena;
  std::vector<ShapeId> members;
  for (std::int64_t i = 0; i < state.range(0); ++i) members.push_back(a.push(Shape::TestConst{ex("v" + std::to_string(i))}));
  ShapeId any_of = a.push(Shape::Or{std::move(members)});
  ShapeId outside = a.push(Shape::Count{Path::pred(ex("p")), std::nullopt, 0, a.push(Shape::Not{any_of})});
  algebra::Statement st;
  st.selector = Selector::HasPath{algebra::class_membership_path(), a.push(Shape::TestConst{ex("C")})};
  st.shape = a.push(Shape::Annotated{algebra::Severity::violation(), {}, outside});
  s.statements.push_back(std::move(st));
  for (auto _ : state) {
    benchmark::DoNotOptimize(compile_schema(s));
    benchmark::DoNotOptimize(analyze_access(s, {}).queries.size());
  }
  state.SetComplexityN(state.range(0));
}

#define SIZES RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN)
BENCHMARK(BM_Stratify)->SIZES;
BENCHMARK(BM_Normalize)->SIZES;
BENCHMARK(BM_Plan)->SIZES;
BENCHMARK(BM_StratifyNormalizePlan)->SIZES;
BENCHMARK(BM_LongValueList)->RangeMultiplier(4)->Range(6250, 100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
}  // namespace vezuzo::opt
