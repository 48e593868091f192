#pragma once
// EvaluationSession: one snapshot of a compiled preparation and a data graph.
// Opening decides what is evaluated: the data graph itself, or (rules asked
// for and the preparation has an active rule) the data graph with what the
// rules derive, run at once over a dataset that sees the shapes graph beside
// a separate data graph. Without rules nothing is frozen until the prepared
// data is first needed. A delta never changes a session: it yields a new one
// with its own dataset, blank-node identity and token. Everything handed out
// goes through the identity (data-graph blank nodes keep their labels).
// One thread at a time; only the preparation is shared.
// Errors: the three session refusals (empty shapes graph under separate
// input, unsupported features under strict, strict inference failure), and
// the engine's own limits met while freezing or inferring.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.h"
#include "engine/compiled/preparation.h"
#include "engine/dataset/graph_copies.h"
#include "engine/dataset/session_errors.h"
#include "engine/infer/fixpoint.h"
#include "engine/session/relabel.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "rdf/graph.h"

namespace vezuzo::session {

enum class GraphMode : std::uint8_t { Data = 0, Union = 1, UnionAll = 2 };

struct SessionOptions {
  bool run_infer = false;
  bool strict = false;  // unsupported-feature policy "error"
  GraphMode graph_mode = GraphMode::Union;
  infer::InferenceLimits inference_limits;
};

// A separately loaded data graph, or none: the shapes graph is the data too.
struct SessionInput {
  std::optional<rdf::Graph> data;
  static SessionInput separate(rdf::Graph graph) { return SessionInput{std::move(graph)}; }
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

// What the session hands the evidence and validation work on first need:
// the SPARQL context owning the frozen dataset, and how focus selection
// scans. Stands in until the prepared evidence validator lands on it.
struct PreparedData {
  std::shared_ptr<const rdf::Graph> evaluated_graph;  // none when rules ran
  std::unique_ptr<shacl_sparql::SparqlContext> sparql;
  bool quad_scan_targets = false;
  dataset::FrozenDataset& dataset() const { return sparql->dataset(); }
};

class EvaluationSession;
using SessionPtr = std::unique_ptr<EvaluationSession>;

struct Opened {
  SessionPtr session;
  std::optional<OpenError> error;
  bool ok() const { return session != nullptr; }
};

class EvaluationSession {
 public:
  using Token = std::shared_ptr<const int>;

  static Opened open(compiled::SharedPreparation preparation, SessionInput input,
                     const SessionOptions& options);
  Opened with_delta(const RepairDelta& delta) const;
  Opened revalidation_session(const RepairDelta& delta, bool infer);

  // The graph evaluated, as the caller knows its nodes.
  std::shared_ptr<const rdf::Graph> evaluated_graph();
  const std::vector<rdf::Triple>& inferred_triples();
  std::vector<rdf::Triple> inferred_triples_owned() { return inferred_triples(); }
  const std::vector<std::string>& inference_diagnostics() const { return inference_diagnostics_; }

  PreparedData& prepared_data();
  const BlankNodeIdentity& identity();

  rdf::Term external_term(const rdf::Term& term) { return session::external_term(identity(), term); }
  rdf::Triple external_triple(const rdf::Triple& t) { return session::external_triple(identity(), t); }
  rdf::Term internal_term(const rdf::Term& term) { return session::internal_term(identity(), term); }
  ViolationKey violation_key(const rdf::Term& term) { return session::violation_key(identity(), term); }
  std::optional<rdf::Graph> relabelled_data_graph();
  std::shared_ptr<const algebra::Schema> relabelled_preparation(
      std::shared_ptr<const algebra::Schema> schema) {
    return relabel_schema(identity(), std::move(schema));
  }

  const compiled::SharedPreparation& preparation() const { return preparation_; }
  const std::shared_ptr<const rdf::Graph>& asserted_graph() const { return asserted_graph_; }
  const Token& session_token() const { return token_; }
  bool separate_data() const { return separate_data_; }
  bool inferred() const { return inferred_; }
  const SessionOptions& options() const { return options_; }
  // The frozen dataset while the session still holds it (after rules ran,
  // before the prepared data takes it); null otherwise.
  const dataset::FrozenDataset* held_dataset() const { return dataset_.get(); }

 private:
  EvaluationSession() = default;
  static Opened build(compiled::SharedPreparation preparation, rdf::Graph data,
                      bool separate_data, const SessionOptions& options);
  // The evaluated graph with inferred triples, in the dataset's own names.
  std::shared_ptr<const rdf::Graph> internal_evaluated_graph();

  std::vector<rdf::Triple> inferred_triples_;
  std::vector<std::string> inference_diagnostics_;
  compiled::SharedPreparation preparation_;
  std::shared_ptr<const rdf::Graph> asserted_graph_;
  Token token_;
  std::shared_ptr<const rdf::Graph> evaluated_graph_;
  std::optional<BlankNodeIdentity> identity_;
  std::shared_ptr<const rdf::Graph> relabelled_evaluated_graph_;
  std::optional<std::vector<rdf::Triple>> relabelled_inferred_triples_;
  std::unique_ptr<dataset::FrozenDataset> dataset_;
  std::unique_ptr<PreparedData> prepared_;
  bool separate_data_ = false;
  SessionOptions options_;
  bool inferred_ = false;
};

// Clears the union flag of a dataset the rules saw the shapes graph
// through, recounts its statistics over what stays visible, empties its
// closure cache and raises its revision.
base::Status narrow_to_data(dataset::FrozenDataset& dataset);

}  // namespace vezuzo::session
