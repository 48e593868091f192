/*
 * Pins the rules behind a validation report: how severities rank, when a set of results conforms,
 * how results are ordered, how a parameter IRI yields a variable name, and what a run's context
 * holds at its start. The result tests build small records in memory, so no shapes or data are
 * parsed here. The expected conformance and sort order both follow the ranks 0 to 2 that the first
 * test fixes, so a changed rank shows up in all three.
 */
#include "engine/report/report_records.h"

#include <gtest/gtest.h>

#include "engine/report/custom_component.h"
#include "engine/report/report_context.h"

namespace vezuzo::report {
namespace {

using algebra::Severity;
using rdf::Term;

const std::string kSh = "http://www.w3.org/ns/shacl#";

// The severity and component stay plain IRI strings while the focus and shape become terms. The
// value is left unset, and the defaults let a case spell out just the fields it varies.
ReportResult result(const std::string& focus, const std::string& severity, const std::string& shape = "urn:s",
                    const std::string& component = "urn:c") {
  ReportResult r;
  r.focus = Term::iri(focus);
  r.source_shape = Term::iri(shape);
  r.severity = severity;
  r.component = component;
  return r;
}

TEST(ReportRecords, RanksSeverities) {
  EXPECT_EQ(severity_rank(Severity::info()), 0);
  EXPECT_EQ(severity_rank(Severity::warning()), 1);
  EXPECT_EQ(severity_rank(Severity::violation()), 2);
  // A severity outside the three SHACL ones ranks with violations, so a custom one still breaks
  // conformance at the highest minimum.
  EXPECT_EQ(severity_rank(Severity::custom("urn:sev")), 2);
  EXPECT_EQ(severity_rank_of_iri(kSh + "Info"), 0);
  EXPECT_EQ(severity_rank_of_iri(kSh + "Warning"), 1);
  EXPECT_EQ(severity_rank_of_iri(kSh + "Violation"), 2);
  EXPECT_EQ(severity_rank_of_iri("urn:sev"), 2);
  EXPECT_EQ(severity_rank_of_iri(kSh + "warning"), 2);  // IRIs compare exactly
}

TEST(ReportRecords, DecidesConformanceAgainstTheMinimum) {
  struct Case {
    std::vector<std::string> severities;
    Severity minimum;
    bool conforms;
  };
  // One result ranked at or above the minimum is enough to break conformance. Info (0) against a
  // warning minimum (1) conforms, while Info beside urn:custom (2) against a violation minimum (2)
  // does not. A custom minimum also ranks 2, so a warning stays below it.
  const Case cases[] = {
      {{}, Severity::info(), true},
      {{kSh + "Info"}, Severity::info(), false},
      {{kSh + "Info"}, Severity::warning(), true},
      {{kSh + "Warning"}, Severity::violation(), true},
      {{kSh + "Warning"}, Severity::warning(), false},
      {{kSh + "Info", "urn:custom"}, Severity::violation(), false},
      {{kSh + "Warning"}, Severity::custom("urn:custom"), true},
  };
  for (const auto& c : cases) {
    std::vector<ReportResult> results;
    for (const auto& s : c.severities) results.push_back(result("urn:a", s));
    SCOPED_TRACE(std::to_string(results.size()) + " results, minimum " + c.minimum.text());
    EXPECT_EQ(results_conform(results, c.minimum), c.conforms);
  }
}

TEST(ReportRecords, SortsBySeverityFocusShapeAndComponentStably) {
  std::vector<ReportResult> results = {
      result("urn:a", kSh + "Info"),
      result("urn:ab", kSh + "Violation"),
      result("urn:a", kSh + "Warning"),
      result("urn:b", "urn:custom"),
      result("urn:a", kSh + "Violation", "urn:s2"),
      result("urn:a", kSh + "Violation", "urn:s", "urn:d"),
      result("urn:a", kSh + "Violation", "urn:s", "urn:c"),
      result("urn:a", kSh + "Violation", "urn:s", "urn:c"),
  };
  // These two records agree on all four sort keys, so their values are the sole way to see whether
  // the sort kept their input order. The indexes must follow the list above if it changes.
  results[6].value = Term::literal("first");
  results[7].value = Term::literal("second");
  sort_report_results(results);
  std::vector<std::string> order;
  for (const auto& r : results) {
    // Printing the rank instead of the severity IRI shows why urn:b, with its custom severity,
    // comes before the warning on urn:a: rank is compared first, highest first, and the focus only
    // after it.
    order.push_back(r.focus.to_ntriples() + " " + std::to_string(severity_rank_of_iri(r.severity)) + " " +
                    std::string(r.source_shape.value()) + " " + r.component +
                    (r.value ? " " + std::string(r.value->value()) : ""));
  }
  // Texts compare in N-Triples form: <urn:a> before <urn:ab>, since ">" is
  // the smaller byte, but <urn:s2> before <urn:s>, since "2" is.
  const std::vector<std::string> expected = {
      "<urn:a> 2 urn:s2 urn:c", "<urn:a> 2 urn:s urn:c first", "<urn:a> 2 urn:s urn:c second",
      "<urn:a> 2 urn:s urn:d",  "<urn:ab> 2 urn:s urn:c",      "<urn:b> 2 urn:s urn:c",
      "<urn:a> 1 urn:s urn:c",  "<urn:a> 0 urn:s urn:c",
  };
  EXPECT_EQ(order, expected);
}

TEST(CustomComponent, ParameterVariableIsTheLocalName) {
  struct Case {
    const char* iri;
    const char* name;
  };
  // An empty name means that the IRI ends in nothing usable as a variable. Hyphens, dots and UTF-8
  // bytes beyond ASCII stay in the name.
  const Case cases[] = {
      {"http://example.org/ns#maxLength", "maxLength"},
      {"http://example.org/ns/max-length", "max-length"},
      {"urn:ex:maxLen", "maxLen"},
      {"http://example.org/ns#_under", "_under"},
      {"http://example.org/ns#1abc", "abc"},  // a name cannot start with a digit
      {"http://example.org/ns#", ""},
      {"http://example.org/ns/caf\xC3\xA9", "caf\xC3\xA9"},
      {"http://example.org/a.b", "a.b"},
      {"urn:x", ""},                  // "x" follows the first colon and is the only name there
      {"urn:maxLen", "axLen"},        // the longest name not right after the first colon
      {"tag:example.org,2024:prop", "prop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iri);
    EXPECT_EQ(parameter_variable_name(c.iri), c.name);
  }
}

TEST(ReportContext, HoldsTheRunStateOverTheSparqlContextsDataset) {
  rdf::Graph data;
  data.insert(Term::iri("urn:a"), Term::iri("urn:p"), Term::iri("urn:b"));
  rdf::Graph shapes;
  auto frozen = dataset::FrozenDataset::freeze_data_graph(data);
  ASSERT_TRUE(frozen.ok()) << frozen.error().message;
  // Taken before the move below empties this pointer. Moving the owner leaves the dataset at its
  // address, so the later comparison proves that the context reaches this very object and not a
  // copy.
  const dataset::FrozenDataset* frozen_address = frozen->get();
  shacl_sparql::SparqlContext sparql(std::move(*frozen), true);
  dataset::GraphTargetAccess targets(data);
  const std::vector<std::string> names = {"urn:Shape"};

  ReportContext context{shapes, targets, sparql, names};
  EXPECT_EQ(&context.frozen_dataset(), frozen_address);
  EXPECT_TRUE(context.frozen_dataset().contains(Term::iri("urn:a"), Term::iri("urn:p"), Term::iri("urn:b")));
  EXPECT_TRUE(context.class_index.empty());
  EXPECT_FALSE(context.uses_sparql);
  // A cached entry pairs the path's term with its parsed form, which is optional, so finding the
  // key alone does not tell that a parsed path is there.
  context.path_cache[Term::iri("urn:Shape")] = ShapePath{Term::iri("urn:p"), algebra::Path::pred(Term::iri("urn:p"))};
  EXPECT_TRUE(context.path_cache.at(Term::iri("urn:Shape")).path.has_value());
}

}  // namespace
}  // namespace vezuzo::report
