#pragma once
// The steps of one lowering, each writing into a LoweringContext: shapes
// (lower_shape and its path-bound part), node expressions, SHACL-SPARQL
// constraints and validators, custom constraint components and rules. They
// never fail; every problem becomes a diagnostic and the construct is left
// out. The order of their calls fixes ShapeIds and the order of diagnostics.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/node_expr.h"
#include "algebra/path.h"
#include "algebra/schema.h"
#include "algebra/sparql_constraint.h"
#include "parse/lower/lowering_context.h"
#include "parse/lower/reading.h"
#include "sparql/algebra/query.h"

namespace vezuzo::parse::lower {

// --- shapes ---

// The shape's ShapeId; lowers the shape the first time the node is met.
algebra::ShapeId lower_shape(LoweringContext& ctx, const rdf::Term& node);
// The shape's lowered sh:path, or none (absent, or invalid: an error diagnostic).
std::optional<algebra::Path> lower_shape_path(LoweringContext& ctx, const rdf::Term& node);
std::optional<algebra::Path> lower_shape_path_value(LoweringContext& ctx, const rdf::Term& node,
                                                    const std::optional<rdf::Term>& value);
// Cardinality, sh:hasValue, qualified value shapes, property comparisons
// and sh:uniqueLang, appended to the shape conjuncts.
void lower_property_constraints(LoweringContext& ctx, const rdf::Term& node, const NodeView& view,
                                const std::optional<algebra::Path>& path,
                                std::vector<algebra::ShapeId>& conjuncts);

// --- node expressions ---

std::optional<algebra::NodeExpr> lower_node_expression(LoweringContext& ctx,
                                                       const rdf::Term& term,
                                                       const rdf::Term& diagnostic_node);
std::optional<std::vector<algebra::NodeExpr>> lower_node_expression_list(
    LoweringContext& ctx, const rdf::Term& head, const rdf::Term& diagnostic_node);
std::optional<algebra::NodeExpr> lower_function_expression(LoweringContext& ctx,
                                                           const rdf::Term& blank,
                                                           const rdf::Term& diagnostic_node);
// The sh:expression step of a shape: one Expression shape per usable value.
void lower_expression_constraints(LoweringContext& ctx, const rdf::Term& node,
                                  const NodeView& view, std::vector<algebra::ShapeId>& conjuncts);

// --- SHACL-SPARQL ---

std::string_view query_form_name(sparql::QueryForm form);

struct SparqlValidator {
  std::string query;
  std::vector<rdf::Term> messages;
  algebra::SparqlQueryKind kind = algebra::SparqlQueryKind::Select;
};

// The sh:sparql step of a shape: one Sparql shape per usable constraint.
void lower_sparql_constraints(LoweringContext& ctx, const rdf::Term& node, const NodeView& view,
                              const std::optional<algebra::Path>& path,
                              std::vector<algebra::ShapeId>& conjuncts);
std::optional<std::string> prepare_constraint_query(LoweringContext& ctx, const rdf::Term& node,
                                                    std::string_view text,
                                                    algebra::SparqlQueryKind kind,
                                                    const std::vector<std::string>& names);
// Prepares text with the prefixes that apply to node and checks its form.
std::optional<std::string> expect_sparql_form(LoweringContext& ctx, const rdf::Term& node,
                                              std::string_view text, sparql::QueryForm expected);
std::optional<SparqlValidator> lower_sparql_validator(LoweringContext& ctx,
                                                      const rdf::Term& validator,
                                                      const std::vector<std::string>& names);

// --- custom constraint components ---

struct ComponentParameter {
  std::string path;
  std::string name;
  bool optional = false;
};

struct CustomComponent {
  std::string iri;
  std::vector<ComponentParameter> parameters;
  std::optional<SparqlValidator> node_validator, property_validator, validator;
};

// The text after the last '#' or '/' (all of it when neither occurs).
std::string local_name(std::string_view iri);

// Every declared component (sorted by IRI), validators prepared.
std::vector<CustomComponent> collect_custom_components(LoweringContext& ctx);
// Adds to each shape, in the given order, the components whose parameters it has.
void apply_custom_components(LoweringContext& ctx, const std::vector<CustomComponent>& components,
                             const std::vector<rdf::Term>& shapes);

// --- rules ---

// The rules of a discovered shape, one Rule per selector.
void lower_rules(LoweringContext& ctx, const rdf::Term& shape,
                 const std::vector<algebra::Selector>& selectors);

}  // namespace vezuzo::parse::lower
