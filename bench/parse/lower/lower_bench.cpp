// Lowering a generated shapes graph of N node shapes, each with a class
// target and one property shape carrying the common components (datatype,
// cardinality, length, pattern, node kind, class, value, unique language).
// Goal: 10,000 shapes under 50 ms, time linear in N. And the shapes of the
// people-and-organisations validation workload, lowered whole: the syntax
// check of their parameters is to cost nothing measurable there.

#include <benchmark/benchmark.h>

#include <string>

#include "parse/lower/lower_shapes.h"
#include "parse/lower/shacl_vocabulary.h"
#include "parse/rdf_loader.h"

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

// The workload's shapes, as its generator writes them.
constexpr std::string_view kWorkloadShapes = R"TTL(
@prefix sh: <http://www.w3.org/ns/shacl#> .
@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .
@prefix ex: <http://example.org/> .

ex:PersonShape a sh:NodeShape ;
  sh:targetClass ex:Person ;
  sh:nodeKind sh:IRI ;
  sh:property [ sh:path ex:name ; sh:minCount 1 ; sh:maxCount 1 ; sh:datatype xsd:string ; sh:minLength 1 ; sh:maxLength 60 ] ;
  sh:property [ sh:path ex:email ; sh:nodeKind sh:Literal ; sh:pattern "^[a-z0-9.]+@[a-z0-9.]+$" ] ;
  sh:property [ sh:path ex:age ; sh:maxCount 1 ; sh:datatype xsd:integer ; sh:minInclusive 0 ; sh:maxInclusive 150 ] ;
  sh:property [ sh:path ex:knows ; sh:class ex:Person ; sh:nodeKind sh:IRI ] ;
  sh:property [ sh:path ex:worksFor ; sh:maxCount 1 ; sh:node ex:OrgShape ] ;
  sh:property [ sh:path ex:status ; sh:in ( "active" "inactive" ) ] ;
  sh:property [ sh:path ex:born ; sh:lessThan ex:died ] ;
  sh:property [ sh:path ex:label ; sh:uniqueLang true ] .

ex:OrgShape a sh:NodeShape ;
  sh:targetClass ex:Org ;
  sh:property [ sh:path ex:orgName ; sh:minCount 1 ; sh:datatype xsd:string ] ;
  sh:property [ sh:path ( ex:address ex:city ) ; sh:minCount 1 ; sh:nodeKind sh:Literal ] .
)TTL";

void BM_LowerWorkloadShapes(benchmark::State& state) {
  auto doc = parse_turtle(kWorkloadShapes, std::nullopt);
  if (!doc.ok()) {
    state.SkipWithError(doc.error().message.c_str());
    return;
  }
  for (auto _ : state) {
    LoweringOutput out = lower_shapes(*doc);
    benchmark::DoNotOptimize(out.schema.arena.size());
  }
}
BENCHMARK(BM_LowerWorkloadShapes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vezuzo::parse::lower

BENCHMARK_MAIN();
