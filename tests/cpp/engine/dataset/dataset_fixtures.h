#pragma once
// Small graphs for the dataset tests: terms written as "a" (IRI http://x/a),
// "_:b" (blank node) or "'text" (simple literal).

#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/frozen_dataset.h"
#include "rdf/graph.h"

namespace vezuzo::dataset::testing {

inline rdf::Term term(std::string_view text) {
  if (text.starts_with("_:")) return rdf::Term::blank(text.substr(2));
  if (text.starts_with("'")) return rdf::Term::literal(text.substr(1));
  return rdf::Term::iri("http://x/" + std::string(text));
}

struct T {
  const char* s;
  const char* p;
  const char* o;
};

inline rdf::Graph graph_of(const std::vector<T>& triples) {
  rdf::Graph g;
  for (const T& t : triples) g.insert(term(t.s), term(t.p), term(t.o));
  return g;
}

inline std::vector<rdf::Triple> triples_of(const std::vector<T>& triples) {
  std::vector<rdf::Triple> out;
  for (const T& t : triples) out.push_back({term(t.s), term(t.p), term(t.o)});
  return out;
}

// The triples of a cursor as sorted N-Triples lines.
template <class Cursor>
std::vector<std::string> lines(const FrozenDataset& ds, Cursor cursor) {
  std::vector<std::string> out;
  IdTriple t;
  auto take = [&](const IdTriple& x) {
    out.push_back(ds.term_of(x.subject).to_ntriples() + " " + ds.term_of(x.predicate).to_ntriples() +
                  " " + ds.term_of(x.object).to_ntriples());
  };
  if constexpr (std::is_same_v<Cursor, QuadCursor>) {
    for (IdQuad q; cursor.next(q);) take(q.triple);
  } else {
    while (cursor.next(t)) take(t);
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<std::string> lines(const rdf::Graph& g) {
  std::vector<std::string> out;
  for (const rdf::Triple& t : g)
    out.push_back(t.subject.to_ntriples() + " " + t.predicate.to_ntriples() + " " + t.object.to_ntriples());
  std::sort(out.begin(), out.end());
  return out;
}

// A source part of the graph with no compiled demand.
inline std::shared_ptr<const SourcePart> source_of(const rdf::Graph& shapes, SourceDemand demand = {}) {
  auto part = build_source_layer(shapes, demand);
  return std::move(part).value();
}

}  // namespace vezuzo::dataset::testing
