#pragma once
// Readers over a frozen dataset that hand out RDF terms: focus-node
// selection (DatasetTargetAccess), the term-pair scans of the W3C report
// path, and the blank nodes already present. Unknown input terms find
// nothing and are not added to the dictionary.

#include <mutex>
#include <optional>

#include "engine/dataset/frozen_dataset.h"

namespace vezuzo::dataset {

// use_quad_view: read the quad view (graph mode "union-all", or shapes
// embedded in the data); else the data view. has_node reads a set of the
// view's nodes made by one scan at its first call (again after the dataset
// changes): a per-term lookup would scan the whole layer whenever the layer
// has no subject or object index.
class DatasetTargetAccess final : public TargetAccess {
 public:
  DatasetTargetAccess(const FrozenDataset& dataset, bool use_quad_view)
      : dataset_(dataset), use_quad_view_(use_quad_view) {}

  std::vector<rdf::Term> subjects_with(const rdf::Term& predicate) const override;
  std::vector<rdf::Term> objects_with(const rdf::Term& predicate) const override;
  TermSet all_nodes() const override;
  bool has_node(const rdf::Term& term) const override;
  // has_node for an identifier of dataset().
  bool has_node_id(TermId id) const;
  // all_nodes as identifiers of dataset().
  TermIdBitSet node_ids() const;
  const FrozenDataset& dataset() const { return dataset_; }

 private:
  TripleCursor view(const IdPattern& pattern) const;
  std::vector<rdf::Term> distinct_of(const rdf::Term& predicate, bool subjects) const;

  const FrozenDataset& dataset_;
  bool use_quad_view_;
  mutable std::mutex nodes_mutex_;
  mutable std::optional<TermIdBitSet> nodes_;
  mutable std::uint64_t nodes_revision_ = 0;
  mutable bool nodes_union_ = false;
};

// (first, second) terms of the quad view's triples: (subject, object) for
// predicate_triples, (predicate IRI, object) for outgoing_triples.
class TermPairCursor {
 public:
  enum class Kind : std::uint8_t { SubjectObject, PredicateObject };
  TermPairCursor() = default;
  TermPairCursor(const FrozenDataset& dataset, QuadCursor inner, Kind kind)
      : dataset_(&dataset), inner_(inner), kind_(kind) {}

  bool next(rdf::Term& first, rdf::Term& second);

 private:
  const FrozenDataset* dataset_ = nullptr;
  QuadCursor inner_;
  Kind kind_ = Kind::SubjectObject;
};

TermPairCursor predicate_triples(const FrozenDataset& dataset, const rdf::Term& predicate);
TermPairCursor outgoing_triples(const FrozenDataset& dataset, const rdf::Term& subject);

// Blank subjects and objects of the data view, then the base dictionary's
// blank nodes (or, without a base, those of the named shapes graph).
TermSet existing_blank_nodes(const FrozenDataset& dataset);

}  // namespace vezuzo::dataset
