/*
 * Builds a signed graph of which shapes use which, finds its strongly connected components, and
 * spreads +1 and -1 through each recursive one. The edges are laid out by source first, because
 * both the component search and the colouring read them that way. The colouring then needs
 * component numbers, sizes and self-loops before it can pick a starting shape. Vectors are indexed
 * by shape id or by component number, and both stay below n.
 */
#include "engine/shape_eval/polarity.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "opt/strata.h"

namespace vezuzo::shape_eval {

namespace {

constexpr std::uint32_t kUnset = std::numeric_limits<std::uint32_t>::max();

struct Edge {
  std::uint32_t target;
  std::int8_t sign;
};

// Component number of every shape (Tarjan on an explicit stack).
std::vector<std::uint32_t> components(const std::vector<std::vector<Edge>>& out) {
  const auto n = static_cast<std::uint32_t>(out.size());
  std::vector<std::uint32_t> index(n, kUnset), low(n, 0), component(n, kUnset);
  std::vector<bool> on_stack(n, false);
  std::vector<std::uint32_t> stack;
  std::vector<std::pair<std::uint32_t, std::size_t>> calls;
  std::uint32_t counter = 0, next_component = 0;
  for (std::uint32_t start = 0; start < n; ++start) {
    if (index[start] != kUnset) continue;
    calls.push_back({start, 0});
    index[start] = low[start] = counter++;
    stack.push_back(start);
    on_stack[start] = true;
    while (!calls.empty()) {
      // Both names refer into calls, so the push_back below may leave them dangling; that branch
      // goes straight to continue without using them again.
      auto& [v, next] = calls.back();
      if (next < out[v].size()) {
        std::uint32_t w = out[v][next++].target;
        if (index[w] == kUnset) {
          index[w] = low[w] = counter++;
          stack.push_back(w);
          on_stack[w] = true;
          calls.push_back({w, 0});
        } else if (on_stack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      // Copied because pop_back ends the life of the entry v refers to.
      std::uint32_t done = v;
      calls.pop_back();
      // Does what the return of a recursive call would do: the caller takes over the lowest index
      // its callee could reach.
      if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
      // Only the root of a component keeps low equal to its own index; other members stay on the
      // stack until their root pops them.
      if (low[done] != index[done]) continue;
      std::uint32_t w;
      do {
        w = stack.back();
        stack.pop_back();
        on_stack[w] = false;
        component[w] = next_component;
      } while (w != done);
      ++next_component;
    }
  }
  return component;
}

}  // namespace

std::vector<std::int8_t> recursive_polarity(const algebra::ShapeArena& arena) {
  const auto n = static_cast<std::uint32_t>(arena.size());
  std::vector<std::vector<Edge>> out(n);
  for (const opt::ShapeDependency& d : opt::shape_dependencies(arena)) {
    if (d.source < n && d.target < n) {
      out[d.source].push_back({d.target, static_cast<std::int8_t>(d.negative ? -1 : 1)});
    }
  }
  std::vector<std::uint32_t> component = components(out);
  std::vector<std::uint32_t> size(n, 0);
  std::vector<bool> self_loop(n, false);
  for (std::uint32_t s = 0; s < n; ++s) {
    ++size[component[s]];
    for (const Edge& e : out[s]) self_loop[s] = self_loop[s] || e.target == s;
  }
  // Undirected signed edges inside each component, for the colouring.
  std::vector<std::vector<Edge>> inside(n);
  for (std::uint32_t s = 0; s < n; ++s) {
    for (const Edge& e : out[s]) {
      if (component[e.target] != component[s]) continue;
      inside[s].push_back(e);
      // The reverse edge keeps the sign, since a flip relates both ends equally whichever is
      // coloured first.
      inside[e.target].push_back({s, e.sign});
    }
  }
  // Starting points: the first annotated member of each component, else its lowest id.
  std::vector<std::uint32_t> start(n, kUnset);
  for (std::uint32_t s = 0; s < n; ++s) {
    std::uint32_t c = component[s];
    // A lone shape that does not use itself is not recursive, so its component gets no start and
    // its polarity stays 0.
    if (size[c] < 2 && !self_loop[s]) continue;
    bool annotated = arena.at(s).is<algebra::Shape::Annotated>();
    // With members 3, 5 and 8 where 5 and 8 are annotated, 3 is taken first, 5 replaces it, and 8
    // changes nothing.
    if (start[c] == kUnset ||
        (annotated && !arena.at(start[c]).is<algebra::Shape::Annotated>())) {
      start[c] = s;
    }
  }
  std::vector<std::int8_t> polarity(n, 0);
  std::vector<std::uint32_t> stack;
  for (std::uint32_t c = 0; c < n; ++c) {
    if (start[c] == kUnset) continue;
    polarity[start[c]] = 1;
    stack.push_back(start[c]);
    while (!stack.empty()) {
      std::uint32_t v = stack.back();
      stack.pop_back();
      for (const Edge& e : inside[v]) {
        if (polarity[e.target] != 0) continue;
        // From a start at +1, one negative edge gives -1 and a second negative edge after it gives
        // +1 again.
        polarity[e.target] = static_cast<std::int8_t>(polarity[v] * e.sign);
        stack.push_back(e.target);
      }
    }
  }
  return polarity;
}

}  // namespace vezuzo::shape_eval
