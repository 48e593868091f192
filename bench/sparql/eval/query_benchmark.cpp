// Fixed queries over a generated graph of one million triples: star joins,
// chains, a property-path closure, OPTIONAL, FILTER NOT EXISTS, GROUP BY
// with COUNT, CONSTRUCT, and LIMITs over joins whose whole result would be
// huge. Each reports its time and its number of results (solutions or triples).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "social_graph.h"
#include "sparql/eval/evaluator.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::sparql::bench {
namespace {

MemoryStore& graph() {
  static MemoryStore store = make_social_graph();
  return store;
}

struct NamedQuery {
  const char* name;
  const char* text;
};

constexpr NamedQuery kQueries[] = {
    {"star3_whole_graph", "SELECT ?p ?n ?a ?c WHERE { ?p :name ?n . ?p :age ?a . ?p :city ?c }"},
    {"star4_one_city",
     "SELECT ?p ?n ?a ?w WHERE { ?p :city :city7 . ?p :name ?n . ?p :age ?a . ?p :worksFor ?w }"},
    {"chain3_from_one", "SELECT ?c ?n WHERE { :p42 :knows ?b . ?b :knows ?c . ?c :name ?n }"},
    {"chain_employer_city",
     "SELECT (COUNT(*) AS ?n) WHERE { ?p :worksFor ?c . ?c :locatedIn :city3 . ?p :city :city3 }"},
    {"knows_closure", "SELECT (COUNT(?x) AS ?n) WHERE { :p1 :knows+ ?x }"},
    {"optional_email", "SELECT ?p ?e WHERE { ?p :age ?a OPTIONAL { ?p :email ?e } }"},
    {"not_exists_email",
     "SELECT (COUNT(?p) AS ?n) WHERE { ?p :type :Person FILTER NOT EXISTS { ?p :email ?e } }"},
    {"group_count_city", "SELECT ?c (COUNT(?p) AS ?n) WHERE { ?p :city ?c } GROUP BY ?c"},
    {"filter_age", "SELECT ?p WHERE { ?p :age ?a FILTER(?a > 80) }"},
    {"order_limit", "SELECT ?p ?a WHERE { ?p :age ?a } ORDER BY DESC(?a) ?p LIMIT 10"},
    {"optional_cross_limit", "SELECT * WHERE { ?p :age ?a OPTIONAL { ?q :email ?e } } LIMIT 10"},
    {"union_join_limit",
     "SELECT * WHERE { { ?p :knows ?q } UNION { ?q :knows ?p } ?q :city ?c FILTER(?c != :city1) } "
     "LIMIT 10"},
    {"construct_knows", "CONSTRUCT { ?b :knownBy ?a } WHERE { ?a :knows ?b }"},
};

void run_query(benchmark::State& state, const char* text) {
  MemoryStore& store = graph();
  auto query = parse_query(std::string("PREFIX : <") + kNs + "> " + text);
  if (!query.ok()) {
    state.SkipWithError(query.error().message.c_str());
    return;
  }
  auto prepared = PreparedQuery::prepare(std::move(*query));
  std::size_t results = 0;
  for (auto _ : state) {
    auto out = prepared->execute(store);
    if (!out.ok()) {
      state.SkipWithError(out.error().message.c_str());
      return;
    }
    results = 0;
    while (true) {
      if (out->kind() == ResultKind::Graph) {
        auto t = out->next_triple();
        if (!t.ok() || !*t) break;
      } else {
        auto s = out->next_solution();
        if (!s.ok() || !*s) break;
      }
      ++results;
    }
    benchmark::DoNotOptimize(results);
  }
  state.counters["results"] = double(results);
}

int register_all() {
  for (const auto& q : kQueries)
    benchmark::RegisterBenchmark(q.name, run_query, q.text)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  return 0;
}

}  // namespace
}  // namespace vezuzo::sparql::bench

int main(int argc, char** argv) {
  vezuzo::sparql::bench::register_all();
  benchmark::Initialize(&argc, argv);
  auto start = std::chrono::steady_clock::now();
  std::size_t size = vezuzo::sparql::bench::graph().size();
  auto built = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("generated %zu triples in %.2f s\n", size, built);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
