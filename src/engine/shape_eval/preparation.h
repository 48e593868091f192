#pragma once
// CompiledPreparation: the compiled form of one shapes graph, built once by
// compile_preparation (lowering, strata checks around normalisation,
// statement groups, SPARQL functions, access analysis and its parse cache,
// rule plans) and then shared read-only. Only the execution plan, the
// frozen source part and the report road's shapes with a target are filled
// later, once, on first use; the cells are safe to fill from several threads. Errors: "invalid shapes graph: ..." and
// "non-stratifiable schema (recursion through negation): ...".
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "algebra/schema.h"
#include "base/result.h"
#include "engine/dataset/frozen_dataset.h"
#include "opt/access.h"
#include "opt/footprint.h"
#include "opt/plan.h"
#include "parse/lower/diagnostics.h"
#include "parse/lower/sparql_functions.h"
#include "parse/parsed_rdf.h"
#include "sparql/algebra/query.h"

namespace vezuzo::shape_eval {

struct RulePlan {
  std::uint64_t rule_index = 0;
  xsd::Decimal order_key;
  opt::PredicateFootprint full_footprint;
  opt::PredicateFootprint body_footprint;
};

struct InvalidShapesGraph {
  std::string message;
};
struct NonStratifiable {
  std::vector<std::vector<algebra::ShapeId>> components;
  std::string message;
};
struct PreparationError {
  std::variant<InvalidShapesGraph, NonStratifiable> error;
  // The message text, unchanged.
  const std::string& text() const;
};

using ParseCache = std::unordered_map<std::string, sparql::Query>;

class CompiledPreparation {
 public:
  std::vector<parse::lower::LoweringDiagnostic> diagnostics;
  std::vector<parse::lower::SparqlFunctionDef> sparql_functions;
  std::vector<RulePlan> rule_plans;
  opt::AccessSummary access;
  std::shared_ptr<const parse::ParsedRdf> shapes_graph;
  std::shared_ptr<const algebra::Schema> source_schema;
  std::shared_ptr<const algebra::Schema> normalized_schema;
  std::shared_ptr<const std::vector<std::uint64_t>> statement_map;
  std::shared_ptr<const std::vector<std::optional<algebra::ShapeId>>> shape_map;
  std::shared_ptr<const std::vector<std::vector<std::uint64_t>>> statement_groups;
  std::shared_ptr<const ParseCache> parse_cache;

  // Built by plan_schema over the normalised schema on the first request.
  const opt::ExecutionPlan& plan() const;
  bool plan_built() const;
  // The frozen shapes graph, built on the first request with the demand of
  // the access analysis; a failed build is tried again next time.
  base::Result<std::shared_ptr<const dataset::SourcePart>> source_part() const;
  // The shapes the W3C report road starts from, found by `find` on the first
  // request: every run over this preparation shares one scan of the shapes graph.
  const std::vector<rdf::Term>& report_targets(
      const std::function<std::vector<rdf::Term>(const parse::ParsedRdf&)>& find) const;

 private:
  mutable std::once_flag plan_once_;
  mutable std::once_flag report_targets_once_;
  mutable std::vector<rdf::Term> report_targets_;
  mutable std::unique_ptr<const opt::ExecutionPlan> plan_;
  mutable dataset::SourcePartSlot source_part_;
};

using SharedPreparation = std::shared_ptr<const CompiledPreparation>;

// Failures carry their error; on failure nothing built survives.
struct CompileResult {
  SharedPreparation preparation;
  std::optional<PreparationError> error;
  bool ok() const { return preparation != nullptr; }
};

CompileResult compile_preparation(parse::ParsedRdf shapes_graph);

// Plans sorted by order key (signed), then rule index; deactivated rules
// take an index but give no plan.
std::vector<RulePlan> plan_rules(const algebra::Schema& normalized);

// Source statement indexes per normalised statement, ascending.
std::vector<std::vector<std::uint64_t>> statement_groups_of(const std::vector<std::uint64_t>& map,
                                                            std::size_t normalized_statements);

}  // namespace vezuzo::shape_eval
