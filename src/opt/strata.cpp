/*
 * Turns the references between shapes into a signed graph, groups mutually dependent shapes into
 * components, and puts these in an order where what a component uses comes before it.
 * compute_strata drives this: it collects the dependencies, packs them into flat arrays for
 * Tarjan's algorithm, derives a level for each component and checks the polarity of the recursive
 * ones. A schema is stratifiable when no component fails that check. The remaining functions turn
 * failing components into error text, either with names from the schema or with bare ids.
 */
#include "opt/strata.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>

#include "algebra/constraint_kind.h"
#include "algebra/render/compact_notation.h"
#include "base/result.h"

namespace vezuzo::opt {

using algebra::Shape;
using algebra::ShapeArena;
using algebra::ShapeTag;

// The sign says whether the user depends on the target holding or on it not holding. Tags that
// fall to the default case add no edges.
std::vector<ShapeDependency> shape_dependencies(const ShapeArena& arena) {
  std::vector<ShapeDependency> out;
  std::vector<ShapeId> refs;
  for (std::size_t i = 0; i < arena.size(); ++i) {
    ShapeId s = static_cast<ShapeId>(i);
    const Shape& shape = arena.at(s);
    switch (shape.tag()) {
      case ShapeTag::Annotated:
        out.push_back({s, shape.get<Shape::Annotated>()->shape, false});
        break;
      case ShapeTag::Not: out.push_back({s, shape.get<Shape::Not>()->shape, true}); break;
      case ShapeTag::And:
        for (ShapeId m : shape.get<Shape::And>()->members) out.push_back({s, m, false});
        break;
      case ShapeTag::Or:
        for (ShapeId m : shape.get<Shape::Or>()->members) out.push_back({s, m, false});
        break;
      case ShapeTag::Count: {
        const auto* c = shape.get<Shape::Count>();
        // A lower bound is helped by more matches, an upper bound is hurt by them. A count with
        // both gives two edges of opposite sign to the same qualifier, so a cycle through it can
        // never be coloured consistently.
        if (c->min) out.push_back({s, c->qualifier, false});
        if (c->max) out.push_back({s, c->qualifier, true});
        break;
      }
      case ShapeTag::Expression:
        // The buffer is shared between expressions, so it is emptied before the next collection.
        refs.clear();
        shape.get<Shape::Expression>()->expr.collect_shape_refs(refs);
        for (ShapeId r : refs) out.push_back({s, r, false});
        break;
      default: break;
    }
  }
  return out;
}

// Edges are walked both ways, and a negative one demands the opposite colour. With A using B
// negatively and B using A positively, A gets 1 and B gets -1; the positive edge then wants A to
// be -1, so the result is false. If both uses are negative, A is wanted as 1 and the result is
// true. A shape that negates itself fails at once.
bool component_polarity_consistent(const std::unordered_set<ShapeId>& members,
                                   const std::vector<ShapeDependency>& dependencies) {
  std::unordered_map<ShapeId, std::vector<std::pair<ShapeId, int>>> adjacency;
  for (const ShapeDependency& d : dependencies) {
    // Edges that leave the member set lie on no cycle inside it and must not constrain the
    // colours.
    if (!members.count(d.source) || !members.count(d.target)) continue;
    int sign = d.negative ? -1 : 1;
    adjacency[d.source].push_back({d.target, sign});
    adjacency[d.target].push_back({d.source, sign});
  }
  // Members in ascending order so the walk does not depend on hash order.
  std::vector<ShapeId> order(members.begin(), members.end());
  std::sort(order.begin(), order.end());
  std::unordered_map<ShapeId, int> colour;
  std::vector<ShapeId> stack;
  for (ShapeId start : order) {
    if (colour.count(start)) continue;
    colour[start] = 1;
    stack.push_back(start);
    while (!stack.empty()) {
      ShapeId u = stack.back();
      stack.pop_back();
      auto it = adjacency.find(u);
      // A member without internal edges has nothing to contradict.
      if (it == adjacency.end()) continue;
      int cu = colour[u];
      for (auto [v, sign] : it->second) {
        int wanted = sign * cu;
        auto found = colour.find(v);
        if (found != colour.end()) {
          // Reached again by another route: a different wanted colour means the two routes
          // disagree in sign.
          if (found->second != wanted) return false;
        } else {
          colour[v] = wanted;
          stack.push_back(v);
        }
      }
    }
  }
  return true;
}

namespace {

constexpr std::uint32_t kUnvisited = std::numeric_limits<std::uint32_t>::max();

// Tarjan's algorithm with an explicit call stack. Components come out in
// reverse topological order: each after every component it reaches.
std::vector<std::uint32_t> tarjan_components(std::size_t n,
                                             const std::vector<std::uint32_t>& offsets,
                                             const std::vector<ShapeId>& targets,
                                             std::uint32_t& count) {
  // index is the order of first entry; low is the smallest index known to be reachable among the
  // nodes still on scc_stack.
  std::vector<std::uint32_t> index(n, kUnvisited), low(n, 0), component(n, kUnvisited);
  std::vector<bool> on_stack(n, false);
  std::vector<ShapeId> scc_stack;
  // Stands in for one recursive call; next_edge is a position in targets, so a node resumes where
  // it stopped after a child finishes.
  struct Frame {
    ShapeId node;
    std::uint32_t next_edge;
  };
  std::vector<Frame> calls;
  std::uint32_t next_index = 0;
  count = 0;
  for (std::size_t root = 0; root < n; ++root) {
    if (index[root] != kUnvisited) continue;
    auto enter = [&](ShapeId v) {
      index[v] = low[v] = next_index++;
      scc_stack.push_back(v);
      on_stack[v] = true;
      calls.push_back({v, offsets[v]});
    };
    enter(static_cast<ShapeId>(root));
    while (!calls.empty()) {
      Frame& f = calls.back();
      // Copied because enter pushes onto calls and may move the frames, leaving f dangling; the
      // edge counter is likewise advanced before enter runs.
      ShapeId v = f.node;
      if (f.next_edge < offsets[v + 1]) {
        ShapeId w = targets[f.next_edge++];
        if (index[w] == kUnvisited) {
          enter(w);
        } else if (on_stack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      // Nothing older is reachable from v, so v and all the nodes above it on scc_stack form one
      // component.
      if (low[v] == index[v]) {
        ShapeId w;
        do {
          w = scc_stack.back();
          scc_stack.pop_back();
          on_stack[w] = false;
          component[w] = count;
        } while (w != v);
        ++count;
      }
      calls.pop_back();
      // What a recursive version would do on return: the parent can reach whatever its child
      // reached.
      if (!calls.empty()) {
        ShapeId parent = calls.back().node;
        low[parent] = std::min(low[parent], low[v]);
      }
    }
  }
  return component;
}

}  // namespace

// For dependencies 0→2, 0→1 and 2→1 over three shapes, the edge counts sum to offsets 0, 2, 2, 3
// and targets becomes 2, 1, 1. Shape 1 gets level 0, shape 2 level 1 and shape 0 level 2, so they
// come out as 1, 2, 0.
Strata compute_strata(const algebra::Schema& schema) {
  const ShapeArena& arena = schema.arena;
  const std::size_t n = arena.size();
  std::vector<ShapeDependency> deps = shape_dependencies(arena);

  std::vector<std::uint32_t> offsets(n + 1, 0);
  for (const ShapeDependency& d : deps) {
    // Targets index arrays of size n from here on; sources need no check because they come from
    // the arena loop.
    VZ_CHECK(d.target < n, "a shape refers to an id outside its arena");
    ++offsets[d.source + 1];
  }
  for (std::size_t i = 0; i < n; ++i) offsets[i + 1] += offsets[i];
  std::vector<ShapeId> targets(deps.size());
  {
    // A moving write position per source, kept apart so that offsets itself stays unchanged for
    // the walk.
    std::vector<std::uint32_t> fill(offsets.begin(), offsets.end() - 1);
    for (const ShapeDependency& d : deps) targets[fill[d.source]++] = d.target;
  }

  std::uint32_t count = 0;
  std::vector<std::uint32_t> component = tarjan_components(n, offsets, targets, count);

  std::vector<StrataComponent> comps(count);
  // Visiting shapes in id order is what makes the member lists ascending.
  for (std::size_t i = 0; i < n; ++i) comps[component[i]].members.push_back(static_cast<ShapeId>(i));

  // Internal dependencies per component (the polarity check reads only those)
  // and condensation edges, each component pair once.
  std::vector<std::vector<ShapeDependency>> internal(count);
  std::vector<std::vector<std::uint32_t>> successors(count);
  std::vector<bool> self_loop(count, false);
  for (const ShapeDependency& d : deps) {
    std::uint32_t cs = component[d.source], ct = component[d.target];
    if (cs == ct) {
      internal[cs].push_back(d);
      // Needed because a single shape is recursive only if it refers to itself, which the size of
      // its component does not show.
      if (d.source == d.target) self_loop[cs] = true;
    } else {
      successors[cs].push_back(ct);
    }
  }

  // Tarjan emits every component after all it reaches, so levels fill in
  // emission order.
  std::vector<std::uint64_t> level(count, 0);
  // A successor has a smaller number than c, so its level is final by now. A repeated successor
  // does not change the maximum.
  for (std::uint32_t c = 0; c < count; ++c) {
    std::uint64_t lv = 0;
    for (std::uint32_t s : successors[c]) lv = std::max(lv, level[s] + 1);
    level[c] = lv;
  }

  Strata strata;
  for (std::uint32_t c = 0; c < count; ++c) {
    StrataComponent& comp = comps[c];
    comp.recursive = comp.members.size() > 1 || self_loop[c];
    // A component without a cycle cannot recurse through negation and keeps its default of
    // consistent.
    if (comp.recursive) {
      std::unordered_set<ShapeId> members(comp.members.begin(), comp.members.end());
      comp.consistent = component_polarity_consistent(members, internal[c]);
    }
  }
  // Order by level, then by smallest member: a bucket per level, filled
  // while walking the shapes upward, meets each component at its smallest
  // member.
  std::uint64_t max_level = 0;
  for (std::uint64_t lv : level) max_level = std::max(max_level, lv);
  std::vector<std::vector<std::uint32_t>> by_level(count == 0 ? 0 : max_level + 1);
  std::vector<bool> placed(count, false);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t c = component[i];
    if (placed[c]) continue;
    placed[c] = true;
    by_level[level[c]].push_back(c);
  }
  std::vector<std::uint32_t> order;
  order.reserve(count);
  for (const auto& bucket : by_level) order.insert(order.end(), bucket.begin(), bucket.end());
  strata.components.reserve(count);
  for (std::uint32_t c : order) {
    strata.stratifiable = strata.stratifiable && comps[c].consistent;
    strata.components.push_back(std::move(comps[c]));
  }
  return strata;
}

namespace {

// Shared by both error texts, so that they open alike.
constexpr std::string_view kPrefix = "non-stratifiable schema (recursion through negation): ";

std::string_view kind_label(algebra::ConstraintKind kind) {
  // Indexed by the enum's numeric value: the labels must stand in the order of the enumerators,
  // and a new kind needs its label at the matching place.
  static constexpr std::string_view kLabels[algebra::kConstraintKindCount] = {
      "shape",      "top",         "constant",   "class",       "value type",
      "node kind",  "closed",      "equals",     "disjoint",    "less than",
      "less than or equals", "unique lang", "negation", "conjunction", "disjunction",
      "cardinality", "sparql",     "expression"};
  return kLabels[static_cast<int>(kind)];
}

// A source node that is neither an IRI nor a blank node falls through to the kind and id, as does
// a shape without a source. The id tells apart unnamed shapes of the same kind.
std::string render_member(ShapeId id, const algebra::Schema& schema) {
  if (auto name = schema.shape_name(id)) return algebra::compact_iri(schema.prefixes, *name);
  auto source = schema.sources.find(id);
  if (source != schema.sources.end()) {
    const rdf::Term& node = source->second;
    if (node.is_iri()) return algebra::compact_iri(schema.prefixes, node.value());
    if (node.is_blank()) return "_:" + std::string(node.value());
  }
  std::string out(kind_label(algebra::constraint_kind_of(schema.arena, id)));
  out += " @";
  out += std::to_string(id);
  return out;
}

}  // namespace

std::string format_non_stratifiable_error(const std::vector<std::vector<ShapeId>>& failing,
                                          const algebra::Schema& schema) {
  std::string out(kPrefix);
  for (std::size_t g = 0; g < failing.size(); ++g) {
    if (g > 0) out += "; ";
    out += '{';
    for (std::size_t i = 0; i < failing[g].size(); ++i) {
      if (i > 0) out += ", ";
      out += render_member(failing[g][i], schema);
    }
    out += '}';
  }
  return out;
}

// Copies the member lists, so the error does not depend on the strata afterwards.
NonStratifiableError NonStratifiableError::from(const Strata& strata) {
  NonStratifiableError error;
  for (const StrataComponent& c : strata.components) {
    if (!c.consistent) error.components.push_back(c.members);
  }
  return error;
}

// Works from the ids alone, without a schema; components {3, 5} and {7} end the text with "{3 5};
// {7}".
std::string NonStratifiableError::text() const {
  std::string out(kPrefix);
  for (std::size_t g = 0; g < components.size(); ++g) {
    if (g > 0) out += "; ";
    out += '{';
    for (std::size_t i = 0; i < components[g].size(); ++i) {
      if (i > 0) out += ' ';
      out += std::to_string(components[g][i]);
    }
    out += '}';
  }
  return out;
}

}  // namespace vezuzo::opt
