#pragma once
// Standalone explain runs over a schema and a plain data graph: each run
// freezes its own dataset and SPARQL context from the evaluation graph,
// selects focus nodes from the data graph and explains every (statement,
// focus) pair with one shared evaluation context. Results are in statement
// order, then focus order; `statement` is the position in the schema's full
// statement list. Errors: a schema that is not stratifiable (recursion
// through negation), the freeze's capacity error, a shape id outside the
// schema, and a tree past its EvidenceLimits (the text names the focus).

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "algebra/schema.h"
#include "base/result.h"
#include "engine/evidence/evidence.h"
#include "engine/shacl_sparql/sparql_context.h"
#include "engine/evidence/explain/limits.h"
#include "opt/strata.h"
#include "rdf/graph.h"

namespace vezuzo::evidence {

using evidence::FocusSatisfaction;
using evidence::FocusFailure;

// The ids of the components that break stratification, or none.
std::optional<opt::NonStratifiableError> stratification_error(const algebra::Schema& schema);

// The evaluation graph frozen (with itself as the named shapes graph when a
// SPARQL-based shape mentions shapesGraph) inside a fresh SPARQL context.
base::Result<std::unique_ptr<shacl_sparql::SparqlContext>> prepare_explain_context(
    const rdf::Graph& evaluation_graph, const algebra::Schema& schema);

// Every failing pair of every statement.
base::Result<std::vector<FocusFailure>> explain_failures(const rdf::Graph& data_graph,
                                                      const rdf::Graph& evaluation_graph,
                                                      const algebra::Schema& schema,
                                                      const EvidenceLimits& limits = {});

// The failing pairs of the statements whose shape is `shape`.
base::Result<std::vector<FocusFailure>> explain_failures_for_shape(
    const rdf::Graph& data_graph, const rdf::Graph& evaluation_graph,
    const algebra::Schema& schema, algebra::ShapeId shape, const EvidenceLimits& limits = {});

// The passing pairs of the statements whose shape is `shape`.
base::Result<std::vector<FocusSatisfaction>> explain_satisfactions_for_shape(
    const rdf::Graph& data_graph, const rdf::Graph& evaluation_graph,
    const algebra::Schema& schema, algebra::ShapeId shape, const EvidenceLimits& limits = {});

// One node against one shape (statement kNoStatement); none when it conforms.
base::Result<std::optional<FocusFailure>> failure_of_node_against(
    const rdf::Graph& evaluation_graph, const algebra::Schema& schema, const rdf::Term& node,
    algebra::ShapeId shape, const EvidenceLimits& limits = {});

// A shape one of whose names is exactly text (no angle brackets); the
// smallest such id when several shapes carry the name.
std::optional<algebra::ShapeId> find_shape_by_name(const algebra::Schema& schema,
                                                   std::string_view text);

}  // namespace vezuzo::evidence
