// Fixed queries over a generated graph of one million triples: star joins,
// chains, property-path closures (also from VALUES or an earlier pattern),
// OPTIONAL, FILTER NOT EXISTS, value-comparing filters, GROUP BY over few and
// many groups, CONSTRUCT, and LIMITs over joins whose whole result would be
// huge, closures with both ends fixed, a selective side before OPTIONAL or
// UNION, string functions and IN, datatype and kind filters, and sides
// sharing no variable with the rows before them (an OPTIONAL's FILTERs
// too). Each reports its time and its number of results (solutions or
// triples).
// A query may name a smaller graph of the same kind (its triples).
// compare_oxigraph.py runs the same queries side by side with another store.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "social_graph.h"
#include "sparql/eval/evaluator.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::sparql::bench {
namespace {

MemoryStore& graph(std::size_t triples = kTriples) {
  static std::map<std::size_t, MemoryStore> stores;
  auto it = stores.find(triples);
  if (it == stores.end()) it = stores.emplace(triples, make_social_graph(triples)).first;
  return it->second;
}

struct NamedQuery {
  const char* name;
  const char* text;
  std::size_t triples = kTriples;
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
    // Paths whose start comes from VALUES or an earlier pattern.
    {"path_after_values", "SELECT * WHERE { VALUES ?this { :c3 } ?this :knows* ?v }"},
    {"values_after_path", "SELECT * WHERE { ?this :knows* ?v VALUES ?this { :c3 } }"},
    {"optional_step_after_values", "SELECT * WHERE { VALUES ?x { :p5 } ?x :knows? ?y }"},
    {"path_after_pattern",
     "SELECT (COUNT(*) AS ?n) WHERE { ?x :email \"p50@example.org\" . ?x :knows* ?y }"},
    // Filters comparing values, many groups, a LIMIT over a large UNION.
    {"filter_compare",
     "SELECT (COUNT(*) AS ?n) WHERE { ?p :age ?a . ?p :city ?c "
     "FILTER(?a >= 30 && ?a <= 50 && ?c != :city1) }"},
    {"filter_equal_literal", "SELECT ?p WHERE { ?p :age ?a FILTER(?a = 42 || ?a = 43) }"},
    {"group_many", "SELECT ?p (COUNT(?q) AS ?n) WHERE { ?p :knows ?q } GROUP BY ?p"},
    {"group_many_min",
     "SELECT ?c (MIN(?a) AS ?young) (COUNT(*) AS ?n) WHERE { ?p :worksFor ?c . ?p :age ?a } "
     "GROUP BY ?c ?a"},
    {"union_pattern_limit",
     "SELECT * WHERE { { ?p :knows ?q } UNION { ?q :knows ?p } ?q :city ?c } LIMIT 10"},
    // Closures with both ends fixed (the class test's shape): they stop once the end is met.
    {"closure_both_ends", "ASK { :p1 :knows+ :p51 }"},
    {"closure_both_ends_after_pattern", "SELECT * WHERE { ?x :city :city7 . ?x :knows+ :p51 }"},
    // A selective side carried into a large OPTIONAL, UNION or zero-or-one step.
    {"optional_after_selective", "SELECT * WHERE { ?x :city :city7 OPTIONAL { ?x :knows ?y } }"},
    {"union_after_selective",
     "SELECT * WHERE { ?x :city :city7 { ?x :knows ?y } UNION { ?y :knows ?x } }"},
    {"zero_or_one_before_selective",
     "SELECT * WHERE { { ?x :knows? ?y } { ?x :email \"p50@example.org\" } }"},
    {"zero_or_one_after_pattern", "SELECT * WHERE { ?x :city :city7 . ?x :knows? ?y }"},
    // String functions, and IN, datatype and kind tests in filters.
    {"string_functions",
     "SELECT ?p ?u WHERE { ?p :name ?n FILTER(STRSTARTS(?n, \"Person 1\") && CONTAINS(?n, \"7\")) "
     "BIND(CONCAT(UCASE(SUBSTR(?n, 1, 3)), STRAFTER(?n, \" \"), LCASE(?n)) AS ?u) "
     "FILTER(STRLEN(?u) > 12 && !STRENDS(?u, \"0\")) }"},
    // An OPTIONAL one level deeper (in an OPTIONAL, a group, a UNION branch)
    // after a selective side.
    {"nested_optional_in_optional",
     "SELECT * WHERE { ?p1 :email \"p50@example.org\" "
     "OPTIONAL { ?p1 :knows ?p2 OPTIONAL { ?p2 :age ?a } } }"},
    {"nested_optional_in_group",
     "SELECT * WHERE { ?p1 :email \"p50@example.org\" { ?p1 :knows ?p2 OPTIONAL { ?p2 :age ?a } } }"},
    {"nested_optional_in_union",
     "SELECT * WHERE { ?p1 :email \"p50@example.org\" "
     "{ ?p1 :knows ?p2 OPTIONAL { ?p2 :age ?a } } UNION { ?p2 :knows ?p1 } }"},
    // Expressions computed for every row (beside the same rows without
    // them, so the difference is the expressions' cost), and a sequence path
    // beside its join.
    {"age_rows", "SELECT ?p ?a WHERE { ?p :age ?a }"},
    {"name_rows", "SELECT ?p ?n WHERE { ?p :name ?n }"},
    {"arithmetic_per_row",
     "SELECT ?p ?x WHERE { ?p :age ?a BIND((?a + 1) * 2 - ?a / 4 AS ?x) }"},
    {"string_per_row",
     "SELECT ?p ?u WHERE { ?p :name ?n BIND(CONCAT(UCASE(SUBSTR(?n, 1, 3)), STRAFTER(?n, \" \")) AS ?u) }"},
    {"sequence_path", "SELECT (COUNT(*) AS ?n) WHERE { ?a :knows/:knows ?c }"},
    {"sequence_as_join", "SELECT (COUNT(*) AS ?n) WHERE { ?a :knows ?b . ?b :knows ?c }"},
    {"in_datatype_kind_filters",
     "SELECT ?p WHERE { ?p :age ?a . ?p :city ?c FILTER(isLiteral(?a) && "
     "DATATYPE(?a) = <http://www.w3.org/2001/XMLSchema#integer> && ?a IN (20, 30, 40) && "
     "isIRI(?c) && ?c NOT IN (:city1, :city2)) }"},
    // Four string conditions in one FILTER, each passing part of the rows;
    // the same with the first three passing every row.
    {"s09_string_conditions",
     "SELECT ?p ?n WHERE { ?p :name ?n FILTER(STRSTARTS(?n, \"Person\") && CONTAINS(?n, \"7\") && "
     "STRENDS(?n, \"3\") && REGEX(?n, \"^Person 1\")) }"},
    {"s09_regex_every_row",
     "SELECT ?p ?n WHERE { ?p :name ?n FILTER(STRSTARTS(?n, \"Person\") && CONTAINS(?n, \"son\") && "
     "REGEX(?n, \"^P\") && STRENDS(?n, \"123\")) }"},
    // A FILTER in an OPTIONAL nested in another, after a selective side, over
    // a smaller graph: naming the inner group's variables, or the variable
    // its required side binds; and a FILTER in a group nested in an OPTIONAL.
    {"nested_optional_filter",
     "SELECT * WHERE { ?p1 :email \"p50@example.org\" "
     "OPTIONAL { ?p1 :knows ?p2 OPTIONAL { ?p2 :age ?a FILTER(?a > 30) } } }",
     100000},
    {"nested_optional_filter_required",
     "SELECT * WHERE { ?p1 :email \"p50@example.org\" "
     "OPTIONAL { ?p1 :knows ?p2 OPTIONAL { ?p2 :knows ?p3 FILTER(?p3 != ?p1) } } }",
     100000},
    {"nested_group_filter",
     "SELECT * WHERE { ?p1 :email \"p50@example.org\" "
     "OPTIONAL { ?p1 :knows ?p2 { ?p2 :age ?a FILTER(?a > 30) } } }",
     100000},
    // A side sharing no variable with the rows before it: a nested group
    // with a FILTER no row passes; an OPTIONAL holding a nested group (over
    // a graph of 34k triples), whose last pattern no person matches, so that
    // its cost is all the side's own and not the cross product's.
    {"unshared_group_filter",
     "SELECT * WHERE { ?p :city :city7 . "
     "{ ?q :knows ?r . { ?r :email ?e FILTER(STRENDS(?e, \"#\")) } } }"},
    {"unshared_optional_group",
     "SELECT * WHERE { ?p1 :name ?n2 . "
     "OPTIONAL { ?p3 :knows ?p4 . { ?p3 :name ?n5 . ?p4 :locatedIn ?p6 } } }",
     34000},
    {"unshared_optional_group_1m",
     "SELECT * WHERE { ?p1 :name ?n2 . "
     "OPTIONAL { ?p3 :knows ?p4 . { ?p3 :name ?n5 . ?p4 :locatedIn ?p6 } } }"},
    // An OPTIONAL whose FILTERs read none of the rows before it: an EXISTS,
    // and a sameTerm on a variable bound only inside the EXISTS (an error on
    // every row, so no row is extended); beside the same side with the
    // FILTERs in a group of their own, which tests them once per side row.
    {"optional_unshared_filter_8k",
     "SELECT * WHERE { ?p1 :age ?a2 . OPTIONAL { ?p9 :knows ?p30 . "
     "FILTER(EXISTS { ?p31 :knows ?p32 }) FILTER(sameTerm(?p32, ?p30)) } }",
     8000},
    {"optional_unshared_filter_grouped_8k",
     "SELECT * WHERE { ?p1 :age ?a2 . OPTIONAL { { ?p9 :knows ?p30 . "
     "FILTER(EXISTS { ?p31 :knows ?p32 }) FILTER(sameTerm(?p32, ?p30)) } } }",
     8000},
    {"optional_unshared_filter_1m",
     "SELECT * WHERE { ?p1 :age ?a2 . OPTIONAL { ?p9 :knows ?p30 . "
     "FILTER(EXISTS { ?p31 :knows ?p32 }) FILTER(sameTerm(?p32, ?p30)) } }"},
    {"optional_unshared_filter_grouped_1m",
     "SELECT * WHERE { ?p1 :age ?a2 . OPTIONAL { { ?p9 :knows ?p30 . "
     "FILTER(EXISTS { ?p31 :knows ?p32 }) FILTER(sameTerm(?p32, ?p30)) } } }"},
};

void run_query(benchmark::State& state, const NamedQuery& q) {
  MemoryStore& store = graph(q.triples);
  const char* text = q.text;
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
    // ASK counts its answer: 1 for true.
    if (out->kind() == ResultKind::Boolean) results = out->boolean() ? 1 : 0;
    while (out->kind() != ResultKind::Boolean) {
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
    benchmark::RegisterBenchmark(q.name, run_query, q)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  return 0;
}

}  // namespace
}  // namespace vezuzo::sparql::bench

