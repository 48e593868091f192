/*
 * Turns a schema and an evaluation graph into evidence for the nodes that fail or satisfy its
 * shapes. The runs over statements all go through collect_foci, which picks the verdict type to
 * keep, and run_statements, which walks statements and foci and hands each kept tree back through
 * a callback. The single-node query skips statements and focus selection and asks for the evidence
 * directly. Both routes first obtain a SPARQL context from prepare_explain_context, which refuses
 * a non-stratifiable schema before freezing the graph. That context must outlive the evaluation
 * context built on it.
 */
#include "engine/evidence/explain/explain_runs.h"

#include <string>
#include <type_traits>
#include <utility>

#include "base/interrupt.h"
#include "engine/dataset/access.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/shape_eval/evaluation.h"
#include "engine/shape_eval/validation_run.h"
#include "engine/evidence/explain/tree_builder.h"

namespace vezuzo::evidence {

namespace {

using evidence::Failure;
using evidence::Satisfaction;

// A plain substring test on the query text, so a longer variable name or a query comment
// containing the word counts too.
bool mentions_shapes_graph(const algebra::Schema& schema) {
  for (const auto& shape : schema.arena.shapes()) {
    const auto* s = shape.get<algebra::shape::Sparql>();
    if (s != nullptr && s->constraint.query.find("shapesGraph") != std::string::npos) return true;
  }
  return false;
}

std::string focus_error(const base::Error& error, const rdf::Term& focus, std::uint64_t statement) {
  return "evidence for focus " + focus.to_ntriples() + " of statement " +
         std::to_string(statement) + ": " + error.message;
}

// One pass over the selected statements; keep(statement, focus, evidence).
// Runs keep either failures or passes: each focus goes through the memoised
// conformance test first and only the foci whose outcome is kept are
// explained; the evidence of the others would be dropped anyway.
template <class Keep>
base::Status run_statements(const rdf::Graph& data_graph, const rdf::Graph& evaluation_graph,
                            const algebra::Schema& schema, std::optional<algebra::ShapeId> only,
                            bool keep_passes, const EvidenceLimits& limits, Keep&& keep) {
  // Valid ids run from 0 to size - 1: with 5 shapes, id 4 passes and id 5 is an error. Testing
  // here spares an unknown id the cost of the freeze.
  if (only && *only >= schema.arena.size()) {
    return base::fail(unknown_shape_text(*only, schema.arena.size()));
  }
  // Owns the context that graph and ctx below point into, so it has to be declared before them and
  // be destroyed after them.
  VZ_ASSIGN_OR_RETURN(auto sparql, prepare_explain_context(evaluation_graph, schema));
  const dataset::GraphAccess& graph = sparql->dataset();
  dataset::GraphTargetAccess targets(data_graph);
  // One context serves all statements and foci; creating it inside the loop would lose the
  // memoised results between them.
  shape_eval::EvaluationContext ctx(graph, schema.arena, schema.prefixes, sparql.get());
  for (std::size_t i = 0; i < schema.statements.size(); ++i) {
    const auto& statement = schema.statements[i];
    // Skipping inside the loop keeps i as the position in the full list: for statements with
    // shapes 3, 7, 3 and only = 7, the reported statement is 1.
    if (only && statement.shape != *only) continue;
    auto foci = shape_eval::statement_focus_nodes(targets, graph, statement.selector, schema.arena,
                                                sparql.get());
    for (const auto& focus : foci) {
      VZ_TRY(base::check_interrupt());
      // With keep_passes false a focus that holds is skipped (true != false); with keep_passes
      // true a focus that does not hold is.
      if (shape_eval::evaluate_shape_atom(ctx, focus, statement.shape).holds != keep_passes) continue;
      auto evidence = evidence_of(ctx, focus, statement.shape, limits);
      // One tree that cannot be built ends the whole run, hence the focus and statement in the
      // text.
      if (!evidence.ok()) return base::fail(focus_error(evidence.error(), focus, i));
      keep(static_cast<std::uint64_t>(i), focus, std::move(evidence).value());
    }
  }
  return {};
}

}  // namespace

std::optional<opt::NonStratifiableError> stratification_error(const algebra::Schema& schema) {
  opt::Strata strata = opt::compute_strata(schema);
  if (strata.stratifiable) return std::nullopt;
  return opt::NonStratifiableError::from(strata);
}

base::Result<std::unique_ptr<shacl_sparql::SparqlContext>> prepare_explain_context(
    const rdf::Graph& evaluation_graph, const algebra::Schema& schema) {
  if (auto error = stratification_error(schema)) {
    return base::fail(opt::format_non_stratifiable_error(error->components, schema));
  }
  // Used twice, to choose the freeze and to tell the context about it; the two must agree.
  const bool named = mentions_shapes_graph(schema);
  std::unique_ptr<dataset::FrozenDataset> frozen;
  if (named) {
    VZ_ASSIGN_OR_RETURN(frozen, dataset::FrozenDataset::freeze_with_named_shapes_graph(
                                    evaluation_graph, evaluation_graph));
  } else {
    VZ_ASSIGN_OR_RETURN(frozen, dataset::FrozenDataset::freeze_data_graph(evaluation_graph));
  }
  return std::make_unique<shacl_sparql::SparqlContext>(std::move(frozen), named);
}

namespace {

// The foci whose evidence is a Verdict (failures, or satisfactions with
// keep_passes), with their statements.
template <class Verdict, class Focus>
base::Result<std::vector<Focus>> collect_foci(const rdf::Graph& data_graph,
                                              const rdf::Graph& evaluation_graph,
                                              const algebra::Schema& schema,
                                              std::optional<algebra::ShapeId> only,
                                              const EvidenceLimits& limits) {
  std::vector<Focus> out;
  // The verdict type sets keep_passes: Satisfaction gives true, Failure gives false. On an error,
  // out is dropped, so callers never see partial results.
  VZ_TRY(run_statements(data_graph, evaluation_graph, schema, only,
                        std::is_same_v<Verdict, Satisfaction>, limits,
                        [&](std::uint64_t i, const rdf::Term& focus, Evidence e) {
                          if (auto* v = std::get_if<Verdict>(&e.verdict)) {
                            // The braces rely on FocusFailure and FocusSatisfaction both declaring
                            // focus, statement, verdict in that order. The tree is moved because
                            // copying one is deep.
                            out.push_back({focus, i, std::move(*v)});
                          }
                        }));
  return out;
}

}  // namespace

base::Result<std::vector<FocusFailure>> explain_failures(const rdf::Graph& data_graph,
                                                      const rdf::Graph& evaluation_graph,
                                                      const algebra::Schema& schema,
                                                      const EvidenceLimits& limits) {
  return collect_foci<Failure, FocusFailure>(data_graph, evaluation_graph, schema, std::nullopt,
                                             limits);
}

// A valid id that no statement uses gives an empty list, not an error. A focus selected by two
// statements with this shape is reported once for each.
base::Result<std::vector<FocusFailure>> explain_failures_for_shape(
    const rdf::Graph& data_graph, const rdf::Graph& evaluation_graph,
    const algebra::Schema& schema, algebra::ShapeId shape, const EvidenceLimits& limits) {
  return collect_foci<Failure, FocusFailure>(data_graph, evaluation_graph, schema, shape, limits);
}

base::Result<std::vector<FocusSatisfaction>> explain_satisfactions_for_shape(
    const rdf::Graph& data_graph, const rdf::Graph& evaluation_graph,
    const algebra::Schema& schema, algebra::ShapeId shape, const EvidenceLimits& limits) {
  return collect_foci<Satisfaction, FocusSatisfaction>(data_graph, evaluation_graph, schema,
                                                       shape, limits);
}

// The node is taken as given, without checking that a statement selects it.
base::Result<std::optional<FocusFailure>> failure_of_node_against(
    const rdf::Graph& evaluation_graph, const algebra::Schema& schema, const rdf::Term& node,
    algebra::ShapeId shape, const EvidenceLimits& limits) {
  // Checked before anything is frozen: the id may come from outside.
  if (shape >= schema.arena.size()) return base::fail(unknown_shape_text(shape, schema.arena.size()));
  VZ_ASSIGN_OR_RETURN(auto sparql, prepare_explain_context(evaluation_graph, schema));
  shape_eval::EvaluationContext ctx(sparql->dataset(), schema.arena, schema.prefixes, sparql.get());
  VZ_ASSIGN_OR_RETURN(Evidence e, evidence_of(ctx, node, shape, limits));
  if (auto* f = std::get_if<Failure>(&e.verdict)) {
    return std::optional<FocusFailure>(FocusFailure{node, evidence::kNoStatement, std::move(*f)});
  }
  // Success with an empty optional means the node conforms; an error means no verdict was reached.
  return std::optional<FocusFailure>();
}

std::optional<algebra::ShapeId> find_shape_by_name(const algebra::Schema& schema,
                                                   std::string_view text) {
  std::optional<algebra::ShapeId> best;
  for (const auto& [id, names] : schema.names) {
    for (const auto& name : names) {
      // The scan goes on after a match so that the result does not depend on the order of names:
      // ids 7 then 3 give 3, and so do 3 then 7.
      if (name == text && (!best || id < *best)) best = id;
    }
  }
  return best;
}

}  // namespace vezuzo::evidence
