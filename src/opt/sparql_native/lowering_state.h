#pragma once
// The state of one lowering and the scope facts it keeps per plan node, so
// that every step can tell whether chaining it onto the rows before it
// gives the answers the evaluator gives. Internal to the lowering.
//
// Per node: `certain` slots are bound in every row; `added` slots may have
// been bound by a pattern since the seed of the current context (the main
// seed, or an EXISTS seed) and are not certainly bound by that seed;
// `in_graph` holds (slot, graph) pairs where the slot's value, whenever
// bound, is a subject or object of that graph. Errors carry reason texts.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.h"
#include "opt/sparql_native/lowering.h"

namespace vezuzo::opt::sparql_native::detail {

// "" for the default graph, else the graph IRI's text.
using GraphKey = std::string;
GraphKey graph_key(const std::optional<rdf::Term>& graph);

struct NodeScope {
  SlotSet certain;
  SlotSet added;
  std::set<std::pair<Slot, GraphKey>> in_graph;
};

struct Context {
  std::optional<rdf::Term> graph;
  const SlotSet* seed_possible = nullptr;
  const SlotSet* seed_certain = nullptr;
  bool at_root = false;
  std::size_t depth = 0;
};

// What a lowered pattern gives its parent: the node of its rows, the slots
// the pattern itself binds in every solution, and the graphs of which every
// solution needs at least one triple.
struct Lowered {
  NodeIndex node = 0;
  SlotSet own_certain;
  std::set<GraphKey> needs;
};

class PlanBuilder {
 public:
  explicit PlanBuilder(const LowerOptions& options);

  // The slot of a name, registered on first use; also noted by every open
  // record.
  Slot slot(const std::string& name);
  NodeIndex push(PlanNode node, NodeScope scope);
  const NodeScope& scope(NodeIndex node) const { return scopes_[node]; }
  SlotSet possible(NodeIndex node, const Context& ctx) const;
  // Whether the slot's value at that node is, whenever bound, a node of the graph.
  bool in_graph(NodeIndex node, const Context& ctx, Slot slot, const GraphKey& graph) const;

  const rdf::Term* prebound(const std::string& name) const;
  const StatisticsSource* statistics() const { return options_.statistics; }
  NameSet prebound_names() const;
  std::string next_path_name() { return "?path" + std::to_string(path_counter_++); }
  std::size_t max_depth() const { return options_.max_depth; }
  // Fails with the depth reason past the limit.
  base::Status check_depth(const Context& ctx) const;
  base::Error too_deep() const;

  // Records the slots used between begin and end (nested records feed
  // their parents).
  void begin_record() { records_.emplace_back(); }
  SlotSet end_record();

  PlanTerm lower_term(const sparql::TermPattern& position);

  std::vector<PlanNode> take_nodes() { return std::move(nodes_); }
  std::vector<std::string> take_variables() { return std::move(variables_); }

 private:
  const LowerOptions& options_;
  std::unordered_map<std::string, rdf::Term> prebound_;
  std::vector<PlanNode> nodes_;
  std::vector<NodeScope> scopes_;
  std::vector<std::string> variables_;
  std::unordered_map<std::string, Slot> slots_;
  std::uint32_t path_counter_ = 0;
  std::vector<SlotSet> records_;
};

void forget_claims(NodeScope& scope, Slot slot);
// Updates the scope of a scan's input to the scope of its rows.
void apply_scan(NodeScope& scope, const TripleScan& scan, const Context& ctx);

NodeScope union_node_scope(const PlanBuilder& b, NodeIndex left, NodeIndex right,
                           const Context& ctx);

base::Result<Lowered> lower_graph_pattern(PlanBuilder& b, const sparql::GraphPattern& pattern,
                                          NodeIndex input, const Context& ctx);
base::Result<Lowered> lower_path_pattern(PlanBuilder& b, const PlanTerm& subject,
                                         const sparql::PropertyPath& path,
                                         const PlanTerm& object, NodeIndex input,
                                         const Context& ctx);
// An expression evaluated on the rows of row_node.
base::Result<NativeExpr> lower_filter_expression(PlanBuilder& b, const sparql::Expression& expr,
                                                 NodeIndex row_node, const Context& ctx);

// The operands of nested Joins, left before right.
std::vector<const sparql::GraphPattern*> flatten_join(const sparql::GraphPattern& join);
base::Result<Lowered> order_join_operands(PlanBuilder& b,
                                          std::vector<const sparql::GraphPattern*> operands,
                                          NodeIndex input, const Context& ctx,
                                          const StatisticsSource& statistics);

inline base::Error refuse(std::string_view reason) { return base::fail(std::string(reason)); }

}  // namespace vezuzo::opt::sparql_native::detail
