/*
 * Turns a parsed query into a plan or a refusal text. Checks on form, dataset clause and pre-bound
 * names run before any builder exists; then one builder is seeded with the focus, the pattern is
 * lowered onto that seed, and the nodes and names are moved into the result.
 */
#include "opt/sparql_native/lowering.h"
#include "opt/sparql_native/lowering_state.h"

namespace vezuzo::opt::sparql_native {

Lowering lower_sparql_native(const sparql::Query& query, const StatisticsSource* statistics) {
  LowerOptions options;
  options.statistics = statistics;
  return lower_sparql_native(query, options);
}

Lowering lower_sparql_native(const sparql::Query& query, const LowerOptions& options) {
  auto refused = [](std::string_view text) { return Lowering{std::nullopt, std::string(text)}; };
  if (query.form == sparql::QueryForm::Construct) return refused(reason::kConstruct);
  if (query.form == sparql::QueryForm::Describe) return refused(reason::kDescribe);
  // The evaluator reads FROM graphs as the default graph; the plan reads
  // the dataset's own default graph.
  if (query.dataset &&
      (!query.dataset->default_graphs.empty() || !query.dataset->named_graphs.empty()))
    return refused(reason::kDatasetClause);
  // lower_term looks up pre-bound names before slots, so a value for this would put a constant
  // where the focus slot belongs.
  for (const auto& [name, value] : options.prebound)
    if (name == "this") return refused(reason::kPreboundThis);

  detail::PlanBuilder b(options);
  const Slot this_slot = b.slot("this");
  const SlotSet seed_slots{this_slot};
  // No in_graph claim is made for the focus: its value need not be a node of any graph until a
  // scan shows it.
  detail::NodeScope seed_scope;
  seed_scope.certain = seed_slots;
  b.push(Seed{}, std::move(seed_scope));
  detail::Context ctx;
  ctx.seed_possible = &seed_slots;
  ctx.seed_certain = &seed_slots;
  ctx.at_root = true;
  // Input 0 is the seed just pushed. ctx points into seed_slots, which must outlive this call.
  base::Result<detail::Lowered> lowered = detail::lower_graph_pattern(b, query.pattern, 0, ctx);
  if (!lowered.ok()) return refused(lowered.error().message);

  NativePlan plan;
  plan.nodes = b.take_nodes();
  plan.variables = b.take_variables();
  plan.root = lowered->node;
  plan.this_slot = this_slot;
  plan.is_ask = query.form == sparql::QueryForm::Ask;
  return Lowering{std::move(plan), std::string()};
}

}  // namespace vezuzo::opt::sparql_native
