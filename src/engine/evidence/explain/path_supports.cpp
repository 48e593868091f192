/*
 * Walks a property path over a graph and returns the values it reaches, with the triples that led
 * to them. A Walker first links shared, immutable SNode supports into routes; materialize then
 * copies them into owned PathSupport trees, and only that copying draws on the tree budget. walk
 * searches forward from one node to all its values, while between looks for one support joining
 * two given terms; walk relies on between for an inverse of anything but a plain predicate. A path
 * of one predicate bypasses the Walker but costs the same.
 */
#include "engine/evidence/explain/path_supports.h"

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "engine/checks/path_walker.h"
#include "engine/dataset/frozen_dataset.h"
#include "engine/evidence/explain/term_order.h"

namespace vezuzo::evidence {

namespace {

using algebra::Path;
using algebra::PathKind;
using Kind = PathSupport::Kind;

// Supports shared while a walk runs. A chain's steps form a persistent list
// (each entry points at the one before), so extending a route by one step
// costs one entry whatever the route's length.
struct SNode;
using SRef = std::shared_ptr<const SNode>;

// One entry of a route, linked backward to the entry before it. Routes that begin alike share
// entries, so prev must not change while a second owner exists.
struct StepList {
  std::shared_ptr<const StepList> prev;
  SRef step;
  // Splice the step into the chain: Empty adds nothing, a Chain its children.
  bool splice = false;

