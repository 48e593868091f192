// Greedy order of a flattened join of BGPs and path patterns: repeatedly the
// operand with the smallest estimate under what earlier operands bind.

#include "opt/sparql_native/lowering_state.h"

namespace vezuzo::opt::sparql_native::detail {

namespace sq = vezuzo::sparql;

// Walks the tree with an explicit stack and returns borrowed pointers into it. The right side is
// pushed before the left, so the left pops first and operands come out in written order:
// Join(Join(A, B), C) gives A, B, C. A pattern that is not a Join comes back as the single
// element.
std::vector<const sq::GraphPattern*> flatten_join(const sq::GraphPattern& join) {
  std::vector<const sq::GraphPattern*> out;
  std::vector<const sq::GraphPattern*> stack{&join};
  while (!stack.empty()) {
    const sq::GraphPattern* p = stack.back();
    stack.pop_back();
    if (const auto* j = p->get_if<sq::Join>()) {
      stack.push_back(j->right.get());
      stack.push_back(j->left.get());
    } else {
      out.push_back(p);
    }
  }
  return out;
}

namespace {

// Handles the two operand kinds that lower_join passes on for reordering; another kind would add
// no names and leave later estimates too high or too low.
void add_operand_names(const sq::GraphPattern& operand, NameSet& names) {
  auto add = [&](const sq::TermPattern& t) {
    std::string name = pattern_name(t);
    if (!name.empty()) names.insert(std::move(name));
  };
  if (const auto* bgp = operand.get_if<sq::Bgp>()) {
    for (const auto& t : bgp->triples) {
      add(t.subject);
      add(t.predicate);
      add(t.object);
    }
  } else if (const auto* path = operand.get_if<sq::PathPattern>()) {
    add(path->subject);
    add(path->object);
  }
}

}  // namespace

// Each pick is lowered on top of the previous node, so the result is a chain starting at input.
// With no operands the input node comes back unchanged.
base::Result<Lowered> order_join_operands(PlanBuilder& b,
                                          std::vector<const sq::GraphPattern*> operands,
                                          NodeIndex input, const Context& ctx,
                                          const StatisticsSource& statistics) {
  // Pre-bound variables are constants, so they count as bound from the start.
  NameSet bound = b.prebound_names();
  bound.insert("this");
  Lowered out;
  out.node = input;
  while (!operands.empty()) {
    std::size_t best = 0;
    std::uint64_t best_estimate = estimate_join_operand(*operands[0], bound, statistics);
    for (std::size_t i = 1; i < operands.size(); ++i) {
      std::uint64_t e = estimate_join_operand(*operands[i], bound, statistics);
      // The strict comparison keeps ties in written order: estimates 5, 3, 3 pick index 1.
      if (e < best_estimate) best = i, best_estimate = e;
    }
    const sq::GraphPattern* pick = operands[best];
    operands.erase(operands.begin() + static_cast<std::ptrdiff_t>(best));
    // The names must be in bound before the next round, whose estimates depend on them.
    add_operand_names(*pick, bound);
    VZ_ASSIGN_OR_RETURN(Lowered part, lower_graph_pattern(b, *pick, out.node, ctx));
    out.node = part.node;
    out.own_certain.insert(part.own_certain.begin(), part.own_certain.end());
    out.needs.insert(part.needs.begin(), part.needs.end());
  }
  return out;
}

}  // namespace vezuzo::opt::sparql_native::detail
