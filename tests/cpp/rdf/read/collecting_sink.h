#pragma once
// Test helpers for readers: a sink that keeps everything it is handed, and a
// rendering of quads as lines with blank nodes renamed by first appearance,
// so expectations do not depend on fresh labels.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rdf/read/quad_sink.h"

namespace vezuzo::rdf::testing {

class CollectingSink : public QuadSink {
 public:
  base::Status on_quad(Quad&& quad) override {
    quads.push_back(std::move(quad));
    return {};
  }
  void on_prefix(std::string_view prefix, std::string_view iri) override {
    prefixes.emplace_back(std::string(prefix), std::string(iri));
  }
  void on_base(std::string_view iri) override { bases.emplace_back(iri); }

  std::vector<Quad> quads;
  std::vector<std::pair<std::string, std::string>> prefixes;
  std::vector<std::string> bases;
};

// One line per quad, "s p o" or "s p o g"; blank nodes become _:b0, _:b1, ...
// in order of first appearance, other terms go through show_term.
inline std::vector<std::string> render_quads(
    const std::vector<Quad>& quads,
    const std::function<std::string(const Term&)>& show_term = [](const Term& t) {
      return t.to_ntriples();
    }) {
  std::map<std::string, std::string> names;
  auto show = [&](const Term& term) {
    if (!term.is_blank()) return show_term(term);
    auto [slot, added] = names.try_emplace(std::string(term.value()));
    if (added) slot->second = "_:b" + std::to_string(names.size() - 1);
    return slot->second;
  };
  std::vector<std::string> lines;
  for (const Quad& quad : quads) {
    // One statement per term: the order of first appearance fixes the names.
    std::string line = show(quad.subject);
    line += " " + show(quad.predicate);
    line += " " + show(quad.object);
    if (!quad.graph.is_null()) line += " " + show(quad.graph);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace vezuzo::rdf::testing
