#pragma once
// Runs the W3C report path over two Turtle texts (shapes and data, with the
// common prefixes sh:, ex:, rdf:, rdfs:, xsd: declared) and summarises the
// results for table-driven tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/dataset/frozen_dataset.h"
#include "engine/report/report_run.h"
#include "parse/rdf_loader.h"

namespace vezuzo::report::testing {

inline const std::string kPrefixes =
    "@prefix sh: <http://www.w3.org/ns/shacl#> .\n"
    "@prefix ex: <http://ex/> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n";

struct RunOutput {
  base::Result<ReportOutcome> outcome = base::fail("not run");
  parse::ParsedRdf shapes;
};

inline RunOutput run(const std::string& shapes_ttl, const std::string& data_ttl,
                     ReportOptions options = {}) {
  RunOutput out;
  auto shapes = parse::parse_turtle(kPrefixes + shapes_ttl, std::nullopt);
  auto data = parse::parse_turtle(kPrefixes + data_ttl, std::nullopt);
  EXPECT_TRUE(shapes.ok() && data.ok());
  if (!shapes.ok() || !data.ok()) return out;
  out.shapes = std::move(shapes).value();
  auto frozen = dataset::FrozenDataset::freeze_with_named_shapes_graph(data->graph, out.shapes.graph);
  EXPECT_TRUE(frozen.ok());
  shacl_sparql::SparqlContext sparql(std::move(*frozen), true);
  dataset::GraphTargetAccess targets(data->graph);
  out.outcome = validate_report(out.shapes, targets, sparql, options);
  return out;
}

// "Component value" per result, the namespace and the "ConstraintComponent"
// suffix dropped, sorted.
inline std::vector<std::string> summary(const ReportOutcome& outcome) {
  std::vector<std::string> out;
  for (const ReportResult& r : outcome.results) {
    std::string line = r.component.substr(r.component.find_last_of("#/") + 1);
    if (line.ends_with("ConstraintComponent")) line.resize(line.size() - 19);
    if (r.value) line += " " + r.value->to_ntriples();
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vezuzo::report::testing
