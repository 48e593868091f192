/*
 * Opens validation sessions and moves their data from a graph or interned triples into a frozen
 * dataset owned by a validator. Opening either runs the inference rules, which freezes the data at
 * once, or only stores the input; prepare() then does the remaining work on first use and keeps
 * the result. The dataset therefore sits in dataset_ until prepare() moves it into validator_, and
 * readers must look in both places. Graphs and triples for the caller are built on demand, cached,
 * and given in the caller's blank-node labels. A repair delta does not change a session but opens
 * a new one.
 */
#include "engine/session/session.h"

#include <utility>

#include "engine/dataset/data_graph_sink.h"
#include "engine/dataset/dataset_views.h"
#include "engine/dataset/graph_copies.h"
#include "engine/rules/preparation_inference.h"

namespace vezuzo::session {

namespace {

// Returns an error value even when nothing is unsupported; refusal() looks at whether the list is
// empty to decide if it applies.
dataset::SessionOpenError unsupported_features(const shape_eval::CompiledPreparation& prep) {
  dataset::SessionOpenError::UnsupportedFeatures cause;
  for (const auto& d : prep.diagnostics)
    if (d.kind == parse::lower::DiagnosticKind::Unsupported) cause.diagnostics.push_back(d);
  return dataset::SessionOpenError{std::move(cause)};
}

Opened refused(dataset::SessionOpenError error) { return Opened{nullptr, OpenError{std::move(error)}}; }
Opened failed(base::Error error) { return Opened{nullptr, OpenError{std::move(error)}}; }

}  // namespace

std::string OpenError::text() const {
  if (const auto* r = refusal()) return r->text();
  return std::get<base::Error>(cause).message;
}

// Takes the shapes graph out of an already frozen dataset's view. The union is switched off first
// so that the scan below counts data triples only. For the triples (a p b) and (a p c) the new
// statistics are 2 triples, 2 for predicate p, 1 subject and 2 objects. The closure cache is
// emptied because its entries may have been computed over the union.
base::Status narrow_to_data(dataset::FrozenDataset& ds) {
  ds.set_union_with_source(false);
  dataset::GraphStatistics stats;
  dataset::TripleCursor cursor = ds.scan_triples(dataset::IdPattern{});
  dataset::IdTriple t;
  while (cursor.next(t)) {
    ++stats.triple_count;
    ++stats.predicate_triples[t.predicate];
    // insert reports whether the id was new, so a repeated subject or object is counted once.
    if (stats.subjects.insert(t.subject)) ++stats.subject_count;
    if (stats.objects.insert(t.object)) ++stats.object_count;
  }
  ds.replace_statistics(std::move(stats));
  ds.clear_closure_cache();
  return ds.raise_revision();
}

Opened EvaluationSession::open(shape_eval::SharedPreparation preparation, SessionInput input,
                               const SessionOptions& options) {
  // Interned data wins over a parsed graph when the input has both. With neither, the shapes graph
  // is validated as its own data, and the check for an empty shapes graph does not apply.
  if (input.interned) {
    if (preparation->shapes_graph->graph.empty())
      return refused(dataset::SessionOpenError{dataset::SessionOpenError::EmptyShapesGraph{}});
    Opened opened =
        build_interned(std::move(preparation), std::move(*input.interned), input.keep_document_order, options);
    // A refused or failed open carries no session, so the prefixes are attached only after
    // success.
    if (opened.ok()) opened.session->data_prefixes_ = std::move(input.data_prefixes);
    return opened;
  }
  if (input.data) {
    if (preparation->shapes_graph->graph.empty())
      return refused(dataset::SessionOpenError{dataset::SessionOpenError::EmptyShapesGraph{}});
    Opened opened = build(std::move(preparation), std::move(*input.data), true, options);
    if (opened.ok()) opened.session->data_prefixes_ = std::move(input.data_prefixes);
    return opened;
  }
  // The preparation's own graph, shared rather than copied.
  std::shared_ptr<const rdf::Graph> shapes(preparation->shapes_graph, &preparation->shapes_graph->graph);
  // The shapes pointer holds its own share of the parsed document, so moving the preparation away
  // here cannot leave it dangling. Separation is off because data and shapes are the same graph,
  // whose blank nodes must remain the same nodes.
  return build(std::move(preparation), std::move(shapes), false, options);
}

// An empty result means the open may go on. Both build roads call this before they create a
// session.
std::optional<Opened> EvaluationSession::refusal(const shape_eval::CompiledPreparation& prep,
                                                 const SessionOptions& options) {
  if (options.strict) {
    dataset::SessionOpenError error = unsupported_features(prep);
    if (!std::get<dataset::SessionOpenError::UnsupportedFeatures>(error.cause).diagnostics.empty())
      return refused(std::move(error));
  }
  // The shared frozen shapes graph is built here, once per preparation, so
  // that a later first use of the session cannot meet its error.
  if (auto source = prep.source_part(); !source.ok()) return failed(source.error());
  return std::nullopt;
}

Opened EvaluationSession::build_interned(shape_eval::SharedPreparation preparation, dataset::InternedGraph data,
                                         bool keep_document_order, const SessionOptions& options) {
  if (std::optional<Opened> refused = refusal(*preparation, options)) return std::move(*refused);
  SessionPtr s(new EvaluationSession());
  if (options.run_infer && !preparation->rule_plans.empty()) {
    // The rules run on the dataset frozen as the graph road freezes it; the
    // document order stays, so the asserted graph leaves the inferred
    // triples out.
    auto source = preparation->source_part();
    if (!source.ok()) return failed(source.error());
    // The union with the shapes graph is on here whatever the graph mode, so the rules see both
    // graphs; take_inference narrows the dataset afterwards when the mode is Data. This call also
    // fills document_order_, which is why the session exists before the freeze.
    auto frozen = dataset::FrozenDataset::freeze_with_shapes_graph(std::move(data), std::move(source).value(), true,
                                                                   true, &s->document_order_);
    if (!frozen.ok()) return failed(frozen.error());
    auto outcome = rules::infer_for_preparation(std::move(frozen).value(), *preparation, options.strict,
                                                options.inference_limits);
    if (std::optional<Opened> stopped = s->take_inference(std::move(outcome), true, options))
      return std::move(*stopped);
    // The caller's keep_document_order is overridden: the dataset now holds inferred triples too,
    // and only the recorded order can give back the asserted ones.
    s->keep_document_order_ = true;
  } else {
    s->interned_data_ = std::move(data);
    s->keep_document_order_ = keep_document_order;
  }
  s->preparation_ = std::move(preparation);
  // The value is the same in every session; only the separate allocation tells one session's token
  // from another's. find_failures puts it on the pairs it selects.
  s->token_ = std::make_shared<const int>(0);
  s->separate_data_ = true;
  s->options_ = options;
  return Opened{std::move(s), std::nullopt};
}

// Reads from wherever the triples are now: the interned input before a freeze, then dataset_ after
// inference, then the validator once prepare() has taken the dataset over. After the freeze at
// least one of the last two must be set.
rdf::Graph EvaluationSession::graph_of_interned_data() const {
  if (interned_data_) return dataset::graph_of(*interned_data_);
  rdf::Graph graph;
  // Frozen: blank nodes interned under fresh ones show their own labels again.
  const dataset::FrozenDataset& ds = dataset_ ? *dataset_ : validator_->dataset();
  // Maps a frozen id back to the label the caller gave. If b0 was interned as f1 with id 7, the
  // entry is 7 to b0, and a triple using id 7 is written with b0.
  base::FlatHashMap<dataset::TermId, rdf::Term> given;
  for (const auto& [original, fresh] : ds.dictionary().fresh_blank_nodes())
    if (auto id = ds.dictionary().find_term_id(fresh)) given.emplace(*id, original);
  auto term = [&](dataset::TermId id) -> const rdf::Term& {
    if (!given.empty())
      if (auto it = given.find(id); it != given.end()) return it->second;
    return ds.term_of(id);
  };
  if (!keep_document_order_) {
    dataset::TripleCursor cursor = ds.scan_triples({});
    for (dataset::IdTriple t; cursor.next(t);) graph.insert(term(t.subject), term(t.predicate), term(t.object));
    return graph;
  }
  graph.reserve(document_order_.size());
  for (const dataset::IdTriple& t : document_order_)
    graph.insert(term(t.subject), term(t.predicate), term(t.object));
  return graph;
}

// Built on first use and then kept, so the returned reference lives as long as the session. On the
// graph road build() has already set it.
const std::shared_ptr<const rdf::Graph>& EvaluationSession::asserted_graph() const {
  if (!asserted_graph_) asserted_graph_ = std::make_shared<const rdf::Graph>(graph_of_interned_data());
  return asserted_graph_;
}

Opened EvaluationSession::build(shape_eval::SharedPreparation preparation, rdf::Graph data,
                                bool separate_data, const SessionOptions& options) {
  return build(std::move(preparation), std::make_shared<const rdf::Graph>(std::move(data)), separate_data, options);
}

Opened EvaluationSession::build(shape_eval::SharedPreparation preparation, std::shared_ptr<const rdf::Graph> data,
                                bool separate_data, const SessionOptions& options) {
  // Stays valid after the shared pointer is moved into the session below, because the object it
  // refers to does not move.
  const shape_eval::CompiledPreparation& prep = *preparation;
  if (std::optional<Opened> refused = refusal(prep, options)) return std::move(*refused);
  SessionPtr s(new EvaluationSession());
  s->asserted_graph_ = std::move(data);
  if (options.run_infer && !prep.rule_plans.empty()) {
    // evaluated_graph_ stays null on this branch. It is built from the dataset only if someone
    // asks for it, whereas without inference it simply shares the asserted graph.
    auto outcome = rules::infer_for_preparation(*s->asserted_graph_, prep, options.strict,
                                                separate_data, options.inference_limits);
    if (std::optional<Opened> stopped = s->take_inference(std::move(outcome), separate_data, options))
      return std::move(*stopped);
  } else {
    s->evaluated_graph_ = s->asserted_graph_;
  }
  s->preparation_ = std::move(preparation);
  s->token_ = std::make_shared<const int>(0);
  s->separate_data_ = separate_data;
  s->options_ = options;
  return Opened{std::move(s), std::nullopt};
}

// Stores a finished inference run in the session; an empty result means it was accepted. Errors
// and strict refusals return before any member is set.
std::optional<Opened> EvaluationSession::take_inference(base::Result<rules::InferenceOutcome> outcome,
                                                       bool separate_data, const SessionOptions& options) {
  if (!outcome.ok()) return failed(outcome.error());
  rules::InferenceOutcome run = std::move(outcome).value();
  if (options.strict && !run.diagnostics.empty())
    return refused(dataset::SessionOpenError{
        dataset::SessionOpenError::StrictInferenceFailed{std::move(run.diagnostics)}});
  identity_ = BlankNodeIdentity::build(*run.dataset);
  // Narrowing applies only where a union is really in place: separated data, Data mode, and a
  // dataset that has a source view with the union on.
  if (separate_data && options.graph_mode == GraphMode::Data &&
      run.dataset->source_view() && run.dataset->union_with_source()) {
    if (auto narrowed = narrow_to_data(*run.dataset); !narrowed.ok()) return failed(narrowed.error());
  }
  dataset_ = std::move(run.dataset);
  inferred_triples_ = std::move(run.inferred_triples);
  inference_diagnostics_ = std::move(run.diagnostics);
  inferred_ = true;
  return std::nullopt;
}

PreparedEvidenceValidator& EvaluationSession::prepared_validator() {
  base::Status prepared = prepare();
  // Roads that can report an interrupted freeze call prepare() first.
  VZ_CHECK(prepared.ok(), prepared.ok() ? "" : prepared.error().message.c_str());
  return *validator_;
}

// Does its work once. A second call returns at once when the validator exists, and repeats the
// stored error when an earlier freeze failed.
base::Status EvaluationSession::prepare() {
  if (validator_) return {};
  if (freeze_failure_) return base::Error{*freeze_failure_};
  const shape_eval::CompiledPreparation& prep = *preparation_;
  // Leaves dataset_ null, which is how the other methods know to read the dataset through the
  // validator from now on.
  std::unique_ptr<dataset::FrozenDataset> ds = std::move(dataset_);
  if (!ds) {
    auto source = prep.source_part();
    VZ_CHECK(source.ok(), "the shapes graph froze when the session opened");
    // Shapes triples join the view only when the data is separate and the mode is not Data. When
    // the shapes graph is its own data this is false, as the triples are already there.
    const bool union_with_source = separate_data_ && options_.graph_mode != GraphMode::Data;
    auto frozen = interned_data_
                      ? dataset::FrozenDataset::freeze_with_shapes_graph(
                            std::move(*interned_data_), source.value(), true, union_with_source,
                            keep_document_order_ ? &document_order_ : nullptr)
                      : dataset::FrozenDataset::freeze_with_shapes_graph(*evaluated_graph_, source.value(),
                                                                         separate_data_, union_with_source);
    // Ctrl-C or the dictionary's 2^32-term capacity stops this freeze. The
    // data went into it, so every later call gives the same error.
    if (!frozen.ok()) {
      // Only the message is kept; later calls build a new error from it.
      freeze_failure_ = frozen.error().message;
      return frozen.take_error();
    }
    // Freezing has moved the content out. graph_of_interned_data tests this member first, so
    // leaving it set would make it read an emptied graph instead of the frozen dataset.
    interned_data_.reset();
    ds = std::move(frozen).value();
  }
  // After inference the identity was already taken from the same dataset and is kept.
  if (!identity_) identity_ = BlankNodeIdentity::build(*ds);
  validator_ = std::make_unique<PreparedEvidenceValidator>(
      inferred_ ? nullptr : evaluated_graph_, prep, std::move(ds), options_.strict,
      !separate_data_ || options_.graph_mode == GraphMode::UnionAll);
  return {};
}

// May trigger the freeze. After inference the identity is already there and no validator is needed
// for it.
const BlankNodeIdentity& EvaluationSession::identity() {
  if (!identity_) prepared_validator();
  return *identity_;
}

// The evaluated triples under internal labels when rules have run; without inference they are the
// asserted graph itself, in the caller's labels.
std::shared_ptr<const rdf::Graph> EvaluationSession::internal_evaluated_graph() {
  if (evaluated_graph_) return evaluated_graph_;
  if (!inferred_) {
    evaluated_graph_ = asserted_graph();
    return evaluated_graph_;
  }
  const dataset::FrozenDataset& ds = dataset_ ? *dataset_ : prepared_validator().dataset();
  evaluated_graph_ = std::make_shared<const rdf::Graph>(
      dataset::materialize_graph(ds, ds.scan_triples(dataset::IdPattern{})));
  return evaluated_graph_;
}

std::shared_ptr<const rdf::Graph> EvaluationSession::evaluated_graph() {
  // The inferred_ test comes first so that a session without inference does not freeze its data
  // just to hand back its asserted graph.
  if (inferred_ && has_entries(identity())) {
    if (!relabelled_evaluated_graph_) {
      const dataset::FrozenDataset& ds = dataset_ ? *dataset_ : prepared_validator().dataset();
      relabelled_evaluated_graph_ = std::make_shared<const rdf::Graph>(
          dataset::materialize_graph_indexed(ds, identity_->outgoing));
    }
    return relabelled_evaluated_graph_;
  }
  return internal_evaluated_graph();
}

// Returns the stored triples directly when no label differs; otherwise a relabelled copy is made
// once. The internal list is kept unchanged, so the mapping is never applied twice.
const std::vector<rdf::Triple>& EvaluationSession::inferred_triples() {
  const BlankNodeIdentity& id = identity();
  if (!has_entries(id)) return inferred_triples_;
  if (!relabelled_inferred_triples_) {
    std::vector<rdf::Triple> out;
    out.reserve(inferred_triples_.size());
    for (const auto& t : inferred_triples_) out.push_back(session::external_triple(id, t));
    relabelled_inferred_triples_ = std::move(out);
  }
  return *relabelled_inferred_triples_;
}

std::optional<rdf::Graph> EvaluationSession::relabelled_shapes_graph() {
  return relabel_graph(identity(), preparation_->shapes_graph->graph);
}

// Both sides are taken in the caller's labels before merging. A shapes node whose label collides
// with a data node's appears under its fresh label, so the two do not fuse into one node.
rdf::Graph EvaluationSession::data_with_shapes_graph() {
  std::shared_ptr<const rdf::Graph> data = evaluated_graph();
  std::optional<rdf::Graph> relabelled = relabelled_shapes_graph();
  return dataset::merge_graphs(*data, relabelled ? *relabelled : preparation_->shapes_graph->graph);
}

// Starts from the asserted graph, not the evaluated one, so rules run again on the changed data if
// the options ask for them and old inferences are not carried over.
Opened EvaluationSession::with_delta(const RepairDelta& delta) const {
  return build(preparation_, dataset::apply_ntriples_delta(*asserted_graph(), delta),
               separate_data_, options_);
}

// When the inference setting is unchanged, this is with_delta. Switching it on starts from the
// asserted graph, so the new session derives its own triples; switching it off starts from the
// evaluated graph, so what was inferred here is still present although no rules run.
Opened EvaluationSession::revalidation_session(const RepairDelta& delta, bool infer) {
  SessionOptions next = options_;
  next.run_infer = infer;
  if (infer == options_.run_infer) return with_delta(delta);
  if (infer) return build(preparation_, dataset::apply_ntriples_delta(*asserted_graph(), delta),
                          separate_data_, next);
  // The inferred triples become asserted data. The delta names nodes as the
  // caller saw them, so the base is taken in that same label space: the
  // graph with separated data nodes under their own labels again.
  std::shared_ptr<const rdf::Graph> base = evaluated_graph();
  return build(preparation_, dataset::apply_ntriples_delta(*base, delta), separate_data_, next);
}

}  // namespace vezuzo::session
