/*
 * Looks up the caller's terms as ids, runs id scans over the frozen dataset and turns the matching
 * ids back into terms. Target selection goes through view, which picks the data or the quad
 * reading once for all its queries. Node membership is answered from a cached id set that is
 * rebuilt under a mutex when the dataset's revision or union flag has moved on. The pair cursors
 * wrap default graph scans and resolve terms one row at a time, so the dataset must outlive them.
 */
#include "engine/dataset/dataset_views.h"

namespace vezuzo::dataset {

TripleCursor DatasetTargetAccess::view(const IdPattern& pattern) const {
  // The data view ignores union_with_source, so source triples that are not also data stay out of
  // it.
  if (!use_quad_view_) return dataset_.scan_triples(pattern);
  // The quad view without graph names: the same chain read with the quad test.
  const auto& source = dataset_.source_view();
  LayerCursor session = dataset_.session_layer().scan(pattern.subject, pattern.predicate, pattern.object);
  if (!source || source_hidden(*source, GraphView::Quad)) return TripleCursor(session);
  return TripleCursor(session, source->layer->scan(pattern.subject, pattern.predicate, pattern.object),
                      &*source, GraphView::Quad);
}

std::vector<rdf::Term> DatasetTargetAccess::distinct_of(const rdf::Term& predicate, bool subjects) const {
  std::vector<rdf::Term> out;
  auto p = dataset_.dictionary().find_term_id(predicate);
  if (!p) return out;
  TermIdSet seen;
  TripleCursor c = view({std::nullopt, p, std::nullopt});
  for (IdTriple t; c.next(t);) {
    TermId id = subjects ? t.subject : t.object;
    // Ids are compared rather than terms, and a term is fetched only at the first sight of its id.
    // The result keeps the order of first appearance in the scan.
    if (seen.insert(id).second) out.push_back(dataset_.term_of(id));
  }
  return out;
}

std::vector<rdf::Term> DatasetTargetAccess::subjects_with(const rdf::Term& predicate) const {
  return distinct_of(predicate, true);
}

std::vector<rdf::Term> DatasetTargetAccess::objects_with(const rdf::Term& predicate) const {
  return distinct_of(predicate, false);
}

namespace {

// The subjects and objects of every triple in the cursor, into `ids`.
template <class IdSet>
IdSet nodes_of(TripleCursor c) {
  // Predicates are not nodes here; a term used only as a predicate stays out of the set.
  IdSet ids;
  for (IdTriple t; c.next(t);) {
    ids.insert(t.subject);
    ids.insert(t.object);
  }
  return ids;
}

}  // namespace

TermSet DatasetTargetAccess::all_nodes() const {
  // A hash set of ids, not node_ids(): the terms go in in the order they
  // always did, so whoever iterates the result sees the same order.
  TermIdSet ids = nodes_of<TermIdSet>(view({}));
  TermSet out;
  out.reserve(ids.size());
  for (TermId id : ids) out.insert(dataset_.term_of(id));
  return out;
}

TermIdBitSet DatasetTargetAccess::node_ids() const { return nodes_of<TermIdBitSet>(view({})); }

bool DatasetTargetAccess::has_node(const rdf::Term& term) const {
  auto id = dataset_.dictionary().find_term_id(term);
  return id && has_node_id(*id);
}

bool DatasetTargetAccess::has_node_id(TermId id) const {
  // The lock covers the rebuild as well as the lookup, so concurrent first callers wait for one
  // scan instead of each running their own.
  std::lock_guard<std::mutex> lock(nodes_mutex_);
  // The union flag is compared as well as the revision because it alone can change which source
  // triples the quad view shows.
  const bool stale = nodes_ && (nodes_revision_ != dataset_.revision() ||
                                nodes_union_ != dataset_.union_with_source());
  if (!nodes_ || stale) {
    nodes_ = node_ids();
    nodes_revision_ = dataset_.revision();
    nodes_union_ = dataset_.union_with_source();
  }
  return nodes_->contains(id);
}

bool TermPairCursor::next(rdf::Term& first, rdf::Term& second) {
  // The loop is there for the skipped rows: a predicate that is not an IRI moves on to the next
  // quad. When the scan ends, first and second keep the values they had before the call.
  for (IdQuad q; inner_.next(q);) {
    if (kind_ == Kind::SubjectObject) {
      first = dataset_->term_of(q.triple.subject);
    } else {
      const rdf::Term& p = dataset_->term_of(q.triple.predicate);
      if (!p.is_iri()) continue;
      first = p;
    }
    second = dataset_->term_of(q.triple.object);
    return true;
  }
  return false;
}

TermPairCursor predicate_triples(const FrozenDataset& dataset, const rdf::Term& predicate) {
  auto p = dataset.dictionary().find_term_id(predicate);
  // The default cursor has a null dataset, which is not dereferenced because its empty inner
  // cursor yields no quad.
  if (!p) return TermPairCursor();
  return TermPairCursor(dataset, dataset.scan_default_graph({std::nullopt, p, std::nullopt}),
                        TermPairCursor::Kind::SubjectObject);
}

TermPairCursor outgoing_triples(const FrozenDataset& dataset, const rdf::Term& subject) {
  auto s = dataset.dictionary().find_term_id(subject);
  if (!s) return TermPairCursor();
  return TermPairCursor(dataset, dataset.scan_default_graph({s, std::nullopt, std::nullopt}),
                        TermPairCursor::Kind::PredicateObject);
}

TermSet existing_blank_nodes(const FrozenDataset& dataset) {
  TermSet out;
  auto add_blanks = [&](TripleCursor c) {
    for (IdTriple t; c.next(t);) {
      for (TermId id : {t.subject, t.object}) {
        const rdf::Term& term = dataset.term_of(id);
        if (term.is_blank()) out.insert(term);
      }
    }
  };
  add_blanks(dataset.scan_triples({}));
  const TermDictionary& dictionary = dataset.dictionary();
  // The base holds the terms of the shapes graph the source layer was built from, so its term list
  // is read instead of scanning that layer. This also finds blank nodes whose triples the data
  // view hides.
  if (dictionary.base()) {
    for (const rdf::Term& term : dictionary.base()->terms)
      if (term.is_blank()) out.insert(term);
  } else if (auto g = dictionary.find_term_id(rdf::Term::iri(kShapesGraphName))) {
    if (const GraphLayer* layer = dataset.named_graph(*g)) add_blanks(TripleCursor(layer->scan({}, {}, {})));
  }
  return out;
}

}  // namespace vezuzo::dataset
