// The records of evidence runs and constraint catalogs, the SPARQL
// diagnostic, and the entry points that read a whole value.

#include "algebra/json/read/read_errors.h"
#include "engine/evidence/json/evidence_json.h"
#include "engine/evidence/json/readers.h"

namespace vezuzo::evidence::json {

namespace aj = algebra::json;

namespace {

// These modes govern an absent key: a missing Required key ends the read with an error, a missing
// Optional one leaves the member empty.
constexpr FieldMode kReq = FieldMode::Required;
constexpr FieldMode kOpt = FieldMode::Optional;

// Reads one list of name and term pairs. It serves twice in read_diagnostic: for the bindings
// field, and for each row of results. The result is a plain list, so a repeated variable name is
// kept as a second entry.
base::Result<std::vector<shacl_sparql::VariableBinding>> read_bindings(ReadContext& ctx,
                                                                       JsonValue& node) {
  return aj::visit_json_list<shacl_sparql::VariableBinding>(
      ctx, node, [](ReadContext& c, JsonValue& element) {
        return aj::read_pair<std::string, rdf::Term>(c, element, aj::read_string_value,
                                                     aj::read_term);
      });
}

// Null becomes an empty optional and anything else must be a valid shape id; a malformed id is an
// error, not an empty value.
base::Result<std::optional<ShapeId>> read_optional_shape_id(ReadContext& ctx, JsonValue& node) {
  return aj::optional_field_from_json<ShapeId>(ctx, node, aj::read_shape_id);
}

base::Result<std::optional<std::uint64_t>> read_optional_index(ReadContext& ctx,
                                                               JsonValue& node) {
  return aj::optional_field_from_json<std::uint64_t>(ctx, node, read_statement_index);
}

}  // namespace

// Accepts only whole, non-negative numbers: 7 gives 7, -1 gives an invalid value error showing
// "integer `-1`", and 7.5 or a string gives an invalid type error. The context is unused; the
// parameter lets the function serve as the element reader in read_optional_index.
base::Result<std::uint64_t> read_statement_index(ReadContext&, JsonValue& node) {
  if (node.is_number_unsigned()) return node.get<std::uint64_t>();
  // An unsigned number also counts as an integer in this JSON type, so the unsigned test must come
  // first, or 7 would be rejected here.
  if (node.is_number_integer()) {
    return aj::invalid_value("integer `" + std::to_string(node.get<std::int64_t>()) + "`",
                             "usize");
  }
  return aj::invalid_type(node, "usize");
}

base::Result<SparqlDiagnostic> read_diagnostic(ReadContext& ctx, JsonValue& node) {
  // A field's position in this table is the index i given to the callback and the value's place in
  // the array form. The table, the callback and the element count in kTexts must therefore change
  // together; the same holds for the other record readers below.
  static constexpr std::array<RecordField, 4> kFields = {
      {{"query", kReq}, {"bindings", kReq}, {"results", kReq}, {"fallback_reason", kOpt}}};
  static constexpr RecordTexts kTexts{"struct SparqlDiagnostic",
                                      "struct SparqlDiagnostic with 4 elements"};
  SparqlDiagnostic d;
  // VZ_TRY leaves the function with the error if a field fails, so the partly filled d is dropped
  // and the caller gets a whole record or an error.
  VZ_TRY(aj::read_record(
      ctx, node, kFields, kTexts, [&](std::size_t i, JsonValue& v) -> base::Status {
        switch (i) {
          case 0: return aj::assign(d.query, aj::read_string(v));
          case 1: return aj::assign(d.bindings, read_bindings(ctx, v));
          case 2:
            // Each row of results is itself a list of bindings, so read_bindings is the element
            // reader: two rows with one binding each give a vector of two one-element vectors.
            return aj::assign(d.results,
                              aj::visit_json_list<std::vector<shacl_sparql::VariableBinding>>(
                                  ctx, v, read_bindings));
          default:
            return aj::assign_optional(d.fallback_reason, ctx, v, aj::read_string_value);
        }
      }));
  return d;
}

base::Result<EvidenceSummary> read_summary(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 3> kFields = {
      {{"constraint_id", kReq}, {"constraint_kind", kReq}, {"status", kReq}}};
  static constexpr RecordTexts kTexts{"struct EvidenceSummary",
                                      "struct EvidenceSummary with 3 elements"};
  EvidenceSummary s;
  VZ_TRY(aj::read_record(ctx, node, kFields, kTexts,
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           switch (i) {
                             case 0: return aj::assign(s.constraint_id, aj::read_shape_id(ctx, v));
                             case 1:
                               return aj::assign(s.constraint_kind,
                                                 aj::read_constraint_kind(ctx, v));
                             default: return aj::assign(s.status, read_status(ctx, v));
                           }
                         }));
  return s;
}