  StepList() = default;
  StepList(const StepList&) = delete;
  StepList& operator=(const StepList&) = delete;
  // Routes as long as a data chain are released in a loop, not recursively.
  ~StepList() {
    std::shared_ptr<const StepList> next = std::move(prev);
    // An entry still held by another route ends the loop, since taking its prev would cut that
    // route short. For a sole owner prev is moved out first, so the entry dies with a null prev
    // and its own destructor finds nothing to follow.
    while (next && next.use_count() == 1) {
      // The cast is well defined because extend creates entries as non-const StepList objects.
      std::shared_ptr<const StepList> after = std::move(const_cast<StepList&>(*next).prev);
      next = std::move(after);
    }
  }
};
using Steps = std::shared_ptr<const StepList>;

// A support under construction. edge has meaning only for Edge, steps and width only for Chain.
// Nodes are not changed once handed out, so one node can stand in many routes.
struct SNode {
  Kind kind = Kind::Empty;
  rdf::Triple edge;
  Steps steps;
  // Children of a Chain once built.
  std::size_t width = 0;
};

const SRef& empty_node() {
  static const SRef node = std::make_shared<const SNode>();
  return node;
}

// Takes the triple in data direction: a caller walking backward still passes the subject it found
// as s.
SRef edge_node(rdf::Term s, rdf::Term p, rdf::Term o) {
  auto node = std::make_shared<SNode>();
  node->kind = Kind::Edge;
  node->edge = rdf::Triple{std::move(s), std::move(p), std::move(o)};
  return node;
}

// Number of children the step adds to a finished chain. This must agree with the splicing in
// materialize, because folded_chain takes width 0 to mean Empty. Spliced, an Empty gives 0, a
// Chain of three gives 3 and an Edge 1; unsplit steps give 1, even an Empty.
std::size_t contribution(const SNode& step, bool splice) {
  if (!splice) return 1;
  switch (step.kind) {
    case Kind::Empty: return 0;
    case Kind::Chain: return step.width;
    default: return 1;
  }
}

// A route is cheap to copy: it holds the last entry and the child count, which differs from the
// number of entries once steps are spliced.
struct Route {
  Steps steps;
  std::size_t width = 0;
};

// Leaves the given route untouched, so several values found from one place can each extend it.
Route extend(const Route& route, SRef step, bool splice) {
  // Read before step is moved into the entry below.
  std::size_t added = contribution(*step, splice);
  auto entry = std::make_shared<StepList>();
  entry->prev = route.steps;
  entry->step = std::move(step);
  entry->splice = splice;
  return Route{std::move(entry), route.width + added};
}

SRef chain_node(const Route& route) {
  auto node = std::make_shared<SNode>();
  node->kind = Kind::Chain;
  node->steps = route.steps;
  node->width = route.width;
  return node;
}

// chain_of_steps over a spliced route: nothing left is Empty.
SRef folded_chain(const Route& route) {
  // Tests width rather than steps: a sequence made only of Id parts leaves entries behind, yet all
  // of them are Empty and add no child.
  return route.width == 0 ? empty_node() : chain_node(route);
}

// Copies a shared support into an owned one, charging each node before it is built. Wrappers that
// splicing removes are charged too: a chain that splices in a chain of two edges costs 1 + 1 + 2 =
// 4, though the result has three nodes.
base::Result<PathSupport> materialize(const SNode& node, TreeBudget& budget) {
  VZ_TRY(budget.take(1));
  switch (node.kind) {
    case Kind::Empty: return PathSupport::empty();
    case Kind::Edge: return PathSupport::make_edge(node.edge);
    default: break;
  }
  // The list leads from the last step to the first, so it is collected here and read in reverse
  // below.
  std::vector<const StepList*> entries;
  for (const StepList* e = node.steps.get(); e != nullptr; e = e->prev.get()) entries.push_back(e);
  std::vector<PathSupport> children;
  children.reserve(node.width);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    VZ_ASSIGN_OR_RETURN(PathSupport step, materialize(*(*it)->step, budget));
    if (!(*it)->splice) {
      children.push_back(std::move(step));
    } else if (step.kind == Kind::Chain) {
      // Moves children up one level only; a Chain among them stays a Chain.
      for (auto& child : step.children) children.push_back(std::move(child));
    } else if (step.kind != Kind::Empty) {
      children.push_back(std::move(step));
    }
  }
  return PathSupport::chain(std::move(children));
}

using Walked = std::vector<std::pair<rdf::Term, SRef>>;
using TermSet = std::unordered_set<rdf::Term, rdf::TermHash>;

// The objects of (node, predicate), each once, ascending by term_order. A
// frozen dataset is read by ids: no set of terms is built per step.
std::vector<rdf::Term> sorted_objects(const dataset::GraphAccess& graph,
                                      const dataset::FrozenDataset* frozen, const rdf::Term& node,
                                      const rdf::Term& predicate) {
  std::vector<rdf::Term> out;
  if (frozen == nullptr) {
    const dataset::TermSet objects = graph.objects(node, predicate);
    out.assign(objects.begin(), objects.end());
  } else {
    const dataset::TermDictionary& dictionary = frozen->dictionary();
    const auto s = dictionary.find_term_id(node);
    // A term without an id occurs in no triple of the dataset, so a missing subject or predicate
    // means no objects.
    const auto p = s ? dictionary.find_term_id(predicate) : std::nullopt;
    if (!p) return out;
    absl::InlinedVector<dataset::TermId, 8> ids;
    dataset::TripleCursor cursor = frozen->scan_pattern({s, p, std::nullopt}, std::nullopt);
    for (dataset::IdTriple t; cursor.next(t);) ids.push_back(t.object);
    // Sorting ids only brings duplicates together for unique; the order callers see comes from the
    // term sort at the end.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    out.reserve(ids.size());
    for (dataset::TermId id : ids) out.push_back(frozen->term_of(id));
  }
  // Applied to both branches, so the order does not depend on which kind of graph was read.
  std::sort(out.begin(), out.end(), term_order_less);
  return out;
}

// Gives the searches in between and seq_between a fixed order of candidates; as they keep the
// first that works, this order decides which support is recorded.
std::vector<rdf::Term> sorted(const dataset::TermSet& set) {
  std::vector<rdf::Term> out(set.begin(), set.end());
  std::sort(out.begin(), out.end(), term_order_less);
  return out;
}

// Keeps references to the graph and the limits, so both must outlive it. It holds no search state:
// visited sets and queues belong to the single calls.
class Walker {
 public:
  // The cast is made once per Walker; a null frozen_ makes sorted_objects use the general graph
  // interface.
  Walker(const dataset::GraphAccess& graph, const EvidenceLimits& limits)
      : graph_(graph), frozen_(dynamic_cast<const dataset::FrozenDataset*>(&graph)), limits_(limits) {}

  base::Result<Walked> walk(const rdf::Term& node, const Path& path, std::uint32_t depth);
  base::Result<std::optional<SRef>> between(rdf::Term from, const Path* path, rdf::Term to,
                                            std::uint32_t depth);