// For the side-by-side comparison script: a graph as N-Triples (of
// --triples=N, one million unless given) and the queries as
// "name<TAB>triples<TAB>text" lines.
bool dump(int argc, char** argv) {
  using namespace vezuzo::sparql;
  std::size_t triples = bench::kTriples;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.starts_with("--triples=")) triples = std::stoull(arg.substr(10));
  }
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--print-queries") {
      for (const auto& q : bench::kQueries)
        std::printf("%s\t%zu\tPREFIX : <%s> %s\n", q.name, q.triples, bench::kNs, q.text);
      return true;
    }
    if (arg.starts_with("--dump-graph=")) {
      std::FILE* out = std::fopen(arg.substr(13).c_str(), "w");
      if (!out) return std::perror("dump"), true;
      MemoryStore& store = bench::graph(triples);
      store.scan(std::nullopt, std::nullopt, std::nullopt,
                 GraphSelector<TermId>::default_graph(), [&](const EvalDataset::Quad& q) {
                   std::string line = store.term(q.subject).to_ntriples() + " " +
                                      store.term(q.predicate).to_ntriples() + " " +
                                      store.term(q.object).to_ntriples() + " .\n";
                   std::fputs(line.c_str(), out);
                   return true;
                 });
      std::fclose(out);
      return true;
    }
  }
  return false;
}

int main(int argc, char** argv) {
  if (dump(argc, argv)) return 0;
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
