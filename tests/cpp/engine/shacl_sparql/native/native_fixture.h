/*
 * Turns short Turtle and SPARQL texts into a frozen dataset and a native plan, then checks the
 * plan's answers against the SPARQL evaluator. Data goes through turtle() into freeze(); a query
 * goes through parse() and lower(), which needs the dataset first because its statistics feed the
 * lowering. expect_agreement() ties the two ends together: it runs the plan once for the whole
 * list of foci, runs the evaluator once per focus, and brings both to the same row text before
 * comparing. The pre-bound values given to lower() must also be given to expect_agreement(), or
 * the two sides answer different questions.
 */
#pragma once
// Test helpers: frozen datasets from Turtle, queries lowered with the
// dataset's statistics, and answers of the native executor and of the SPARQL
// evaluator as sorted row texts, so the two can be compared.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/dataset/eval_view.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/shacl_sparql/native/dataset_statistics.h"
#include "engine/shacl_sparql/native/native_run.h"
#include "opt/sparql_native/lowering.h"
#include "rdf/read/graph_sink.h"
#include "rdf/read/reader.h"
#include "sparql/eval/evaluator.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::shacl_sparql::testing {

using Prebound = std::vector<std::pair<std::string, rdf::Term>>;

// parse() puts these in front of the body, so queries can use the same ex: and xsd: names as the
// Turtle read by turtle().
inline const char* kPrefixes =
    "PREFIX ex: <http://ex/>\nPREFIX xsd: <http://www.w3.org/2001/XMLSchema#>\n";

inline rdf::Term ex(const std::string& local) { return rdf::Term::iri("http://ex/" + local); }

// An empty body still leaves a valid document of two prefix lines and gives an empty graph;
// freeze() relies on this when no named graph is passed.
inline rdf::Graph turtle(const std::string& body) {
  rdf::Graph graph;
  rdf::GraphSink sink(graph);
  const std::string text = "@prefix ex: <http://ex/> .\n"
                           "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n" + body;
  base::Status status = rdf::read_document(rdf::ReadSyntax::Turtle, text, {}, sink);
  EXPECT_TRUE(status.ok()) << (status.ok() ? "" : status.error().message);
  return graph;
}

// The default graph and, when given, the named graph ex:g.
inline std::unique_ptr<dataset::FrozenDataset> freeze(const std::string& data,
                                                      const std::string& named = "") {
  rdf::Graph main = turtle(data);
  rdf::Graph g = turtle(named);
  // The list holds a pointer to g, so g has to stay alive until freeze_quads returns.
  std::vector<std::pair<rdf::Term, const rdf::Graph*>> graphs;
  // With no text the dataset gets no graph ex:g at all, which differs from having an empty one:
  // GRAPH ?g would bind to the latter.
  if (!named.empty()) graphs.emplace_back(ex("g"), &g);
  auto frozen = dataset::FrozenDataset::freeze_quads(main, graphs);
  EXPECT_TRUE(frozen.ok());
  return std::move(*frozen);
}

inline base::Result<sparql::Query> parse(const std::string& body) {
  return sparql::parse_query(kPrefixes + body);
}

inline opt::sparql_native::Lowering lower(const sparql::Query& query,
                                          const dataset::FrozenDataset& dataset,
                                          const Prebound& prebound = {}) {
  // The options keep only a pointer to this local, so they must not be used after this function
  // returns.
  FrozenDatasetStatistics statistics(dataset);
  opt::sparql_native::LowerOptions options;
  options.statistics = &statistics;
  options.prebound = prebound;
  return opt::sparql_native::lower_sparql_native(query, options);
}

// An unbound cell prints as "-", which no N-Triples term can be, so it stays distinct from each
// bound value.
inline std::string cell(const dataset::FrozenDataset& dataset, std::optional<TermId> id) {
  return id ? dataset.term_of(*id).to_ntriples() : "-";
}

// Rows of one focus over the named variables, sorted; ASK gives "true"/"false".
inline std::vector<std::string> native_rows(const NativePlan& plan,
                                            const dataset::FrozenDataset& dataset,
                                            const std::vector<SlotValues>& rows,
                                            const std::vector<std::string>& names) {
  // An ASK has no columns to print; one row or more means true.
  if (plan.is_ask) return {rows.empty() ? "false" : "true"};
  std::vector<std::string> out;
  for (const SlotValues& row : rows) {
    std::string text;
    for (const std::string& name : names) {
      // A name the plan has no slot for prints as "-" and is not skipped, so the cells stay
      // aligned with the evaluator's columns.
      std::optional<Slot> slot = plan.var_index(name);
      text += cell(dataset, slot ? slot_value(row, *slot) : std::nullopt) + " ";
    }
    out.push_back(text);
  }
  // Sorting removes solution order from the comparison but keeps duplicates, so a row that comes
  // twice must come twice on both sides.
  std::sort(out.begin(), out.end());
  return out;
}