 private:
  // The outermost path has depth 0 and a depth equal to the limit still passes: with 512, depth
  // 512 is accepted and 513 fails. Both walk and between check this before they recurse, which
  // bounds the stack used by nested paths.
  base::Status nest(std::uint32_t depth) const {
    if (depth > limits_.max_path_nesting) return base::fail(path_nesting_text(limits_.max_path_nesting));
    return {};
  }
  base::Result<Walked> walk_seq(const rdf::Term& node, const std::vector<Path>& parts,
                                std::uint32_t depth);
  base::Result<Walked> walk_star(const rdf::Term& node, const Path& inner, std::uint32_t depth);
  base::Result<std::optional<SRef>> seq_between(const std::vector<Path>& parts, std::size_t i,
                                                const rdf::Term& from, const rdf::Term& to,
                                                std::uint32_t depth,
                                                std::vector<TermSet>& failed);

  const dataset::GraphAccess& graph_;
  const dataset::FrozenDataset* frozen_;
  const EvidenceLimits& limits_;
};

base::Result<Walked> Walker::walk(const rdf::Term& node, const Path& path, std::uint32_t depth) {
  VZ_TRY(nest(depth));
  Walked out;
  switch (path.kind()) {
    case PathKind::Id:
      out.emplace_back(node, empty_node());
      return out;
    case PathKind::Pred:
      // A literal cannot be the subject of a triple, so it has no outgoing edges.
      if (node.is_literal()) return out;
      for (auto& o : sorted_objects(graph_, frozen_, node, path.iri())) {
        SRef edge = edge_node(node, path.iri(), o);
        out.emplace_back(std::move(o), std::move(edge));
      }
      // Returns without the final sort, as sorted_objects already delivers term order.
      return out;
    case PathKind::Inverse: {
      const Path& inner = path.inner();
      if (inner.is(PathKind::Pred)) {
        for (const auto& s : graph_.subjects(inner.iri(), node)) {
          if (s.is_literal()) continue;
          out.emplace_back(s, edge_node(s, inner.iri(), node));
        }
        break;
      }
      // The inverse walk supplies only the values; between then finds the support of each by going
      // forward from v to node. A value for which it finds none stays in the result with an Empty
      // support.
      for (const auto& v : checks::walk_path_inverse(graph_, node, inner)) {
        VZ_ASSIGN_OR_RETURN(auto support, between(v, &inner, node, depth + 1));
        out.emplace_back(v, support ? std::move(*support) : empty_node());
      }
      break;
    }
    case PathKind::Seq: {
      // An empty sequence acts as the identity path. It has to be caught here because walk_seq
      // reads parts[0] unconditionally.
      if (path.parts().empty()) return walk(node, Path::id(), depth);
      VZ_ASSIGN_OR_RETURN(out, walk_seq(node, path.parts(), depth));
      break;
    }
    // The first alternative that reaches a value supplies its support; later ones add only values
    // not yet seen.
    case PathKind::Alt: {
      TermSet seen;
      for (const auto& alternative : path.parts()) {
        VZ_ASSIGN_OR_RETURN(Walked part, walk(node, alternative, depth + 1));
        for (auto& [value, support] : part) {
          if (seen.insert(value).second) out.emplace_back(std::move(value), std::move(support));
        }
      }
      break;
    }
    case PathKind::Star: {
      VZ_ASSIGN_OR_RETURN(out, walk_star(node, path.inner(), depth));
      break;
    }
  }
  // The cases that break out of the switch leave values in the order they were found, which is not
  // term order.
  if (out.size() > 1) {
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return term_order_less(a.first, b.first); });
  }
  return out;
}

// Advances one part at a time: frontier holds the values reached so far, each with the first route
// that got there. If the first part reaches x and then y, and both lead to z by the second, z
// keeps the route through x and the one through y is dropped. Needs at least one part.
base::Result<Walked> Walker::walk_seq(const rdf::Term& node, const std::vector<Path>& parts,
                                      std::uint32_t depth) {
  std::vector<std::pair<rdf::Term, Route>> frontier;
  {
    VZ_ASSIGN_OR_RETURN(Walked first, walk(node, parts[0], depth + 1));
    TermSet seen;
    for (auto& [value, support] : first) {
      if (seen.insert(value).second) frontier.emplace_back(value, extend(Route{}, support, true));
    }
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::vector<std::pair<rdf::Term, Route>> next;
    TermSet seen;
    for (const auto& [value, route] : frontier) {
      VZ_ASSIGN_OR_RETURN(Walked step, walk(value, parts[i], depth + 1));
      for (auto& [w, support] : step) {
        if (seen.insert(w).second) next.emplace_back(w, extend(route, std::move(support), true));
      }
    }
    frontier = std::move(next);
  }
  Walked out;
  out.reserve(frontier.size());
  for (auto& [value, route] : frontier) out.emplace_back(std::move(value), folded_chain(route));
  return out;
}

