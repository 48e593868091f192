#pragma once
// What the evaluator reads: quads matching a pattern in a selected graph,
// over term ids private to the dataset, and the conversions between ids and
// RDF terms. Interning never fails for a well-formed term; an unknown term
// gets a fresh id that matches nothing. Cursors never fail. The evaluator
// runs on 32-bit ids (EvalDataset); DenseIdAdapter serves other id types.

#include <cstdint>
#include <functional>
#include <optional>

#include "rdf/term.h"

namespace vezuzo::sparql {

// Which graph a quad request reads.
enum class GraphScope : std::uint8_t { Default, Named, AnyNamed };

template <class Id>
struct GraphSelector {
  GraphScope scope = GraphScope::Default;
  Id name{};  // meaningful for Named only

  static GraphSelector default_graph() { return {GraphScope::Default, Id{}}; }
  static GraphSelector named(Id g) { return {GraphScope::Named, g}; }
  static GraphSelector any_named() { return {GraphScope::AnyNamed, Id{}}; }
};

template <class Id>
struct IdQuad {
  Id subject, predicate, object;
  Id graph;  // the default graph's quads carry the dataset's default_graph_id()
};

template <class Id>
class BasicEvalDataset {
 public:
  using TermId = Id;
  using Quad = IdQuad<Id>;
  // Called once per match; returning false stops the scan.
  using QuadSink = std::function<bool(const Quad&)>;

  virtual ~BasicEvalDataset() = default;

  // Quads whose bound positions match, in the selected graph(s). While the
  // quads do not change, the same request visits them in the same order:
  // the evaluator resumes a scan by passing over the matches it has read.
  virtual void scan(std::optional<Id> s, std::optional<Id> p, std::optional<Id> o,
                    const GraphSelector<Id>& graph, const QuadSink& sink) const = 0;
  // Number of matches, or an upper estimate when exact counting is costly;
  // the join order is chosen from it.
  virtual std::size_t estimate(std::optional<Id> s, std::optional<Id> p, std::optional<Id> o,
                               const GraphSelector<Id>& graph) const = 0;
  // Names of the named graphs, each once.
  virtual void named_graphs(const std::function<void(Id)>& sink) const = 0;

  virtual Id intern(const rdf::Term& term) = 0;
  // The id of a term already known, or none; never adds.
  virtual std::optional<Id> find(const rdf::Term& term) const = 0;
  // A hint: a term of this hash (rdf::Term::hash) is about to be looked up.
  virtual void prefetch(std::size_t /*term_hash*/) const {}
  virtual rdf::Term term(Id id) const = 0;
  // The dataset's own term for an id, valid while the data does not change,
  // so a reader can borrow it; null where terms are made on request.
  virtual const rdf::Term* term_ptr(Id) const { return nullptr; }
  // Id carried by default-graph quads; never the id of a term.
  virtual Id default_graph_id() const = 0;
};

using TermId = std::uint32_t;
using EvalDataset = BasicEvalDataset<TermId>;

}  // namespace vezuzo::sparql
