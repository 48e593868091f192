/*
 * Turns a parsed shapes graph into the shared compiled form, or into one error. Control runs
 * through lowering, a check of the graph's errors, a strata check, normalisation and a second
 * strata check, and only then is a preparation filled. Its parts are derived while the lowered and
 * normalised schemas are still whole; the schemas and the graph are moved in last. The plan, the
 * source part and the report targets are worked out from those stored parts on first request.
 */
#include "engine/shape_eval/preparation.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "engine/dataset/profile.h"
#include "opt/normalize_schema.h"
#include "opt/strata.h"
#include "parse/lower/lower_shapes.h"

namespace vezuzo::shape_eval {

const std::string& PreparationError::text() const {
  // Both error kinds have a message member, so one generic visitor serves. The reference points
  // into this error and lives no longer than it does.
  return std::visit([](const auto& e) -> const std::string& { return e.message; }, error);
}

const opt::ExecutionPlan& CompiledPreparation::plan() const {
  // Threads that arrive during the build wait for it. If plan_schema throws, the flag stays unset
  // and the next call builds again.
  std::call_once(plan_once_, [this] {
    plan_ = std::make_unique<const opt::ExecutionPlan>(opt::plan_schema(*normalized_schema));
  });
  return *plan_;
}

const std::vector<rdf::Term>& CompiledPreparation::report_targets(
    const std::function<std::vector<rdf::Term>(const parse::ParsedRdf&)>& find) const {
  // Only the first completed call runs its find; later callers get that stored list whatever
  // function they pass.
  std::call_once(report_targets_once_, [&] { report_targets_ = find(*shapes_graph); });
  return report_targets_;
}

bool CompiledPreparation::plan_built() const {
  // Only meaningful on the thread that asked for the plan, or after it.
  return plan_ != nullptr;
}

base::Result<std::shared_ptr<const dataset::SourcePart>> CompiledPreparation::source_part() const {
  return source_part_.get([this] {
    return dataset::build_source_layer(shapes_graph->graph,
                                       dataset::collect_compiled_demand(access.units));
  });
}

namespace {

// Returns nothing for a stratifiable schema; otherwise the error lists the members of each
// inconsistent component.
std::optional<PreparationError> strata_failure(const algebra::Schema& schema) {
  opt::Strata strata = opt::compute_strata(schema);
  if (strata.stratifiable) return std::nullopt;
  std::vector<std::vector<algebra::ShapeId>> failing;
  for (const opt::StrataComponent& c : strata.components) {
    if (!c.consistent) failing.push_back(c.members);
  }
  // The message reads failing, so it has to be built before failing is moved into the error.
  std::string message = opt::format_non_stratifiable_error(failing, schema);
  return PreparationError{NonStratifiable{std::move(failing), std::move(message)}};
}

}  // namespace

std::vector<std::vector<std::uint64_t>> statement_groups_of(const std::vector<std::uint64_t>& map,
                                                            std::size_t normalized_statements) {
  std::vector<std::vector<std::uint64_t>> groups(normalized_statements);
  for (std::uint64_t i = 0; i < map.size(); ++i) {
    // A map of {0, 2, 0} with three normalised statements gives {0, 2}, {} and {1}. An entry at or
    // past the count joins no group.
    if (map[i] < groups.size()) groups[map[i]].push_back(i);
  }
  return groups;
}

std::vector<RulePlan> plan_rules(const algebra::Schema& normalized) {
  std::vector<RulePlan> plans;
  for (std::uint64_t i = 0; i < normalized.rules.size(); ++i) {
    const algebra::Rule& rule = normalized.rules[i];
    if (rule.deactivated) continue;
    RulePlan plan;
    plan.rule_index = i;
    // A rule without an order sorts with the default Decimal as its key.
    plan.order_key = rule.order.value_or(xsd::Decimal());
    plan.full_footprint = opt::rule_footprint(rule, normalized.arena);
    plan.body_footprint = opt::rule_body_footprint(rule, normalized.arena);
    plans.push_back(std::move(plan));
  }
  std::stable_sort(plans.begin(), plans.end(), [](const RulePlan& a, const RulePlan& b) {
    if (int c = compare(a.order_key, b.order_key); c != 0) return c < 0;
    return a.rule_index < b.rule_index;
  });
  return plans;
}

CompileResult compile_preparation(parse::ParsedRdf shapes_graph) {
  CompileResult out;
  parse::lower::LoweringOutput lowered = parse::lower::lower_shapes(shapes_graph);
  if (auto text = parse::lower::check_shapes_graph_errors(lowered)) {
    out.error = PreparationError{InvalidShapesGraph{std::move(*text)}};
    return out;
  }
  // Checked before normalising, so a failure here is worded from the source schema's own shape
  // ids.
  if (auto failure = strata_failure(lowered.schema)) {
    out.error = std::move(failure);
    return out;
  }
  opt::NormalizedSchema normalized =
      opt::normalize_schema(lowered.schema, opt::compute_strata(lowered.schema));
  if (auto failure = strata_failure(normalized.schema)) {
    out.error = std::move(failure);
    return out;
  }

  // The steps from here to the moves below read shapes_graph, lowered.schema and normalized, so
  // none of them may be placed after those moves.
  auto prep = std::make_shared<CompiledPreparation>();
  prep->statement_groups = std::make_shared<const std::vector<std::vector<std::uint64_t>>>(
      statement_groups_of(normalized.statement_map, normalized.schema.statements.size()));
  prep->sparql_functions = parse::lower::lower_sparql_functions(shapes_graph);

  std::vector<opt::SparqlFunctionSource> sources;
  for (const auto& f : prep->sparql_functions) sources.push_back({f.iri, f.query});
  bool profiled = dataset::profile_active();
  auto started = std::chrono::steady_clock::now();
  // The analysis reads the source schema, while the rule plans and the execution plan use the
  // normalised one.
  prep->access = opt::analyze_access(lowered.schema, sources);
  if (profiled) dataset::add_access_analysis_micros(dataset::micros_since(started));

  auto cache = std::make_shared<ParseCache>();
  for (const opt::QueryAccess& q : prep->access.queries) {
    // A query without a parsed form gets no cache entry. Queries with equal text share one entry.
    if (q.parsed) (*cache)[q.text] = *q.parsed;
  }
  prep->parse_cache = std::move(cache);
  prep->rule_plans = plan_rules(normalized.schema);

  prep->diagnostics = std::move(lowered.diagnostics);
  prep->shapes_graph = std::make_shared<const parse::ParsedRdf>(std::move(shapes_graph));
  prep->source_schema = std::make_shared<const algebra::Schema>(std::move(lowered.schema));
  prep->normalized_schema = std::make_shared<const algebra::Schema>(std::move(normalized.schema));
  prep->statement_map =
      std::make_shared<const std::vector<std::uint64_t>>(std::move(normalized.statement_map));
  prep->shape_map = std::make_shared<const std::vector<std::optional<algebra::ShapeId>>>(
      std::move(normalized.shape_map));
  out.preparation = std::move(prep);
  return out;
}

}  // namespace vezuzo::shape_eval
