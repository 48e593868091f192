#pragma once
// A triple with the graph it belongs to, as the quad readers yield it. The
// graph is the null Term for the default graph.

#include "rdf/term.h"
#include "rdf/triple.h"

namespace vezuzo::rdf {

struct Quad {
  Term subject;
  Term predicate;
  Term object;
  Term graph;

  bool in_default_graph() const { return graph.is_null(); }
  Triple triple() const& { return Triple{subject, predicate, object}; }
  Triple triple() && { return Triple{std::move(subject), std::move(predicate), std::move(object)}; }

  friend bool operator==(const Quad&, const Quad&) = default;
};

}  // namespace vezuzo::rdf
