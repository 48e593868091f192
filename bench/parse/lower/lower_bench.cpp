// Lowering a generated shapes graph of N node shapes, each with a class
// target and one property shape carrying the common components (datatype,
// cardinality, length, pattern, node kind, class, value, unique language).
// Goal: 10,000 shapes under 50 ms, time linear in N.

#include <benchmark/benchmark.h>

#include <string>

#include "parse/lower/lower_shapes.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::parse::lower {
namespace {

rdf::Term ex(const std::string& local) { return rdf::Term::iri("http://example.org/" + local); }

ParsedRdf generate(int shapes) {
  const Vocabulary& v = vocabulary();
  ParsedRdf doc;
  doc.prefixes = {{"ex", "http://example.org/"}};
  rdf::Term one = rdf::Term::typed_literal("1", rdf::kXsdInteger);
  rdf::Term three = rdf::Term::typed_literal("3", rdf::kXsdInteger);
  rdf::Term yes = rdf::Term::typed_literal("true", rdf::kXsdBoolean);
  rdf::Term pattern = rdf::Term::literal("^[a-z]+$");
  for (int i = 0; i < shapes; ++i) {
    std::string n = std::to_string(i);
    rdf::Term s = ex("Shape" + n);
    rdf::Term p = rdf::Term::blank("p" + n);
    doc.graph.insert(s, v.rdf_type, v.node_shape);
    doc.graph.insert(s, v.target_class, ex("Class" + n));
    doc.graph.insert(s, v.property, p);
    doc.graph.insert(p, v.path, ex("prop" + std::to_string(i % 100)));
    doc.graph.insert(p, v.datatype, rdf::Term::iri(rdf::kXsdString));
    doc.graph.insert(p, v.min_count, one);
    doc.graph.insert(p, v.max_count, three);
    doc.graph.insert(p, v.min_length, one);
    doc.graph.insert(p, v.pattern, pattern);
    doc.graph.insert(p, v.node_kind, v.kind_literal);
    doc.graph.insert(p, v.class_, ex("Kind"));
    doc.graph.insert(p, v.has_value, ex("value" + n));
    doc.graph.insert(p, v.unique_lang, yes);
  }
  return doc;
}

void BM_LowerShapesGraph(benchmark::State& state) {
  ParsedRdf doc = generate(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    LoweringOutput out = lower_shapes(doc);
    benchmark::DoNotOptimize(out.schema.arena.size());
  }
  state.SetComplexityN(state.range(0));
  state.counters["shapes/s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LowerShapesGraph)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Discovery alone: one walk over the shape-making and parameter triples.
void BM_DiscoverShapes(benchmark::State& state) {
  ParsedRdf doc = generate(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(discover_shapes(doc).size());
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DiscoverShapes)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vezuzo::parse::lower

BENCHMARK_MAIN();
