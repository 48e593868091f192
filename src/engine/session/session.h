#pragma once
// EvaluationSession: one snapshot of a compiled preparation and a data graph.
// Opening decides what is evaluated: the data graph itself, or (rules asked
// for and the preparation has an active rule) the data graph with what the
// rules derive, run at once over a dataset that sees the shapes graph beside
// a separate data graph. Without rules nothing is frozen until the prepared
// evidence validator is first needed. A delta never changes a session: it yields a new one
// with its own dataset, blank-node identity and token. Everything handed out
// goes through the identity (data-graph blank nodes keep their labels).
// One thread at a time; only the preparation is shared.
// Errors: the three session refusals (empty shapes graph under separate
// input, unsupported features under strict, strict inference failure), the
// engine's own limits met while freezing or inferring, the W3C path's
// errors, and evidence past its size limits.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "algebra/severity.h"
#include "base/result.h"
#include "engine/shape_eval/preparation.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/dataset/graph_copies.h"
#include "engine/dataset/session_errors.h"
#include "engine/rules/fixpoint.h"
#include "engine/evidence/property_witness/property_witness.h"
#include "engine/report/report_records.h"
#include "engine/session/conformance.h"
#include "engine/session/evidence_runs.h"
#include "engine/session/graph_mode.h"
#include "engine/session/evidence_validator.h"
#include "engine/session/relabel.h"
#include "engine/shape_eval/validation_run.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "rdf/graph.h"

namespace vezuzo::session {

struct SessionOptions {
  bool run_infer = false;
  bool strict = false;  // unsupported-feature policy "error"
  GraphMode graph_mode = GraphMode::Union;
  rules::InferenceLimits inference_limits;
};

// A separately loaded data graph, or none: the shapes graph is the data too.
// A data graph read into identifiers (dataset::DataGraphSink) is frozen as
// it is, and the rules run on that dataset; the session makes an RDF graph
// of it only when one is asked for (asserted_graph, evaluated_graph, deltas).
// Without keep_document_order the interned triples' order is dropped once
// frozen (12 bytes a triple a one-shot caller never reads): an asserted
// graph asked for after that lists the triples in the dataset's order.
struct SessionInput {
  std::optional<rdf::Graph> data;
  std::optional<dataset::InternedGraph> interned;
  bool keep_document_order = true;
  // The prefixes the data document declared, when it was read from one.
  std::vector<std::pair<std::string, std::string>> data_prefixes = {};
  static SessionInput separate(rdf::Graph graph) { return SessionInput{std::move(graph), std::nullopt}; }
  static SessionInput separate(dataset::InternedGraph graph, bool keep_document_order = true) {
    return SessionInput{std::nullopt, std::move(graph), keep_document_order};
  }
  static SessionInput embedded() { return SessionInput{}; }
};

// Additions, then removals are given; removals are applied first.
using RepairDelta = dataset::GraphDelta;

// A refusal a caller can provoke, or a limit of the engine met while the
// data was frozen or the rules ran.
struct OpenError {
  std::variant<dataset::SessionOpenError, base::Error> cause;
  std::string text() const;
  const dataset::SessionOpenError* refusal() const {
    return std::get_if<dataset::SessionOpenError>(&cause);
  }
};

// What the caller gives the validation roads: the report's options, whose
// defaults are the engine's one set (the session's strict flag replaces the
// caller's), and the validation run's bounds.
struct ValidationOptions : report::ReportOptions {
  shape_eval::ValidationRunLimits run_limits;
};

// The options the validation run and the W3C path take: the caller's, with the
// session's strict flag.
report::ReportOptions report_options(const ValidationOptions& options, bool strict);

class EvaluationSession;
using SessionPtr = std::unique_ptr<EvaluationSession>;

struct Opened {
  SessionPtr session;
  std::optional<OpenError> error;
  bool ok() const { return session != nullptr; }
};

class EvaluationSession {
 public:
  using Token = SessionToken;

  static Opened open(shape_eval::SharedPreparation preparation, SessionInput input,
                     const SessionOptions& options);
  Opened with_delta(const RepairDelta& delta) const;
  Opened revalidation_session(const RepairDelta& delta, bool infer);

  // The graph evaluated, as the caller knows its nodes.
  std::shared_ptr<const rdf::Graph> evaluated_graph();
  const std::vector<rdf::Triple>& inferred_triples();
  std::vector<rdf::Triple> inferred_triples_owned() { return inferred_triples(); }
  const std::vector<std::string>& inference_diagnostics() const { return inference_diagnostics_; }

  // Prepared on the first call; takes the session's dataset over. prepare()
  // does it and reports an interrupted freeze; prepared_validator() treats a
  // failure there as broken.
  base::Status prepare();
  PreparedEvidenceValidator& prepared_validator();
  const BlankNodeIdentity& identity();

  // The validation roads. algebra_violations keeps terms as the dataset
  // holds them (for comparing two sessions by violation key); the others
  // show them as the caller knows them, ordered after relabelling when
  // sorting is asked for. The W3C path's errors (a SPARQL target that does
  // not run, nesting past the limit, a strict run that stops) are returned
  // by validate_w3c and property_witnesses.
  shape_eval::ValidationRunOutcome algebra_violations(const ValidationOptions& options);
  shape_eval::ValidationRunOutcome validate_algebra(const ValidationOptions& options);
  base::Result<report::ReportOutcome> validate_w3c(const ValidationOptions& options);
  // The values each property shape bound at the conforming focus nodes; the
  // key names a property shape (key_path from it over the shapes graph).
  base::Result<std::vector<evidence::PropertyWitness>> property_witnesses(
      const std::optional<algebra::Path>& key_path, const ValidationOptions& options);

