#pragma once
// PreparedEvidenceValidator: what a session prepares once for its evidence
// and validation work: the SPARQL context that owns the session's frozen
// dataset (shapes graph named, the preparation's functions and parse cache,
// the session's strict flag), the shared source and normalised schemas, the
// statement groups and shape map, and how focus selection scans.
//
// Two index spaces meet here: statement indexes (positions in a schema's
// statement list; authored ones belong to the source schema) and shape ids
// (positions in an arena). Entry names always match authored statements.
// Every run starts its own evaluation context, so memoised results never
// outlive one run; the SPARQL caches live as long as the validator.
// One thread at a time. Nothing here fails: out-of-range ids give none.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "algebra/schema.h"
#include "engine/shape_eval/preparation.h"
#include "engine/dataset/dataset_views.h"
#include "engine/evidence/run.h"
#include "engine/report/report_records.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "engine/shape_eval/evaluation.h"
#include "engine/shape_eval/validation_run.h"
#include "rdf/graph.h"

namespace vezuzo::session {

class PreparedEvidenceValidator {
 public:
  // quad_scan_targets: focus selection scans the default graph as SPARQL
  // sees it (the shapes graph is the data, or graph mode union-all);
  // otherwise the data graph's own triples.
  PreparedEvidenceValidator(std::shared_ptr<const rdf::Graph> evaluated_graph,
                            const shape_eval::CompiledPreparation& preparation,
                            std::unique_ptr<dataset::FrozenDataset> dataset, bool strict,
                            bool quad_scan_targets);
  PreparedEvidenceValidator(const PreparedEvidenceValidator&) = delete;
  PreparedEvidenceValidator& operator=(const PreparedEvidenceValidator&) = delete;

  shacl_sparql::SparqlContext& sparql() { return *sparql_; }
  dataset::FrozenDataset& dataset() { return sparql_->dataset(); }
  const algebra::Schema& source() const { return *source_; }
  const algebra::Schema& normalized() const { return *normalized_; }
  const std::vector<std::vector<std::uint64_t>>& statement_groups() const { return *groups_; }
  const std::vector<std::optional<algebra::ShapeId>>& shape_map() const { return *shape_map_; }
  bool quad_scan_targets() const { return quad_scan_targets_; }
  // The session's data graph when it handed one over (no rules ran).
  const std::shared_ptr<const rdf::Graph>& evaluated_graph() const { return evaluated_graph_; }
  // The focus-selection view of the frozen dataset.
  dataset::DatasetTargetAccess targets() { return dataset::DatasetTargetAccess(dataset(), quad_scan_targets_); }

  // The normalised counterpart of a source shape, none past the map's end.
  std::optional<algebra::ShapeId> normalized_shape_of(algebra::ShapeId source) const;

  // With no names every authored statement matches; otherwise a name,
  // trimmed of white space, must equal a name of the statement's shape,
  // bare or in one pair of angle brackets.
  bool statement_matches_entry_names(std::uint64_t authored,
                                     const std::vector<std::string>& names) const;
  // The authored statements of normalised statement n that match, ascending.
  std::vector<std::uint64_t> matching_authored(std::uint64_t normalized,
                                               const std::vector<std::string>& names) const;
  // One flag per normalised statement: some authored statement of its group
  // matches (with no names: the group is not empty).
  std::vector<std::uint8_t> filter_statements_by_name(const std::vector<std::string>& names) const;

  // One record per arena node of each schema, in id order.
  evidence::ConstraintCatalog constraint_catalog() const;

  // A fresh context over the normalised schema (source: over the source schema).
  std::unique_ptr<shape_eval::EvaluationContext> fresh_context(bool source = false);

  // Whether the node conforms to the source shape; none for an id outside
  // the source arena.
  std::optional<bool> node_conforms_to_shape(const rdf::Term& node, algebra::ShapeId shape);

  // The algebra path over the statements the entry names select.
  shape_eval::ValidationRunOutcome run_algebra_validation(const opt::ExecutionPlan& plan,
                                                  const report::ReportOptions& options,
                                                  const shape_eval::ValidationRunLimits& limits = {});

 private:
  std::shared_ptr<const rdf::Graph> evaluated_graph_;
  std::unique_ptr<shacl_sparql::SparqlContext> sparql_;
  std::shared_ptr<const algebra::Schema> source_;
  std::shared_ptr<const algebra::Schema> normalized_;
  std::shared_ptr<const std::vector<std::vector<std::uint64_t>>> groups_;
  std::shared_ptr<const std::vector<std::optional<algebra::ShapeId>>> shape_map_;
  bool quad_scan_targets_ = false;
};

}  // namespace vezuzo::session