// A child carries a summary in place of its evidence, so reading one does not lead back to
// read_evidence or to this function.
base::Result<ChildEvaluation> read_child(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 4> kFields = {{{"source_constraint_ref", kReq},
                                                          {"normalized_constraint_ref", kOpt},
                                                          {"status", kReq},
                                                          {"evidence_summary", kReq}}};
  static constexpr RecordTexts kTexts{"struct ChildEvaluation",
                                      "struct ChildEvaluation with 4 elements"};
  ChildEvaluation c;
  VZ_TRY(aj::read_record(
      ctx, node, kFields, kTexts, [&](std::size_t i, JsonValue& v) -> base::Status {
        switch (i) {
          case 0: return aj::assign(c.source_constraint_ref, aj::read_shape_id(ctx, v));
          case 1: return aj::assign(c.normalized_constraint_ref, read_optional_shape_id(ctx, v));
          case 2: return aj::assign(c.status, read_status(ctx, v));
          default: return aj::assign(c.evidence_summary, read_summary(ctx, v));
        }
      }));
  return c;
}

base::Result<EvaluationProgress> read_progress(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 1> kFields = {{{"evaluated_children", kReq}}};
  static constexpr RecordTexts kTexts{"struct EvaluationProgress",
                                      "struct EvaluationProgress with 1 element"};
  EvaluationProgress p;
  // With a single field the index can only be 0, so it goes unnamed. The key is required, but its
  // list may be empty.
  VZ_TRY(aj::read_record(ctx, node, kFields, kTexts,
                         [&](std::size_t, JsonValue& v) -> base::Status {
                           return aj::assign(p.evaluated_children,
                                             aj::visit_json_list<ChildEvaluation>(ctx, v,
                                                                                  read_child));
                         }));
  return p;
}

base::Result<FocusEvaluation> read_focus(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 3> kFields = {
      {{"focus", kReq}, {"evidence", kReq}, {"progress", kOpt}}};
  static constexpr RecordTexts kTexts{"struct FocusEvaluation",
                                      "struct FocusEvaluation with 3 elements"};
  FocusEvaluation f;
  VZ_TRY(aj::read_record(ctx, node, kFields, kTexts,
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           switch (i) {
                             case 0: return aj::assign(f.focus, aj::read_term(ctx, v));
                             case 1: return aj::assign(f.evidence, read_evidence(ctx, v));
                             // The writer puts null when there is no progress, as with a FocusView
                             // whose progress pointer is null; that reads back as an empty
                             // optional.
                             default: return aj::assign_optional(f.progress, ctx, v, read_progress);
                           }
                         }));
  return f;
}

// Source ids are required and normalized ids optional, so a statement without a normalized form
// still reads. Text from serialize_statement_header reads too: selected_foci must be present, but
// its list may hold nothing.
base::Result<StatementEvaluation> read_statement(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 8> kFields = {{{"source_statement_id", kReq},
                                                          {"normalized_statement_id", kOpt},
                                                          {"source_constraint_id", kReq},
                                                          {"normalized_constraint_id", kOpt},
                                                          {"constraint_kind", kReq},
                                                          {"constraint", kReq},
                                                          {"selector", kReq},
                                                          {"selected_foci", kReq}}};
  static constexpr RecordTexts kTexts{"struct StatementEvaluation",
                                      "struct StatementEvaluation with 8 elements"};
  StatementEvaluation s;
  VZ_TRY(aj::read_record(
      ctx, node, kFields, kTexts, [&](std::size_t i, JsonValue& v) -> base::Status {
        switch (i) {
          case 0: return aj::assign(s.source_statement_id, read_statement_index(ctx, v));
          case 1: return aj::assign(s.normalized_statement_id, read_optional_index(ctx, v));
          case 2: return aj::assign(s.source_constraint_id, aj::read_shape_id(ctx, v));
          case 3: return aj::assign(s.normalized_constraint_id, read_optional_shape_id(ctx, v));
          case 4: return aj::assign(s.constraint_kind, aj::read_constraint_kind(ctx, v));
          case 5: return aj::assign(s.constraint, aj::read_shape(ctx, v));
          case 6: return aj::assign(s.selector, aj::read_selector(ctx, v));
          default:
            return aj::assign(s.selected_foci,
                              aj::visit_json_list<FocusEvaluation>(ctx, v, read_focus));
        }
      }));
  return s;
}