// Names are filled for a SELECT only. An ASK or a failure has no names and exactly one row with
// one cell.
struct EvaluatorAnswer {
  std::vector<std::string> names;  // the result variables
  std::vector<std::vector<std::string>> rows;  // cells, or one "error: ..." / ASK cell
};

inline EvaluatorAnswer evaluator_rows(const sparql::Query& query,
                                      dataset::FrozenDataset& dataset, const rdf::Term& focus,
                                      const Prebound& prebound) {
  EvaluatorAnswer answer;
  auto prepared = sparql::PreparedQuery::prepare(query);
  if (!prepared.ok()) return {{}, {{"error: " + prepared.error().message}}};
  // The focus is bound under the name "this" before execution, so the prepared query answers for
  // that one node.
  EXPECT_TRUE(prepared->pre_bind("this", focus).ok());
  for (const auto& [name, value] : prebound) EXPECT_TRUE(prepared->pre_bind(name, value).ok());
  dataset::DatasetEvalView view(dataset);
  auto results = prepared->execute(view);
  if (!results.ok()) return {{}, {{"error: " + results.error().message}}};
  if (results->kind() == sparql::ResultKind::Boolean)
    return {{}, {{results->boolean() ? "true" : "false"}}};
  for (const auto& v : results->variables()) answer.names.push_back(v.name);
  // Each step has three outcomes: a failure, an empty optional at the end, or a row. A failure
  // midway discards the rows gathered so far, so a partial answer cannot pass for a full one.
  while (true) {
    auto s = results->next_solution();
    if (!s.ok()) return {{}, {{"error: " + s.error().message}}};
    if (!*s) break;
    std::vector<std::string> cells;
    for (const auto& v : **s) cells.push_back(v ? v->to_ntriples() : "-");
    answer.rows.push_back(cells);
  }
  return answer;
}

// Runs a lowered query natively for all foci at once and on the evaluator
// per focus; adds a failure naming the focus where they differ.
inline void expect_agreement(const sparql::Query& query, const NativePlan& plan,
                             dataset::FrozenDataset& dataset, const std::vector<rdf::Term>& foci,
                             const Prebound& prebound = {}) {
  auto native = run_native_plan(plan, dataset, foci);
  ASSERT_TRUE(native.ok()) << native.error().message;
  // rows_per_focus is read by the index of foci below, so a different length has to stop the test
  // here.
  ASSERT_EQ(native->rows_per_focus.size(), foci.size());
  for (std::size_t k = 0; k < foci.size(); ++k) {
    EvaluatorAnswer expected = evaluator_rows(query, dataset, foci[k], prebound);
    std::vector<std::string> names;
    // A pre-bound variable is a constant of the plan: compare the others.
    for (const std::string& name : expected.names) {
      bool pre = std::any_of(prebound.begin(), prebound.end(),
                             [&](const auto& p) { return p.first == name; });
      // The column is blanked, not removed, because names[i] must keep matching row[i]. With
      // currentShape pre-bound, the names o, currentShape become o and an empty name, and both
      // sides print "-" in the second cell.
      names.push_back(pre ? "" : name);
    }
    std::vector<std::string> got = native_rows(plan, dataset, native->rows_per_focus[k], names);
    // The prefix marks a failure without doubt: a term's text never starts this way, and an ASK
    // cell is "true" or "false".
    if (expected.rows.size() == 1 && expected.rows[0].size() == 1 &&
        expected.rows[0][0].starts_with("error: ")) {
      ADD_FAILURE() << "evaluator failed: " << expected.rows[0][0];
      continue;
    }
    // Blank out pre-bound columns in the evaluator's rows the same way.
    std::vector<std::string> want;
    for (const std::vector<std::string>& row : expected.rows) {
      // An ASK has no names, so the loop below would build an empty text; its one cell is taken as
      // it is.
      if (plan.is_ask) {
        want.push_back(row[0]);
        continue;
      }
      std::string text;
      for (std::size_t i = 0; i < names.size(); ++i) text += (names[i].empty() ? "-" : row[i]) + " ";
      want.push_back(text);
    }
    // native_rows() returns sorted rows, so these need the same order. ORDER BY is therefore not
    // checked by this comparison.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "focus " << foci[k].to_ntriples();
  }
}

}  // namespace vezuzo::shacl_sparql::testing
