/*
 * Holds the prepared schemas, statement groups and shape map for a session and answers questions
 * across their two index spaces. Entry names are matched against authored statements, and the
 * groups carry the result over to normalised ones, either as a list or as a mask. Evaluation goes
 * through contexts made on demand, which share the one SPARQL context and its dataset.
 */
#include "engine/session/evidence_validator.h"

#include <utility>

#include "algebra/constraint_kind.h"

namespace vezuzo::session {

// The dataset moves into the SPARQL context, and later access goes through that. The schemas,
// groups and shape map are shared with the preparation and dereferenced without a null check by
// the methods below, so the preparation must have them filled in.
PreparedEvidenceValidator::PreparedEvidenceValidator(
    std::shared_ptr<const rdf::Graph> evaluated_graph, const shape_eval::CompiledPreparation& preparation,
    std::unique_ptr<dataset::FrozenDataset> dataset, bool strict, bool quad_scan_targets)
    : evaluated_graph_(std::move(evaluated_graph)),
      sparql_(std::make_unique<shacl_sparql::SparqlContext>(std::move(dataset), true,
                                                            preparation.parse_cache)),
      source_(preparation.source_schema),
      normalized_(preparation.normalized_schema),
      groups_(preparation.statement_groups),
      shape_map_(preparation.shape_map),
      quad_scan_targets_(quad_scan_targets) {
  sparql_->set_functions(preparation.sparql_functions);
  sparql_->set_strict(strict);
}

std::optional<algebra::ShapeId> PreparedEvidenceValidator::normalized_shape_of(
    algebra::ShapeId source) const {
  // None has two causes: an id past the map's end, or an entry in the map that is itself empty.
  if (source >= shape_map_->size()) return std::nullopt;
  return (*shape_map_)[source];
}

bool PreparedEvidenceValidator::statement_matches_entry_names(
    std::uint64_t authored, const std::vector<std::string>& names) const {
  if (names.empty()) return true;
  if (authored >= source_->statements.size()) return false;
  return shape_eval::statement_matches_entry_names(names, *source_, authored);
}

std::vector<std::uint64_t> PreparedEvidenceValidator::matching_authored(
    std::uint64_t normalized, const std::vector<std::string>& names) const {
  std::vector<std::uint64_t> out;
  if (normalized >= groups_->size()) return out;
  for (std::uint64_t s : (*groups_)[normalized])
    if (statement_matches_entry_names(s, names)) out.push_back(s);
  return out;
}

std::vector<std::uint8_t> PreparedEvidenceValidator::filter_statements_by_name(
    const std::vector<std::string>& names) const {
  // The mask has the length of the statement list even if there are fewer groups; flags without a
  // group stay 0. With groups {0, 2} and {1} and a name that matches only authored statement 2,
  // the mask is {1, 0}.
  std::vector<std::uint8_t> mask(normalized_->statements.size(), 0);
  for (std::size_t n = 0; n < mask.size() && n < groups_->size(); ++n) {
    for (std::uint64_t s : (*groups_)[n]) {
      if (statement_matches_entry_names(s, names)) {
        mask[n] = 1;
        break;
      }
    }
  }
  return mask;
}

namespace {

std::vector<evidence::ConstraintRecord> records_of(const algebra::ShapeArena& arena) {
  std::vector<evidence::ConstraintRecord> out;
  out.reserve(arena.size());
  for (std::size_t i = 0; i < arena.size(); ++i) {
    auto id = static_cast<algebra::ShapeId>(i);
    // Ids are arena positions, so the record at index i describes shape i.
    out.push_back({id, algebra::constraint_kind_of(arena, id), arena.at(id)});
  }
  return out;
}

}  // namespace

evidence::ConstraintCatalog PreparedEvidenceValidator::constraint_catalog() const {
  return {records_of(source_->arena), records_of(normalized_->arena)};
}

std::unique_ptr<shape_eval::EvaluationContext> PreparedEvidenceValidator::fresh_context(bool source) {
  const algebra::Schema& schema = source ? *source_ : *normalized_;
  // The context gets a plain pointer to the SPARQL context, which this validator owns, so it must
  // not be used after the validator is gone.
  return std::make_unique<shape_eval::EvaluationContext>(dataset(), schema.arena, schema.prefixes,
                                                       sparql_.get());
}

std::optional<bool> PreparedEvidenceValidator::node_conforms_to_shape(const rdf::Term& node,
                                                                      algebra::ShapeId shape) {
  // The id is checked against the source arena and evaluated in a source context. The same number
  // in the normalised arena may be a different shape, so the two must stay paired.
  if (shape >= source_->arena.size()) return std::nullopt;
  auto ctx = fresh_context(true);
  return shape_eval::evaluate_shape_atom(*ctx, node, shape).holds;
}

shape_eval::ValidationRunOutcome PreparedEvidenceValidator::run_algebra_validation(
    const opt::ExecutionPlan& plan, const report::ReportOptions& options,
    const shape_eval::ValidationRunLimits& limits) {
  // The entry names are reduced to one flag per normalised statement before the plan runs. The
  // mask is passed by address and lives until this call returns.
  std::vector<std::uint8_t> mask = filter_statements_by_name(options.entry_shape_names);
  dataset::DatasetTargetAccess view = targets();
  return shape_eval::execute_validation(view, plan, *sparql_, options, &mask, limits);
}

}  // namespace vezuzo::session
