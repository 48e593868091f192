#pragma once
// The evidence readers, each over one node of a value tree or of buffered
// content (the context says which), built on the algebra readers' support.
// Each consumes its node and returns the value or the first error.

#include <array>
#include <cstdint>
#include <string_view>

#include "algebra/json/read/readers.h"
#include "algebra/json/read/reader_support.h"
#include "engine/evidence/evidence.h"
#include "engine/evidence/run.h"

namespace vezuzo::evidence::json {

using algebra::json::FieldMode;
using algebra::json::JsonValue;
using algebra::json::ReadContext;
using algebra::json::RecordField;
using algebra::json::RecordTexts;

// Tagged records: {tag_key: tag, content_key: content} or [tag, content].
base::Result<Failure> read_failure(ReadContext& ctx, JsonValue& node);
base::Result<Satisfaction> read_satisfaction(ReadContext& ctx, JsonValue& node);
base::Result<PathSupport> read_path_support(ReadContext& ctx, JsonValue& node);
base::Result<Evidence> read_evidence(ReadContext& ctx, JsonValue& node);

// The details object of the variant with the given index (0 to 8).
base::Result<Failure> read_failure_details(ReadContext& ctx, std::size_t index,
                                           JsonValue& details);
base::Result<Satisfaction> read_satisfaction_details(ReadContext& ctx, std::size_t index,
                                                     JsonValue& details);

// Plain enumerations: "Name" or {"Name": null}.
base::Result<RelKind> read_rel_kind(ReadContext& ctx, JsonValue& node);
base::Result<BlockReason> read_block_reason(ReadContext& ctx, JsonValue& node);
base::Result<EvaluationStatus> read_status(ReadContext& ctx, JsonValue& node);

// Records inside evidence.
base::Result<QualifiedMatch> read_qualified_match(ReadContext& ctx, JsonValue& node);
base::Result<RejectedCandidate> read_rejected_candidate(ReadContext& ctx, JsonValue& node);
base::Result<SparqlDiagnostic> read_diagnostic(ReadContext& ctx, JsonValue& node);
base::Result<rdf::Triple> read_triple(ReadContext& ctx, JsonValue& node);
// [term, support, satisfaction]
base::Result<SupportedSatisfaction> read_supported(ReadContext& ctx, JsonValue& node);
// [term, support]
base::Result<TermSupport> read_term_support(ReadContext& ctx, JsonValue& node);

// Run records.
base::Result<EvidenceRun> read_run(ReadContext& ctx, JsonValue& node);
base::Result<StatementEvaluation> read_statement(ReadContext& ctx, JsonValue& node);
base::Result<FocusEvaluation> read_focus(ReadContext& ctx, JsonValue& node);
base::Result<EvaluationProgress> read_progress(ReadContext& ctx, JsonValue& node);
base::Result<ChildEvaluation> read_child(ReadContext& ctx, JsonValue& node);
base::Result<EvidenceSummary> read_summary(ReadContext& ctx, JsonValue& node);
base::Result<ConstraintCatalog> read_catalog(ReadContext& ctx, JsonValue& node);
base::Result<ConstraintRecord> read_constraint_record(ReadContext& ctx, JsonValue& node);

// An unsigned 64-bit statement index ("usize").
base::Result<std::uint64_t> read_statement_index(ReadContext& ctx, JsonValue& node);

// The surplus text of a two- or three-element form.
std::string_view surplus_text(const ReadContext& ctx, std::size_t expected);

}  // namespace vezuzo::evidence::json
