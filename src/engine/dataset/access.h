#pragma once
// The two read interfaces of the validators. GraphAccess serves path walking
// and shape evaluation; TargetAccess serves focus-node selection. Both take
// RDF terms and answer with RDF terms; neither fails: a term the graph does
// not hold reaches nothing. The frozen dataset implements both (its
// GraphAccess always reads the quad view, its TargetAccess the view chosen
// when the receiver is made); GraphTargetAccess serves a plain RDF graph.

#include <unordered_set>
#include <vector>

#include "rdf/graph.h"
#include "rdf/term.h"

namespace vezuzo::dataset {

using TermSet = std::unordered_set<rdf::Term, rdf::TermHash>;

class GraphAccess {
 public:
  virtual ~GraphAccess() = default;

  // Objects of the triples (subject, predicate, *).
  virtual TermSet objects(const rdf::Term& subject, const rdf::Term& predicate) const = 0;
  // Subjects of the triples (*, predicate, object).
  virtual TermSet subjects(const rdf::Term& predicate, const rdf::Term& object) const = 0;
  // The distinct predicate IRIs of the subject's triples, ascending by IRI text.
  virtual std::vector<rdf::Term> edges(const rdf::Term& subject) const = 0;
  virtual bool contains(const rdf::Term& subject, const rdf::Term& predicate,
                        const rdf::Term& object) const = 0;
};

class TargetAccess {
 public:
  virtual ~TargetAccess() = default;

  // Distinct subjects of the triples with this predicate, in first-occurrence order.
  virtual std::vector<rdf::Term> subjects_with(const rdf::Term& predicate) const = 0;
  // Distinct objects of the triples with this predicate, in first-occurrence order.
  virtual std::vector<rdf::Term> objects_with(const rdf::Term& predicate) const = 0;
  // Every subject and object (predicates are not nodes here).
  virtual TermSet all_nodes() const = 0;
  // Whether the term occurs as a subject or an object.
  virtual bool has_node(const rdf::Term& term) const = 0;
};

// TargetAccess over a plain in-memory graph, read through the graph's own
// indexes. The graph must outlive the receiver and stay unchanged meanwhile.
class GraphTargetAccess final : public TargetAccess {
 public:
  explicit GraphTargetAccess(const rdf::Graph& graph) : graph_(graph) {}

  std::vector<rdf::Term> subjects_with(const rdf::Term& predicate) const override;
  std::vector<rdf::Term> objects_with(const rdf::Term& predicate) const override;
  TermSet all_nodes() const override;
  bool has_node(const rdf::Term& term) const override;

 private:
  const rdf::Graph& graph_;
};

}  // namespace vezuzo::dataset
