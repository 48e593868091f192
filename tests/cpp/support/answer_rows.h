#pragma once
// A query run's answers as sorted texts, for tests that compare two runs as
// multisets: a row is its values in N-Triples ("-" where unbound) in the
// variables' order; ASK gives "true" or "false", a failure its error text.

#include <algorithm>
#include <string>
#include <vector>

#include "sparql/eval/evaluator.h"

namespace vezuzo::testing {

inline std::vector<std::string> answer_rows(const sparql::PreparedQuery& prepared,
                                            sparql::EvalDataset& store) {
  auto results = prepared.execute(store);
  if (!results.ok()) return {"error: " + results.error().message};
  if (results->kind() == sparql::ResultKind::Boolean) return {results->boolean() ? "true" : "false"};
  std::vector<std::string> out;
  while (true) {
    auto s = results->next_solution();
    if (!s.ok()) return {"error: " + s.error().message};
    if (!*s) break;
    std::string row;
    for (const auto& v : **s) row += (v ? v->to_ntriples() : "-") + " ";
    out.push_back(row);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vezuzo::testing