// Breadth-first closure, so a value's first route is also one with the fewest rounds. For edges a
// to b, b to c and c to a, starting at a, it gives a with Empty, b with a chain of one and c with
// a chain of two; the edge back to a is skipped because seen starts with the node.
base::Result<Walked> Walker::walk_star(const rdf::Term& node, const Path& inner,
                                       std::uint32_t depth) {
  Walked out;
  out.emplace_back(node, empty_node());
  TermSet seen{node};
  // A queue read from `head` on: most walks end after a step or two, and a
  // deque allocates a whole block for them.
  std::vector<std::pair<rdf::Term, Route>> queue;
  queue.emplace_back(node, Route{});
  for (std::size_t head = 0; head < queue.size();) {
    // Moved out rather than referenced, since emplace_back below may reallocate the queue.
    auto [value, route] = std::move(queue[head++]);
    VZ_ASSIGN_OR_RETURN(Walked step, walk(value, inner, depth + 1));
    for (auto& [w, support] : step) {
      if (!seen.insert(w).second) continue;
      // Not spliced: each round of the closure stays one child, however many edges the inner path
      // took.
      Route longer = extend(route, std::move(support), false);
      out.emplace_back(w, chain_node(longer));
      queue.emplace_back(w, std::move(longer));
    }
  }
  return out;
}

// Finds one support from `from` to `to`, or none. The terms are taken by value and the path by
// pointer so that the loop below can swap and reseat them.
base::Result<std::optional<SRef>> Walker::between(rdf::Term from, const Path* path, rdf::Term to,
                                                  std::uint32_t depth) {
  // An inverse path from a to b is its inner path from b to a, so each wrapper is removed by
  // swapping the ends; two nested inverses restore them. Each removed wrapper still counts toward
  // the nesting limit checked next.
  while (path->is(PathKind::Inverse)) {
    std::swap(from, to);
    path = &path->inner();
    ++depth;
  }
  VZ_TRY(nest(depth));
  switch (path->kind()) {
    case PathKind::Id:
      if (from == to) return std::optional<SRef>(empty_node());
      return std::optional<SRef>();
    case PathKind::Pred:
      if (!from.is_literal() && graph_.contains(from, path->iri(), to)) {
        return std::optional<SRef>(edge_node(from, path->iri(), to));
      }
      return std::optional<SRef>();
    case PathKind::Seq: {
      // Dead ends, per position: a value from which the rest cannot reach
      // `to` is never searched twice.
      std::vector<TermSet> failed(path->parts().size());
      return seq_between(path->parts(), 0, from, to, depth, failed);
    }
    // Alternatives are tried in path order, and the first that joins the two terms ends the
    // search.
    case PathKind::Alt:
      for (const auto& alternative : path->parts()) {
        VZ_ASSIGN_OR_RETURN(auto support, between(from, &alternative, to, depth + 1));
        if (support) return support;
      }
      return std::optional<SRef>();
    case PathKind::Star: {
      // Zero rounds suffice here, so a cycle leading back to the start is not looked for.
      if (from == to) return std::optional<SRef>(empty_node());
      const Path& inner = path->inner();
      TermSet seen{from};
      std::vector<std::pair<rdf::Term, Route>> queue;  // read from `head` on, as in walk_star
      queue.emplace_back(from, Route{});
      for (std::size_t head = 0; head < queue.size();) {
        auto [value, route] = std::move(queue[head++]);
        for (const auto& m : sorted(checks::walk_path(graph_, value, inner))) {
          if (m != to && seen.contains(m)) continue;
          VZ_ASSIGN_OR_RETURN(auto step, between(value, &inner, m, depth + 1));
          // The candidate is not marked as seen, so another value in the queue may still provide a
          // step to it.
          if (!step) continue;
          Route longer = extend(route, std::move(*step), false);
          // The queue is read in order of distance, so the first arrival uses the fewest rounds.
          if (m == to) return std::optional<SRef>(chain_node(longer));
          seen.insert(m);
          queue.emplace_back(m, std::move(longer));
        }
      }
      return std::optional<SRef>();
    }
    // Not reached, as the loop at the top has removed all Inverse wrappers.
    case PathKind::Inverse:
      break;
  }
  return std::optional<SRef>();
}

