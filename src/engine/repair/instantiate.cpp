/*
 * Walks a repair tree once, from the root down, and collects the triples that the plan's choices
 * produce together with whatever is still open. Inside a Repeat the holes get fresh ids per
 * instance, and the map from tree ids to instance ids is handed down the recursion. Ids are given
 * out in walk order, so the same tree, counts and branches number the holes alike on each run,
 * while a changed count can shift later ids. Exceeding a limit ends the walk with an error; open
 * or blocked parts are only recorded.
 */
#include "engine/repair/instantiate.h"

#include <limits>

namespace vezuzo::repair {

namespace {

using InstanceIds = std::unordered_map<HoleId, HoleId>;

struct Walk {
  const RepairPlan& plan;
  const InstantiationLimits& limits;
  std::uint64_t next_hole_id = 0;  // 64 bits so that running past 2^32 is seen
  std::uint64_t instances = 0;
  Instantiated out{};

  // Gives the term at a position, or nothing while its hole is unbound. Within a Repeat the
  // binding is looked up under the instance id, so one made for the tree's own id has no effect
  // there.
  std::optional<rdf::Term> resolve(const TermOrHole& pos, const InstanceIds& ids) const {
    if (!pos.is_hole()) return std::get<rdf::Term>(pos.value);
    HoleId h = std::get<HoleId>(pos.value);
    if (auto it = ids.find(h); it != ids.end()) h = it->second;
    auto bound = plan.bindings.find(h);
    if (bound == plan.bindings.end()) return std::nullopt;
    return bound->second;
  }

  base::Status edits(const RepairNode& node, const RepairNode::Edits& e, const InstanceIds& ids) {
    for (const Hole& h : e.holes) {
      auto it = ids.find(h.id);
      const HoleId instance = it != ids.end() ? it->second : h.id;
      if (!plan.bindings.contains(instance)) out.open_holes.push_back(Hole{instance, h.constraint});
    }
    std::vector<std::pair<EditOp, rdf::Triple>> triples;
    bool invalid = false;
    for (const RepairEdit& edit : e.edits) {
      auto s = resolve(edit.subject, ids);
      auto p = resolve(edit.predicate, ids);
      auto o = resolve(edit.object, ids);
      // An edit with an unbound position is left out while the node's other edits go on, so a
      // delta with open holes is partial.
      if (!s || !p || !o) continue;
      std::string reason;
      if (s->is_null() || p->is_null() || o->is_null()) {
        reason = "a position holds no term";
      } else if (s->is_literal()) {
        reason = "a literal cannot be a subject";
      } else if (!p->is_iri()) {
        reason = "a predicate must be an IRI";
      }
      if (!reason.empty()) {
        out.invalid_edits.push_back(InvalidEdit{node.id, edit.op, *s, *p, *o, std::move(reason)});
        invalid = true;
        // The loop goes on so that each malformed edit of the node is reported, not just the
        // first.
        continue;
      }
      triples.emplace_back(edit.op, rdf::Triple{std::move(*s), std::move(*p), std::move(*o)});
    }
    if (invalid) return {};
    // Additions and removals share one limit, tested before anything of this node is appended.
    if (out.add.size() + out.remove.size() + triples.size() > limits.max_triples) {
      return base::fail("repair delta exceeds the limit of " + std::to_string(limits.max_triples) +
                        " triples");
    }
    for (auto& [op, triple] : triples) {
      (op == EditOp::Add ? out.add : out.remove).push_back(std::move(triple));
    }
    return {};
  }