// Each record is read alone. Its id is not compared with those of other records, so a catalog
// keeps repeated ids as separate entries.
base::Result<ConstraintRecord> read_constraint_record(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 3> kFields = {
      {{"id", kReq}, {"constraint_kind", kReq}, {"constraint", kReq}}};
  static constexpr RecordTexts kTexts{"struct ConstraintRecord",
                                      "struct ConstraintRecord with 3 elements"};
  ConstraintRecord r;
  VZ_TRY(aj::read_record(ctx, node, kFields, kTexts,
                         [&](std::size_t i, JsonValue& v) -> base::Status {
                           switch (i) {
                             case 0: return aj::assign(r.id, aj::read_shape_id(ctx, v));
                             case 1:
                               return aj::assign(r.constraint_kind,
                                                 aj::read_constraint_kind(ctx, v));
                             default: return aj::assign(r.constraint, aj::read_shape(ctx, v));
                           }
                         }));
  return r;
}

base::Result<ConstraintCatalog> read_catalog(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 2> kFields = {{{"source", kReq}, {"normalized", kReq}}};
  static constexpr RecordTexts kTexts{"struct ConstraintCatalog",
                                      "struct ConstraintCatalog with 2 elements"};
  ConstraintCatalog c;
  VZ_TRY(aj::read_record(
      ctx, node, kFields, kTexts, [&](std::size_t i, JsonValue& v) -> base::Status {
        auto records = aj::visit_json_list<ConstraintRecord>(ctx, v, read_constraint_record);
        // Both branches are members of c, so the conditional yields a reference and assign writes
        // into the catalog itself, not into a copy. A failed list read is still held in records,
        // and assign passes that error on.
        return aj::assign(i == 0 ? c.source : c.normalized, std::move(records));
      }));
  return c;
}

// Top of the chain from run to statements to foci to evidence. Each level hands the same context
// to the next, so the depth limit applies to the nesting of the whole run and does not start again
// for each statement.
base::Result<EvidenceRun> read_run(ReadContext& ctx, JsonValue& node) {
  static constexpr std::array<RecordField, 3> kFields = {
      {{"conforms", kReq}, {"constraints", kReq}, {"statements", kReq}}};
  static constexpr RecordTexts kTexts{"struct EvidenceRun", "struct EvidenceRun with 3 elements"};
  EvidenceRun r;
  VZ_TRY(aj::read_record(
      ctx, node, kFields, kTexts, [&](std::size_t i, JsonValue& v) -> base::Status {
        // Keys may arrive in any order, so no case may rely on another having run first, such as
        // constraints before statements.
        switch (i) {
          case 0: return aj::assign(r.conforms, aj::read_bool(v));
          case 1: return aj::assign(r.constraints, read_catalog(ctx, v));
          default:
            return aj::assign(r.statements,
                              aj::visit_json_list<StatementEvaluation>(ctx, v, read_statement));
        }
      }));
  return r;
}

// ---- entry points

namespace {

// Common frame of the entry points. The source tells the readers whether the value is a plain tree
// or buffered content, which allows more forms, for example {} as a unit.
template <class T, class F>
base::Result<T> read_owned(aj::ReadSource source, JsonValue&& node, const ReadOptions& options,
                           F&& read) {
  // Moving into a local frees the value when the read returns, on success or error, and leaves the
  // caller with a moved-from node. The readers take a non-const reference, so they work on this
  // object and not on the caller's.
  JsonValue owned = std::move(node);
  // A new context per call gives each read the full max_depth.
  ReadContext ctx(source, options.max_depth);
  return read(ctx, owned);
}

}  // namespace

