#pragma once
// JSON form of evidence trees, evidence runs, constraint catalogs and SPARQL
// diagnostics.
//
// serialize_json appends compact text (keys in declaration order, optional
// fields written as null, tagged records as {"type","details"} and evidence
// as {"status","evidence"}) to the caller's buffer in one pass;
// serialize_value builds a JSON value tree, whose objects hold their keys in
// byte order ("details" before "type"). Trees of any depth are written with
// an explicit stack; neither writer can fail. serialize_run_json writes a run
// whose foci are held elsewhere, asking base::check_interrupt() before every
// focus: a long write still stops on Ctrl-C or a deadline, with that error
// and a cut text in `out`.
//
// deserialize<T> reads a value tree back, consuming it. Readers accept what
// the writers produce and more: keys in any order, unknown keys (skipped),
// absent optional keys, one-key objects for tags and names ({"atom": null}),
// and the array forms of records ([v1, v2, ...]) and of tagged records
// ([tag, details]). Errors are one message such as "missing field `node`"
// or "invalid type: null, expected adjacently tagged enum PathSupport".
// Reading recurses once per level of JSON nesting and stops past
// ReadOptions::max_depth with "json nested deeper than N levels".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/json/buffered_content.h"
#include "algebra/json/json_value.h"
#include "base/result.h"
#include "engine/evidence/evidence.h"
#include "engine/evidence/run.h"
#include "engine/shacl_sparql/diagnostic.h"