  base::Status repeat(const RepairNode& node, const RepairNode::Repeat& r, const InstanceIds& ids,
                      std::size_t depth) {
    // Counts and branches are keyed by tree node and not by instance, so all copies of a nested
    // Repeat use one count and copies differ only in their bindings.
    auto count_it = plan.counts.find(node.id);
    if (count_it == plan.counts.end() || !r.child) {
      out.open_choices.push_back(node.id);
      return {};
    }
    const std::uint64_t n = count_it->second;
    if (n > limits.max_repeat_count) {
      return base::fail("repeat count " + std::to_string(n) + " for node " +
                        std::to_string(node.id) + " exceeds the limit of " +
                        std::to_string(limits.max_repeat_count));
    }
    if (n < r.min || (r.max && n > *r.max)) {
      return base::fail("repeat count " + std::to_string(n) + " for node " +
                        std::to_string(node.id) + " is outside its bounds " +
                        std::to_string(r.min) + ".." + (r.max ? std::to_string(*r.max) : ""));
    }
    const std::vector<HoleId> holes = collect_hole_ids(*r.child);
    for (std::uint64_t k = 0; k < n; ++k) {
      // The counter runs over the whole walk: an outer count of 3 with an inner count of 2 makes 3
      // + 6 = 9 instances.
      if (++instances > limits.max_instances) {
        return base::fail("repair plan makes more than " + std::to_string(limits.max_instances) +
                          " repeated instances");
      }
      // The last id handed out is next_hole_id + size - 1, which may equal the largest HoleId but
      // not pass it. Testing before the loop below keeps its cast from wrapping.
      if (next_hole_id + holes.size() > std::uint64_t{std::numeric_limits<HoleId>::max()} + 1) {
        return base::fail("hole ids exhausted: node " + std::to_string(node.id) +
                          " needs hole ids past " +
                          std::to_string(std::numeric_limits<HoleId>::max()));
      }
      // Copying the map leaves the caller's ids intact for the next instance. Keys stay tree ids,
      // so a nested Repeat overrides the outer entries for its own holes.
      InstanceIds copy = ids;
      for (HoleId h : holes) copy[h] = static_cast<HoleId>(next_hole_id++);
      VZ_TRY(visit(*r.child, copy, depth + 1));
    }
    return {};
  }

  base::Status visit(const RepairNode& node, const InstanceIds& ids, std::size_t depth) {
    if (depth >= limits.max_depth) {
      return base::fail("repair tree deeper than the limit of " + std::to_string(limits.max_depth) +
                        " levels");
    }
    if (node.is<RepairNode::Noop>()) return {};
    if (node.is<RepairNode::Blocked>()) {
      out.blocked.push_back(node.id);
      return {};
    }
    if (const auto* any = node.get<RepairNode::Any>()) {
      auto it = plan.branches.find(node.id);
      // A missing branch and an index past the children are treated alike: the choice is reported
      // as open, not as an error.
      if (it == plan.branches.end() || it->second >= any->children.size()) {
        out.open_choices.push_back(node.id);
        return {};
      }
      return visit(any->children[it->second], ids, depth + 1);
    }
    if (const auto* all = node.get<RepairNode::All>()) {
      for (const RepairNode& child : all->children) VZ_TRY(visit(child, ids, depth + 1));
      return {};
    }
    if (const auto* e = node.get<RepairNode::Edits>()) return edits(node, *e, ids);
    // The dereference relies on Repeat being the only kind left; a new node kind has to be handled
    // above this line.
    return repeat(node, *node.get<RepairNode::Repeat>(), ids, depth);
  }
};

}  // namespace

base::Result<Instantiated> instantiate_repair_tree(const RepairTree& tree, const RepairPlan& plan,
                                                   const InstantiationLimits& limits) {
  Walk walk{plan, limits};
  const std::vector<HoleId> holes = collect_hole_ids(tree.root);
  // The ids come sorted, so back() is the highest, and instance ids start above it. If the tree
  // uses holes 0 to 2 and hole 2 sits in a Repeat with count 2, its instances are 3 and 4.
  walk.next_hole_id = holes.empty() ? 0 : std::uint64_t{holes.back()} + 1;
  VZ_TRY(walk.visit(tree.root, {}, 0));
  return std::move(walk.out);
}

}  // namespace vezuzo::repair