// Depth-first search with backtracking: picks a middle value m for part i, then asks whether the
// remaining parts lead from m to `to`. For two parts, i = 0 and i = 1 each choose a value and i =
// 2 compares the last one with `to`. failed[i] holds values from which parts i onward do not
// arrive; it can be reused across branches because `to` is the same throughout one search.
base::Result<std::optional<SRef>> Walker::seq_between(const std::vector<Path>& parts,
                                                      std::size_t i, const rdf::Term& from,
                                                      const rdf::Term& to, std::uint32_t depth,
                                                      std::vector<TermSet>& failed) {
  if (i == parts.size()) {
    if (from == to) return std::optional<SRef>(empty_node());
    return std::optional<SRef>();
  }
  for (const auto& m : sorted(checks::walk_path(graph_, from, parts[i]))) {
    // After the last part there is no further set to consult; the comparison with `to` settles it.
    if (i + 1 < parts.size() && failed[i + 1].contains(m)) continue;
    VZ_ASSIGN_OR_RETURN(auto first, between(from, &parts[i], m, depth + 1));
    if (!first) continue;
    VZ_ASSIGN_OR_RETURN(auto rest, seq_between(parts, i + 1, m, to, depth, failed));
    if (!rest) {
      if (i + 1 < parts.size()) failed[i + 1].insert(m);
      continue;
    }
    // The step for part i stays a single child, while the rest is spliced in behind it, so the
    // chain has one child per part. The Empty returned past the last part vanishes in the splice.
    Route route = extend(Route{}, std::move(*first), false);
    route = extend(route, std::move(*rest), true);
    return std::optional<SRef>(chain_node(route));
  }
  return std::optional<SRef>();
}

}  // namespace

base::Result<SupportedValues> path_with_supports(const dataset::GraphAccess& graph,
                                           const rdf::Term& node, const algebra::Path& path,
                                           TreeBudget& budget, const EvidenceLimits& limits) {
  if (path.is(PathKind::Pred)) {
    // The usual path, one predicate: its edges become supports directly, in
    // the walk's order and for the same budget, without shared steps.
    SupportedValues out;
    if (node.is_literal()) return out;
    std::vector<rdf::Term> objects =
        sorted_objects(graph, dynamic_cast<const dataset::FrozenDataset*>(&graph), node, path.iri());
    out.reserve(objects.size());
    for (auto& o : objects) out.emplace_back(std::move(o), PathSupport());
    for (auto& [value, support] : out) {
      // Charged before the edge is built, one unit each, as materialize would do.
      VZ_TRY(budget.take(1));
      support = PathSupport::make_edge(rdf::Triple{node, path.iri(), value});
    }
    return out;
  }
  Walker walker(graph, limits);
  VZ_ASSIGN_OR_RETURN(Walked walked, walker.walk(node, path, 0));
  SupportedValues out;
  out.reserve(walked.size());
  // Each value gets its own copy, so steps shared in the walk are charged once per value that uses
  // them. A closure over three linked edges has supports of 1, 2, 3 and 4 nodes and costs 10.
  for (auto& [value, support] : walked) {
    VZ_ASSIGN_OR_RETURN(PathSupport owned, materialize(*support, budget));
    out.emplace_back(std::move(value), std::move(owned));
  }
  return out;
}

// Only the support that is found is charged, so a search that ends with none leaves the budget as
// it was. An empty optional means no connection; passing a limit is an error instead.
base::Result<std::optional<PathSupport>> path_support_between(
    const dataset::GraphAccess& graph, const rdf::Term& from, const algebra::Path& path,
    const rdf::Term& to, TreeBudget& budget, const EvidenceLimits& limits) {
  Walker walker(graph, limits);
  VZ_ASSIGN_OR_RETURN(auto support, walker.between(from, &path, to, 0));
  if (!support) return std::optional<PathSupport>();
  VZ_ASSIGN_OR_RETURN(PathSupport owned, materialize(**support, budget));
  return std::optional<PathSupport>(std::move(owned));
}

// Applies the folding of spliced steps to supports that are already owned: Empty, edge e1 and a
// Chain of e2 and e3 become one Chain of e1, e2, e3.
PathSupport chain_of_steps(std::vector<PathSupport> steps) {
  std::vector<PathSupport> children;
  for (auto& step : steps) {
    if (step.kind == Kind::Empty) continue;
    if (step.kind == Kind::Chain) {
      for (auto& child : step.children) children.push_back(std::move(child));
    } else {
      children.push_back(std::move(step));
    }
  }
  if (children.empty()) return PathSupport::empty();
  return PathSupport::chain(std::move(children));
}

}  // namespace vezuzo::evidence
