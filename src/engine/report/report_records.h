#pragma once
// The records of a W3C validation run and the options both validation paths
// read: ReportOptions in, ReportResult and ReportOutcome out, and the
// severity ranks (Info 0, Warning 1, Violation and any custom IRI 2) that
// order results and decide conformance. Plain owned values; nothing fails.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/severity.h"
#include "base/flat_hash_table.h"
#include "engine/shacl_sparql/diagnostic.h"
#include "rdf/term.h"

namespace vezuzo::report {

struct ReportOptions {
  // The requested entry shapes; empty means every shape with a target.
  std::vector<std::string> entry_shape_names;
  // The lowest severity that makes the data non-conforming.
  algebra::Severity minimum_severity = algebra::Severity::violation();
  bool sort_results = false;
  // The unsupported-feature policy is "error".
  bool strict = false;
  // How deep shapes may nest through the data (sh:node, sh:property, logical
  // and qualified shapes) before the W3C run stops with an error; nesting
  // takes memory, never call stack, past the segment depth.
  std::size_t max_validation_depth = 10'000'000;
  // Nesting levels run on the call stack before the computation restarts on
  // a fresh one; a recursion through a cycle longer than this is an error.
  std::size_t validation_segment_depth = 1000;
  // The shapes graph's shapes with a target (shapes_with_targets), when the
  // caller keeps them from an earlier run; else the run finds them.
  const std::vector<rdf::Term>* shapes_with_targets = nullptr;
};

// Where a blank node's "_:label" (the node's own label) stands in one of a
// result's messages, so each output can write the label it gives the node.
struct MessageMention {
  std::uint32_t message = 0;  // the index in ReportResult::messages
  std::uint32_t offset = 0;   // in bytes
  std::uint32_t length = 0;
  rdf::Term node;

  friend bool operator==(const MessageMention&, const MessageMention&) = default;
};

struct ReportResult {
  rdf::Term focus;
  rdf::Term source_shape;
  // The shape's sh:path node; the report copies the path's structure below it.
  std::optional<rdf::Term> result_path;
  std::optional<rdf::Term> value;
  std::string component;  // full IRI of the source constraint component
  std::string severity;   // full IRI of the severity
  std::vector<rdf::Term> messages;
  // The blank nodes the messages were filled with, by message then offset;
  // empty for most results.
  std::vector<MessageMention> mentions;
  std::optional<shacl_sparql::SparqlDiagnostic> sparql_diagnostic;
  // The sh:sparql (or sh:expression) node that produced the result, where
  // the result came from one.
  std::optional<rdf::Term> source_constraint;
  // The parameter value of the failed constraint (the sh:class, sh:node,
  // sh:datatype... object), so a shape that gives several names the one
  // that failed.
  std::optional<rdf::Term> parameter;

  friend bool operator==(const ReportResult&, const ReportResult&) = default;
};

// The SPARQL texts of result paths that are blank nodes of the shapes graph
// (path_text.h), by path node: the report's own copies of the paths are
// other nodes, and a text is made once for all the results on its path.
using PathTexts = base::FlatHashMap<rdf::Term, std::string, rdf::TermHash>;

struct ReportOutcome {
  std::vector<ReportResult> results;
  bool conforms = true;
  // Every blank result path's text, where it has one.
  PathTexts path_texts = {};
};

int severity_rank(const algebra::Severity& severity);
// The rank of a severity given by its IRI text.
int severity_rank_of_iri(std::string_view iri);

// True when no result has a rank at least that of the minimum; an empty
// list conforms.
bool results_conform(const std::vector<ReportResult>& results, const algebra::Severity& minimum);

// The mentions in message `index` of the result.
std::span<const MessageMention> message_mentions(const ReportResult& result, std::size_t index);

// The report order: higher severity rank first, then the N-Triples text of
// the focus, of the source shape, then the component IRI, each bytewise with
// a prefix first. Stable: results equal on these keys keep their order.
void sort_report_results(std::vector<ReportResult>& results);

}  // namespace vezuzo::report