  // Counts of passing and failing (normalised statement, focus) pairs.
  ConformanceRun validate_conformance(const std::vector<std::string>& names);
  // The same pass; each failing pair stamped with this session's token and
  // the focus as shown.
  FailureSelection find_failures(const std::vector<std::string>& names);

  // The evidence of a pair this session stamped, one record per authored
  // statement it stands for, in the caller's labels; none when the pair
  // came from another session (refused before anything else is done).
  // explain adds the progress view of each authored shape's children.
  using Explanation = std::optional<std::vector<evidence::StatementEvaluation>>;
  base::Result<Explanation> explain(const SelectedPair& pair, const evidence::EvidenceLimits& limits = {});
  base::Result<Explanation> explain_canonical(const SelectedPair& pair,
                                              const evidence::EvidenceLimits& limits = {});
  // Every selected (statement, focus) pair with its evidence, in the
  // caller's labels; foci sorted by the texts shown when asked.
  base::Result<evidence::EvidenceRun> run_evidence(const EvidenceRunOptions& options,
                                                   bool with_progress = true);

  rdf::Term external_term(const rdf::Term& term) { return session::external_term(identity(), term); }
  rdf::Triple external_triple(const rdf::Triple& t) { return session::external_triple(identity(), t); }
  rdf::Term internal_term(const rdf::Term& term) { return session::internal_term(identity(), term); }
  ViolationKey violation_key(const rdf::Term& term) { return session::violation_key(identity(), term); }
  // The shapes graph with its blank nodes under the caller's labels; none
  // when no label changes.
  std::optional<rdf::Graph> relabelled_shapes_graph();
  // The evaluated graph joined with the shapes graph, both as the caller
  // knows their nodes: what a separate data graph is looked up in outside
  // GraphMode::Data.
  rdf::Graph data_with_shapes_graph();
  base::Result<std::shared_ptr<const algebra::Schema>> relabelled_preparation(
      std::shared_ptr<const algebra::Schema> schema) {
    VZ_TRY(prepare());
    return relabel_schema(identity(), std::move(schema));
  }

  const shape_eval::SharedPreparation& preparation() const { return preparation_; }
  // The data graph as given (made from identifiers on the first call when
  // the session was opened with an interned graph).
  const std::shared_ptr<const rdf::Graph>& asserted_graph() const;
  const Token& session_token() const { return token_; }
  // The prefixes the data document declared: the shapes document's when
  // the data graph is its own shapes graph.
  const std::vector<std::pair<std::string, std::string>>& data_prefixes() const {
    return separate_data_ ? data_prefixes_ : preparation_->shapes_graph->prefixes;
  }
  bool separate_data() const { return separate_data_; }
  bool inferred() const { return inferred_; }
  const SessionOptions& options() const { return options_; }
  // The frozen dataset while the session still holds it (after rules ran,
  // before the validator takes it); null otherwise.
  const dataset::FrozenDataset* held_dataset() const { return dataset_.get(); }

 private:
  EvaluationSession() = default;
  static Opened build(shape_eval::SharedPreparation preparation, rdf::Graph data,
                      bool separate_data, const SessionOptions& options);
  static Opened build(shape_eval::SharedPreparation preparation, std::shared_ptr<const rdf::Graph> data,
                      bool separate_data, const SessionOptions& options);
  static Opened build_interned(shape_eval::SharedPreparation preparation, dataset::InternedGraph data,
                               bool keep_document_order, const SessionOptions& options);
  // Adopts what the rules derived (their dataset, triples, diagnostics);
  // the refusal or error that stops the opening otherwise.
  std::optional<Opened> take_inference(base::Result<rules::InferenceOutcome> outcome, bool separate_data,
                                       const SessionOptions& options);
  // Checks every opening shares; none when the session may open.
  static std::optional<Opened> refusal(const shape_eval::CompiledPreparation& prep, const SessionOptions& options);
  // The asserted graph from the interned input or, once frozen, from the
  // dataset's identifiers in document order.
  rdf::Graph graph_of_interned_data() const;
  // The evaluated graph with inferred triples, in the dataset's own names.
  std::shared_ptr<const rdf::Graph> internal_evaluated_graph();
  base::Result<Explanation> explain_pair(const SelectedPair& pair, bool with_progress,
                                         const evidence::EvidenceLimits& limits);

  std::vector<rdf::Triple> inferred_triples_;
  std::vector<std::string> inference_diagnostics_;
  shape_eval::SharedPreparation preparation_;
  mutable std::shared_ptr<const rdf::Graph> asserted_graph_;
  // An interned data graph until the validator freezes it; then its
  // triples in document order, in the dataset's identifiers.
  std::optional<dataset::InternedGraph> interned_data_;
  std::vector<dataset::IdTriple> document_order_;
  bool keep_document_order_ = true;
  Token token_;
  std::shared_ptr<const rdf::Graph> evaluated_graph_;
  std::optional<BlankNodeIdentity> identity_;
  std::shared_ptr<const rdf::Graph> relabelled_evaluated_graph_;
  std::optional<std::vector<rdf::Triple>> relabelled_inferred_triples_;
  std::unique_ptr<dataset::FrozenDataset> dataset_;
  std::unique_ptr<PreparedEvidenceValidator> validator_;
  std::optional<std::string> freeze_failure_;
  std::vector<std::pair<std::string, std::string>> data_prefixes_;
  bool separate_data_ = false;
  SessionOptions options_;
  bool inferred_ = false;
};

// Clears the union flag of a dataset the rules saw the shapes graph
// through, recounts its statistics over what stays visible, empties its
// closure cache and raises its revision.
base::Status narrow_to_data(dataset::FrozenDataset& dataset);

}  // namespace vezuzo::session