namespace vezuzo::evidence::json {

using algebra::json::BufferedContent;
using algebra::json::JsonValue;

// ---- writers

void serialize_json(const Evidence& value, std::string& out);
void serialize_json(const Failure& value, std::string& out);
void serialize_json(const Satisfaction& value, std::string& out);
void serialize_json(const PathSupport& value, std::string& out);
void serialize_json(const QualifiedMatch& value, std::string& out);
void serialize_json(const RejectedCandidate& value, std::string& out);
void serialize_json(const SparqlDiagnostic& value, std::string& out);
void serialize_json(const EvidenceRun& value, std::string& out);
void serialize_json(const StatementEvaluation& value, std::string& out);
void serialize_json(const FocusEvaluation& value, std::string& out);
void serialize_json(const EvaluationProgress& value, std::string& out);
void serialize_json(const ChildEvaluation& value, std::string& out);
void serialize_json(const EvidenceSummary& value, std::string& out);
void serialize_json(const ConstraintCatalog& value, std::string& out);
void serialize_json(const ConstraintRecord& value, std::string& out);
void serialize_json(RelKind value, std::string& out);
void serialize_json(BlockReason value, std::string& out);
void serialize_json(EvaluationStatus value, std::string& out);

// One focus of a run whose trees have moved on to other owners.
struct FocusView {
  const rdf::Term* focus = nullptr;
  const Failure* failure = nullptr;  // exactly one of these two is set
  const Satisfaction* satisfaction = nullptr;
  const EvaluationProgress* progress = nullptr;  // null: written as null
};

// The text serialize_json writes for the run {conforms, constraints,
// statements}, taking statement i's foci from foci[i] instead of its own
// selected_foci; checked before every focus.
base::Status serialize_run_json(bool conforms, const ConstraintCatalog& constraints,
                                const std::vector<StatementEvaluation>& statements,
                                const std::vector<std::vector<FocusView>>& foci, std::string& out);

// The parts of a run for callers that take it piece by piece: one focus as
// serialize_run_json writes it, and a statement with an empty
// "selected_foci", whatever it holds.
void serialize_json(const FocusView& value, std::string& out);
void serialize_statement_header(const StatementEvaluation& value, std::string& out);

JsonValue serialize_value(const Evidence& value);
JsonValue serialize_value(const Failure& value);
JsonValue serialize_value(const Satisfaction& value);
JsonValue serialize_value(const PathSupport& value);
JsonValue serialize_value(const QualifiedMatch& value);
JsonValue serialize_value(const RejectedCandidate& value);
JsonValue serialize_value(const SparqlDiagnostic& value);
JsonValue serialize_value(const EvidenceRun& value);
JsonValue serialize_value(const StatementEvaluation& value);
// A list of statement evaluations as one array (an explanation's statements).
JsonValue serialize_value(const std::vector<StatementEvaluation>& value);
JsonValue serialize_value(const FocusEvaluation& value);
JsonValue serialize_value(const EvaluationProgress& value);
JsonValue serialize_value(const ChildEvaluation& value);
JsonValue serialize_value(const EvidenceSummary& value);
JsonValue serialize_value(const ConstraintCatalog& value);
JsonValue serialize_value(const ConstraintRecord& value);
JsonValue serialize_value(RelKind value);
JsonValue serialize_value(BlockReason value);
JsonValue serialize_value(EvaluationStatus value);

// Tag and name texts ("count_low", "UniqueLang", "pass", ...).
std::string_view tag_name(const Failure& value);
std::string_view tag_name(const Satisfaction& value);
std::string_view tag_name(const PathSupport& value);
std::string_view enum_name(RelKind value);
std::string_view enum_name(BlockReason value);
std::string_view enum_name(EvaluationStatus value);

// ---- readers

struct ReadOptions {
  // Deepest nesting of JSON arrays and objects read; every level costs one
  // or two reader frames, so this bounds the stack a read can take.
  std::size_t max_depth = algebra::json::kMaxJsonDepth;
};

template <class T>
base::Result<T> deserialize(JsonValue&& node, const ReadOptions& options = {});

template <> base::Result<EvidenceRun> deserialize<EvidenceRun>(JsonValue&&, const ReadOptions&);
template <>
base::Result<StatementEvaluation> deserialize<StatementEvaluation>(JsonValue&&,
                                                                   const ReadOptions&);
template <>
base::Result<FocusEvaluation> deserialize<FocusEvaluation>(JsonValue&&, const ReadOptions&);
template <>
base::Result<EvaluationProgress> deserialize<EvaluationProgress>(JsonValue&&, const ReadOptions&);
template <>
base::Result<ChildEvaluation> deserialize<ChildEvaluation>(JsonValue&&, const ReadOptions&);
template <>
base::Result<EvidenceSummary> deserialize<EvidenceSummary>(JsonValue&&, const ReadOptions&);
template <>
base::Result<ConstraintCatalog> deserialize<ConstraintCatalog>(JsonValue&&, const ReadOptions&);
template <>
base::Result<ConstraintRecord> deserialize<ConstraintRecord>(JsonValue&&, const ReadOptions&);
template <> base::Result<Evidence> deserialize<Evidence>(JsonValue&&, const ReadOptions&);
template <> base::Result<Failure> deserialize<Failure>(JsonValue&&, const ReadOptions&);
template <> base::Result<Satisfaction> deserialize<Satisfaction>(JsonValue&&, const ReadOptions&);
template <> base::Result<PathSupport> deserialize<PathSupport>(JsonValue&&, const ReadOptions&);
template <>
base::Result<QualifiedMatch> deserialize<QualifiedMatch>(JsonValue&&, const ReadOptions&);
template <>
base::Result<RejectedCandidate> deserialize<RejectedCandidate>(JsonValue&&, const ReadOptions&);
template <>
base::Result<SparqlDiagnostic> deserialize<SparqlDiagnostic>(JsonValue&&, const ReadOptions&);
template <> base::Result<RelKind> deserialize<RelKind>(JsonValue&&, const ReadOptions&);
template <> base::Result<BlockReason> deserialize<BlockReason>(JsonValue&&, const ReadOptions&);
template <>
base::Result<EvaluationStatus> deserialize<EvaluationStatus>(JsonValue&&, const ReadOptions&);

// The elements of one JSON array, each a statement evaluation (object or
// array form), in order; the first failing element ends the read.
base::Result<std::vector<StatementEvaluation>> deserialize_statement_evaluations(
    JsonValue::array_t&& elements, const ReadOptions& options = {});

// Readers of buffered content: the content of a tagged record captured
// before its tag. They also take an integer variant index as the first
// element of an array form, {} as a unit, and report surplus elements as
// "invalid length N, expected K elements in sequence".
template <class T>
base::Result<T> deserialize_content(BufferedContent&& content, const ReadOptions& options = {});

template <>
base::Result<Failure> deserialize_content<Failure>(BufferedContent&&, const ReadOptions&);
template <>
base::Result<Satisfaction> deserialize_content<Satisfaction>(BufferedContent&&,
                                                             const ReadOptions&);
template <>
base::Result<PathSupport> deserialize_content<PathSupport>(BufferedContent&&, const ReadOptions&);
template <>
base::Result<QualifiedMatch> deserialize_content<QualifiedMatch>(BufferedContent&&,
                                                                 const ReadOptions&);
template <>
base::Result<RejectedCandidate> deserialize_content<RejectedCandidate>(BufferedContent&&,
                                                                       const ReadOptions&);
template <>
base::Result<SparqlDiagnostic> deserialize_content<SparqlDiagnostic>(BufferedContent&&,
                                                                     const ReadOptions&);
template <>
base::Result<RelKind> deserialize_content<RelKind>(BufferedContent&&, const ReadOptions&);
template <>
base::Result<BlockReason> deserialize_content<BlockReason>(BufferedContent&&, const ReadOptions&);

}  // namespace vezuzo::evidence::json
