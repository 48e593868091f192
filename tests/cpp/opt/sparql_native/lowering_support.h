#pragma once
// Parses a query (ex: and xsd: declared) and lowers it, for the tests.

#include <gtest/gtest.h>

#include <string>

#include "opt/sparql_native/lowering.h"
#include "sparql/parser/query_parser.h"

namespace vezuzo::opt::sparql_native::testing {

inline sparql::Query parse(const std::string& body) {
  const std::string text = "PREFIX ex: <http://ex/>\n"
                           "PREFIX xsd: <http://www.w3.org/2001/XMLSchema#>\n" + body;
  auto q = sparql::parse_query(text);
  EXPECT_TRUE(q.ok()) << (q.ok() ? "" : q.error().message) << "\n" << body;
  return q.ok() ? std::move(*q) : sparql::Query{};
}

// The rendered plan, or "reason: " and the reason text.
inline std::string lower_text(const std::string& body, const LowerOptions& options = {}) {
  Lowering l = lower_sparql_native(parse(body), options);
  if (!l.lowered()) return "reason: " + l.reason;
  return render_native_plan(*l.plan);
}

}  // namespace vezuzo::opt::sparql_native::testing
