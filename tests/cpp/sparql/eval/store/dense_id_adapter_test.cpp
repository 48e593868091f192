/*
 * Runs each query twice, once directly on a MemoryStore and once through a DenseIdAdapter over a
 * wrapper with 64-bit ids, and expects the same rows. The wrapper holds no data: it adds a
 * constant to ids coming out of the store and subtracts it from ids going in. Rows are compared as
 * N-Triples text, so the ids behind them play no part in the comparison.
 */
#include "sparql/eval/store/dense_id_adapter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sparql/eval/evaluator.h"
#include "sparql/eval/store/memory_store.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::sparql {
namespace {

using rdf::Term;
using Wide = std::uint64_t;
// Store id 3 becomes 2^40 + 3 = 1099511627779, which cannot fit in 32 bits. The cast comes before
// the shift because shifting a 32-bit int by 40 is undefined.
constexpr Wide kOffset = Wide(1) << 40;

// A dataset with 64-bit ids far above 32 bits, over a MemoryStore.
class WideStore final : public BasicEvalDataset<Wide> {
 public:
  explicit WideStore(MemoryStore& store) : store_(store) {}
  void scan(std::optional<Wide> s, std::optional<Wide> p, std::optional<Wide> o,
            const GraphSelector<Wide>& graph, const QuadSink& sink) const override {
    store_.scan(narrow(s), narrow(p), narrow(o), narrow(graph),
                [&](const EvalDataset::Quad& q) {
                  // The outer sink's answer is returned so that it reaches the store's scan.
                  return sink(Quad{q.subject + kOffset, q.predicate + kOffset, q.object + kOffset,
                                   q.graph + kOffset});
                });
  }
  std::size_t estimate(std::optional<Wide> s, std::optional<Wide> p, std::optional<Wide> o,
                       const GraphSelector<Wide>& graph) const override {
    return store_.estimate(narrow(s), narrow(p), narrow(o), narrow(graph));
  }
  void named_graphs(const std::function<void(Wide)>& sink) const override {
    store_.named_graphs([&](TermId g) { sink(g + kOffset); });
  }
  Wide intern(const Term& t) override { return store_.intern(t) + kOffset; }
  std::optional<Wide> find(const Term& t) const override {
    auto id = store_.find(t);
    if (!id) return std::nullopt;
    return *id + kOffset;
  }
  Term term(Wide id) const override { return store_.term(std::uint32_t(id - kOffset)); }
  Wide default_graph_id() const override { return store_.default_graph_id() + kOffset; }

 private:
  // An unbound position must stay unbound. A bound id must already carry the offset, or the
  // unsigned subtraction wraps around.
  static std::optional<std::uint32_t> narrow(std::optional<Wide> id) {
    if (!id) return std::nullopt;
    return std::uint32_t(*id - kOffset);
  }
  static GraphSelector<std::uint32_t> narrow(const GraphSelector<Wide>& g) {
    // The name has meaning only for the Named scope, so the other scopes get 0 instead of a
    // wrapped subtraction.
    if (g.scope != GraphScope::Named) return {g.scope, 0};
    return {g.scope, std::uint32_t(g.name - kOffset)};
  }
  MemoryStore& store_;
};

TEST(DenseIdAdapter, RunsQueriesOverDatasetsWithOtherIdTypes) {
  MemoryStore store;
  Term a = Term::iri("http://x/a"), b = Term::iri("http://x/b"), p = Term::iri("http://x/p");
  Term g = Term::iri("http://x/g");
  store.add(a, p, b);
  store.add(b, p, a, g);
  WideStore wide(store);
  DenseIdAdapter<Wide> adapter(wide);
  const char* queries[] = {
      "SELECT ?s ?o WHERE { ?s <http://x/p> ?o }",
      "SELECT ?g ?s WHERE { GRAPH ?g { ?s ?q ?o } }",
      "SELECT ?x WHERE { <http://x/a> <http://x/p>* ?x } ORDER BY ?x",
  };
  for (const char* text : queries) {
    SCOPED_TRACE(text);
    auto read = [&](EvalDataset& dataset) {
      auto prepared = PreparedQuery::prepare(*parse_query(text));
      auto results = prepared->execute(dataset);
      EXPECT_TRUE(results.ok());
      std::vector<std::string> rows;
      while (true) {
        auto s = results->next_solution();
        if (!s.ok() || !*s) break;
        std::string row;
        for (auto& v : **s) row += (v ? v->to_ntriples() : "-") + " ";
        rows.push_back(row);
      }
      // Two of the queries have no ORDER BY, so their row order may differ between the two routes.
      std::sort(rows.begin(), rows.end());
      return rows;
    };
    auto direct = read(store);
    // Without this, two empty results would count as agreement.
    EXPECT_FALSE(direct.empty());
    EXPECT_EQ(read(adapter), direct);
  }
}

}  // namespace
}  // namespace vezuzo::sparql
