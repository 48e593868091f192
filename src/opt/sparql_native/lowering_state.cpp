/*
 * Keeps the growing plan and, beside each node, the facts about which slots its rows bind and
 * which graphs hold their values. Lowering steps turn names and terms into slots, push a node
 * together with its scope, and consult these facts before chaining further. Slot and node numbers
 * are positions in vectors that are only appended to, so they stay valid as the plan grows.
 */
#include "opt/sparql_native/lowering_state.h"

#include <limits>

namespace vezuzo::opt::sparql_native::detail {

GraphKey graph_key(const std::optional<rdf::Term>& graph) {
  return graph ? std::string(graph->value()) : std::string();
}

PlanBuilder::PlanBuilder(const LowerOptions& options) : options_(options) {
  // A name listed twice keeps its last value.
  for (const auto& [name, value] : options.prebound) prebound_.insert_or_assign(name, value);
}

Slot PlanBuilder::slot(const std::string& name) {
  VZ_CHECK(variables_.size() < std::numeric_limits<Slot>::max(), "plan slots fit in 32 bits");
  // The size is the next free index and is used only for a new name: with two names stored, a
  // third gets slot 2 and a repeat keeps its own.
  auto [it, inserted] = slots_.try_emplace(name, static_cast<Slot>(variables_.size()));
  if (inserted) variables_.push_back(name);
  // Only the innermost record is told; end_record passes its slots outward.
  if (!records_.empty()) records_.back().insert(it->second);
  return it->second;
}

NodeIndex PlanBuilder::push(PlanNode node, NodeScope scope) {
  VZ_CHECK(nodes_.size() < std::numeric_limits<NodeIndex>::max(), "plan nodes fit in 32 bits");
  nodes_.push_back(std::move(node));
  // One index addresses both vectors, so they must grow together.
  scopes_.push_back(std::move(scope));
  return static_cast<NodeIndex>(nodes_.size() - 1);
}

SlotSet PlanBuilder::possible(NodeIndex node, const Context& ctx) const {
  SlotSet out = *ctx.seed_possible;
  out.insert(scopes_[node].added.begin(), scopes_[node].added.end());
  return out;
}

bool PlanBuilder::in_graph(NodeIndex node, const Context& ctx, Slot slot,
                           const GraphKey& graph) const {
  const NodeScope& s = scopes_[node];
  if (!ctx.seed_possible->count(slot) && !s.added.count(slot)) return true;  // never bound
  return s.in_graph.count({slot, graph}) > 0;
}

const rdf::Term* PlanBuilder::prebound(const std::string& name) const {
  auto it = prebound_.find(name);
  return it == prebound_.end() ? nullptr : &it->second;
}

NameSet PlanBuilder::prebound_names() const {
  NameSet out;
  for (const auto& [name, value] : prebound_) out.insert(name);
  return out;
}

base::Status PlanBuilder::check_depth(const Context& ctx) const {
  // The limit itself passes: with max_depth 400, depth 400 is accepted and 401 fails.
  if (ctx.depth <= options_.max_depth) return {};
  return too_deep();
}

base::Error PlanBuilder::too_deep() const {
  return base::fail(std::string(reason::kTooDeep) + std::to_string(options_.max_depth) +
                    " levels)");
}

SlotSet PlanBuilder::end_record() {
  // Needs a matching begin_record, since back() on an empty vector is undefined.
  SlotSet done = std::move(records_.back());
  records_.pop_back();
  if (!records_.empty()) records_.back().insert(done.begin(), done.end());
  return done;
}

PlanTerm PlanBuilder::lower_term(const sparql::TermPattern& position) {
  if (position.is_variable()) {
    // A pre-bound variable becomes a constant and gets no slot here, so open records do not note
    // it.
    if (const rdf::Term* value = prebound(position.variable().name)) return *value;
    return slot(position.variable().name);
  }
  // The prefix keeps blank node b apart from variable ?b. Pre-bound values are not consulted for
  // blank nodes.
  if (position.is_blank()) return slot("_:" + std::string(position.term().value()));
  return position.term();
}

void forget_claims(NodeScope& s, Slot slot) {
  // Pairs sort by slot first and the empty key is the smallest string, so this lands on the slot's
  // first claim and the loop erases the run from there.
  auto it = s.in_graph.lower_bound({slot, GraphKey()});
  while (it != s.in_graph.end() && it->first == slot) it = s.in_graph.erase(it);
}

namespace {

void mark_bound(NodeScope& s, Slot slot, const Context& ctx) {
  s.certain.insert(slot);
  // A slot the context's seed surely binds is not new, so added leaves it out.
  if (!ctx.seed_certain->count(slot)) s.added.insert(slot);
}

}  // namespace

void apply_scan(NodeScope& scope, const TripleScan& scan, const Context& ctx) {
  const GraphKey key = graph_key(scan.graph);
  // Reads certain at the time of the call, so these tests must come before mark_bound changes it.
  auto was_certain = [&](const PlanTerm& t) { return scope.certain.count(t.slot()) > 0; };
  // A predicate may not be a node of the graph.
  if (scan.predicate.is_slot() && !was_certain(scan.predicate))
    forget_claims(scope, scan.predicate.slot());
  // Where the slot may be unbound, this scan can bind it to a node known only from its own graph,
  // so older claims fall. A certain slot is merely matched and keeps them: certain ?x claimed for
  // graph A and scanned in B ends with both claims, an uncertain one with B alone.
  for (const PlanTerm* end : {&scan.subject, &scan.object})
    if (end->is_slot() && !was_certain(*end)) forget_claims(scope, end->slot());
  // Runs after the erasing, or the new claim would be lost. A slot that is both predicate and
  // object still gets it, through the object.
  for (const PlanTerm* end : {&scan.subject, &scan.object})
    if (end->is_slot()) scope.in_graph.insert({end->slot(), key});
  for (const PlanTerm* p : {&scan.subject, &scan.predicate, &scan.object})
    if (p->is_slot()) mark_bound(scope, p->slot(), ctx);
}

}  // namespace vezuzo::opt::sparql_native::detail