// Defines one explicit specialization per type. The reader must take a context and a JsonValue&
// and give a base::Result<T>, since read_owned returns its result as it is.
#define VZ_EVIDENCE_DESERIALIZE(T, reader)                                               \
  template <>                                                                            \
  base::Result<T> deserialize<T>(JsonValue && node, const ReadOptions& options) {        \
    return read_owned<T>(aj::ReadSource::Tree, std::move(node), options, reader);        \
  }

// This list has to cover every deserialize specialization declared in evidence_json.h: a type
// declared there but left out here would compile and then fail to link where it is used.
VZ_EVIDENCE_DESERIALIZE(EvidenceRun, read_run)
VZ_EVIDENCE_DESERIALIZE(StatementEvaluation, read_statement)
VZ_EVIDENCE_DESERIALIZE(FocusEvaluation, read_focus)
VZ_EVIDENCE_DESERIALIZE(EvaluationProgress, read_progress)
VZ_EVIDENCE_DESERIALIZE(ChildEvaluation, read_child)
VZ_EVIDENCE_DESERIALIZE(EvidenceSummary, read_summary)
VZ_EVIDENCE_DESERIALIZE(ConstraintCatalog, read_catalog)
VZ_EVIDENCE_DESERIALIZE(ConstraintRecord, read_constraint_record)
VZ_EVIDENCE_DESERIALIZE(Evidence, read_evidence)
VZ_EVIDENCE_DESERIALIZE(Failure, read_failure)
VZ_EVIDENCE_DESERIALIZE(Satisfaction, read_satisfaction)
VZ_EVIDENCE_DESERIALIZE(PathSupport, read_path_support)
VZ_EVIDENCE_DESERIALIZE(QualifiedMatch, read_qualified_match)
VZ_EVIDENCE_DESERIALIZE(RejectedCandidate, read_rejected_candidate)
VZ_EVIDENCE_DESERIALIZE(SparqlDiagnostic, read_diagnostic)
VZ_EVIDENCE_DESERIALIZE(RelKind, read_rel_kind)
VZ_EVIDENCE_DESERIALIZE(BlockReason, read_block_reason)
VZ_EVIDENCE_DESERIALIZE(EvaluationStatus, read_status)

#undef VZ_EVIDENCE_DESERIALIZE

#define VZ_EVIDENCE_DESERIALIZE_CONTENT(T, reader)                                            \
  template <>                                                                                 \
  base::Result<T> deserialize_content<T>(BufferedContent && content,                          \
                                         const ReadOptions& options) {                        \
    return read_owned<T>(aj::ReadSource::Content, std::move(content.node()), options, reader); \
  }

VZ_EVIDENCE_DESERIALIZE_CONTENT(Failure, read_failure)
VZ_EVIDENCE_DESERIALIZE_CONTENT(Satisfaction, read_satisfaction)
VZ_EVIDENCE_DESERIALIZE_CONTENT(PathSupport, read_path_support)
VZ_EVIDENCE_DESERIALIZE_CONTENT(QualifiedMatch, read_qualified_match)
VZ_EVIDENCE_DESERIALIZE_CONTENT(RejectedCandidate, read_rejected_candidate)
VZ_EVIDENCE_DESERIALIZE_CONTENT(SparqlDiagnostic, read_diagnostic)
VZ_EVIDENCE_DESERIALIZE_CONTENT(RelKind, read_rel_kind)
VZ_EVIDENCE_DESERIALIZE_CONTENT(BlockReason, read_block_reason)

#undef VZ_EVIDENCE_DESERIALIZE_CONTENT

base::Result<std::vector<StatementEvaluation>> deserialize_statement_evaluations(
    JsonValue::array_t&& elements, const ReadOptions& options) {
  // The list reader works on a JsonValue node, so the bare array is wrapped by moving it, without
  // copying its elements.
  JsonValue owned(std::move(elements));
  ReadContext ctx(aj::ReadSource::Tree, options.max_depth);
  // Same list call and element reader as the statements field in read_run, so both places accept
  // the same forms of a statement.
  return aj::visit_json_list<StatementEvaluation>(ctx, owned, read_statement);
}

}  // namespace vezuzo::evidence::json
