/*
 * Runs SPARQL text against a frozen dataset through DatasetEvalView and compares the rows as text.
 * The helper parses, prepares and executes a query, then drains its solutions; the tests use it to
 * check literal forms, named graphs and the union with the shapes graph. The last test leaves
 * queries aside and looks at variable names and row bindings.
 */
#include "engine/dataset/eval_view.h"

#include <gtest/gtest.h>

#include "engine/dataset/dataset_fixtures.h"
#include "sparql/eval/evaluator.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::dataset {
namespace {

using testing::graph_of;
using testing::term;

// The solutions of a SELECT as "?v=term" texts, one string per row.
std::vector<std::string> run(FrozenDataset& ds, std::string_view text) {
  auto query = sparql::parse_query(text);
  EXPECT_TRUE(query.ok()) << query.error().message;
  auto prepared = sparql::PreparedQuery::prepare(std::move(*query));
  DatasetEvalView view(ds);
  auto results = prepared->execute(view);
  EXPECT_TRUE(results.ok()) << results.error().message;
  std::vector<std::string> rows;
  while (true) {
    auto s = results->next_solution();
    if (!s.ok() || !*s) break;
    std::string row;
    // Rows hold values without variable names, a dash for an unbound one, and a space after each
    // value, which is why the expected strings end in a space.
    for (auto& v : **s) row += (v ? v->to_ntriples() : std::string("-")) + " ";
    rows.push_back(row);
  }
  return rows;
}

TEST(DatasetEvalView, ComputedValuesBecomeCanonicalLiterals) {
  auto ds = *FrozenDataset::freeze_data_graph(graph_of({{"a", "p", "b"}}));
  const std::string d = "^^<http://www.w3.org/2001/XMLSchema#";
  // Results lose trailing zeros, and a whole decimal loses its point: 1.5 + 1.5 gives "3", still
  // typed as a decimal.
  EXPECT_EQ(run(*ds, "SELECT ?x WHERE { BIND(2.50 + 0 AS ?x) }"),
            std::vector<std::string>{"\"2.5\"" + d + "decimal> "});
  EXPECT_EQ(run(*ds, "SELECT ?x WHERE { BIND(1.5 + 1.5 AS ?x) }"),
            std::vector<std::string>{"\"3\"" + d + "decimal> "});
  EXPECT_EQ(run(*ds, "SELECT ?x WHERE { BIND(1.0e0 / 0 AS ?x) }"),
            std::vector<std::string>{"\"INF\"" + d + "double> "});
  EXPECT_EQ(run(*ds, "SELECT ?x WHERE { BIND(-1.0e0 / 0 AS ?x) }"),
            std::vector<std::string>{"\"-INF\"" + d + "double> "});
}

TEST(DatasetEvalView, GraphsTheDatasetLacksGiveNothing) {
  auto ds = *FrozenDataset::freeze_data_graph(graph_of({{"a", "p", "b"}}));
  // GRAPH ranges over named graphs only, and this dataset has none.
  EXPECT_TRUE(run(*ds, "SELECT ?s WHERE { GRAPH ?g { ?s ?p ?o } }").empty());
  EXPECT_TRUE(run(*ds, "SELECT ?s WHERE { GRAPH <http://x/none> { ?s ?p ?o } }").empty());
  EXPECT_EQ(run(*ds, "SELECT ?s WHERE { ?s <http://x/p> ?o }").size(), 1u);
}

TEST(DatasetEvalView, ShapesGraphIsReachableByName) {
  rdf::Graph shapes = graph_of({{"S", "path", "p"}});
  auto ds = *FrozenDataset::freeze_with_shapes_graph(graph_of({{"a", "p", "b"}}),
                                                    testing::source_of(shapes), true, false);
  EXPECT_EQ(run(*ds, "SELECT ?s WHERE { GRAPH <urn:x-shacl:shapes-graph> { ?s ?p ?o } }"),
            std::vector<std::string>{"<http://x/S> "});
  EXPECT_TRUE(run(*ds, "SELECT ?s WHERE { ?s <http://x/path> ?o }").empty());
  // The same graphs, now with the union, so the default graph shows the shapes triple too.
  auto with_union = *FrozenDataset::freeze_with_shapes_graph(graph_of({{"a", "p", "b"}}),
                                                            testing::source_of(shapes), true, true);
  EXPECT_EQ(run(*with_union, "SELECT ?s WHERE { ?s <http://x/path> ?o }").size(), 1u);
}

TEST(DatasetEvalView, VariablesAndRowBindings) {
  EXPECT_TRUE(new_sparql_variable("this").has_value());
  EXPECT_FALSE(new_sparql_variable("not a name").has_value());
  auto ds = *FrozenDataset::freeze_data_graph(graph_of({{"a", "p", "b"}}));
  const TermId a = *ds->dictionary().find_term_id(term("a"));
  // Each pair holds a column and a term identifier. Column 0 gives x = a; identifier 999 has no
  // term and column 2 has no name, so both of those pairs are dropped.
  auto row = row_bindings(*ds, {"x", "y"}, {{0, a}, {1, 999}, {2, a}});
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0].first, "x");
  EXPECT_EQ(row[0].second, term("a"));
}

}  // namespace
}  // namespace vezuzo::dataset
