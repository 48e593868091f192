// The scans of a frozen dataset and its GraphAccess operations.
#include <algorithm>

#include "engine/dataset/frozen_dataset.h"

namespace vezuzo::dataset {

namespace {
// Joins the session layer's matches with those of the source layer, if there is one. The view and
// kind go along with the source scan because that layer can hold triples this reading has to hide.
// The view is passed as a pointer into the dataset, not as a copy.
TripleCursor chain(const FrozenDataset& ds, const IdPattern& q, GraphView kind) {
  LayerCursor session = ds.session_layer().scan(q.subject, q.predicate, q.object);
  const auto& view = ds.source_view();
  // An empty Only filter shows nothing, so the source layer is not scanned at all. For the Quad
  // kind this applies only while union_with_source is off.
  if (!view || source_hidden(*view, kind)) return TripleCursor(session);
  return TripleCursor(session, view->layer->scan(q.subject, q.predicate, q.object), &*view, kind);
}
}  // namespace

QuadCursor FrozenDataset::scan_default_graph(const IdPattern& pattern) const {
  // The empty tag stands for the default graph; drain in the evaluator's view turns it into
  // kDefaultGraphId.
  return QuadCursor::tagged(chain(*this, pattern, GraphView::Quad), std::nullopt);
}

TripleCursor FrozenDataset::scan_triples(const IdPattern& pattern) const {
  return chain(*this, pattern, GraphView::Data);
}

QuadCursor FrozenDataset::scan_named_graph(TermId graph, const IdPattern& pattern) const {
  const GraphLayer* layer = named_graph(graph);
  if (!layer) return QuadCursor();
  // No visibility filter applies here: the source layer registered under the shapes graph name
  // yields its triples even where the default graph hides them.
  return QuadCursor::tagged(TripleCursor(layer->scan(pattern.subject, pattern.predicate, pattern.object)),
                            graph);
}

QuadCursor FrozenDataset::scan_all_named_graphs(const IdPattern& pattern) const {
  if (named_graphs_.empty()) return QuadCursor();
  return QuadCursor::all_named(*this, pattern);
}

TripleCursor FrozenDataset::scan_pattern(const IdPattern& pattern, std::optional<TermId> graph) const {
  if (graph) {
    const GraphLayer* layer = named_graph(*graph);
    if (!layer) return TripleCursor();
    return TripleCursor(layer->scan(pattern.subject, pattern.predicate, pattern.object));
  }
  // A fully bound pattern needs one lookup and gives at most one triple. contains_triple tests the
  // Quad view, which chain reads below, so both paths agree.
  if (pattern.subject && pattern.predicate && pattern.object) {
    const bool present = contains_triple(*pattern.subject, *pattern.predicate, *pattern.object);
    record_probe("session", 7, present ? 1 : 0);
    if (!present) return TripleCursor();
    return TripleCursor(LayerCursor::single({*pattern.subject, *pattern.predicate, *pattern.object}));
  }
  return chain(*this, pattern, GraphView::Quad);
}

TermSet FrozenDataset::objects(const rdf::Term& subject, const rdf::Term& predicate) const {
  TermSet out;
  auto s = dictionary_.find_term_id(subject);
  // The predicate is looked up only when the subject is known, so the single test of p below
  // covers both terms.
  auto p = s ? dictionary_.find_term_id(predicate) : std::nullopt;
  if (!p) return out;
  TripleCursor c = scan_pattern({s, p, std::nullopt}, std::nullopt);
  for (IdTriple t; c.next(t);) out.insert(term_of(t.object));
  return out;
}

TermSet FrozenDataset::subjects(const rdf::Term& predicate, const rdf::Term& object) const {
  TermSet out;
  auto p = dictionary_.find_term_id(predicate);
  auto o = p ? dictionary_.find_term_id(object) : std::nullopt;
  if (!o) return out;
  QuadCursor c = scan_default_graph({std::nullopt, p, o});
  for (IdQuad q; c.next(q);) out.insert(term_of(q.triple.subject));
  return out;
}

std::vector<rdf::Term> FrozenDataset::edges(const rdf::Term& subject) const {
  std::vector<rdf::Term> out;
  auto s = dictionary_.find_term_id(subject);
  if (!s) return out;
  QuadCursor c = scan_default_graph({s, std::nullopt, std::nullopt});
  TermId last = 0;
  // Needed because 0, the start value of last, could also be the id of the first predicate.
  bool any = false;
  for (IdQuad q; c.next(q);) {
    if (any && q.triple.predicate == last) continue;  // runs of one predicate
    any = true;
    last = q.triple.predicate;
    const rdf::Term& p = term_of(last);
    if (p.is_iri()) out.push_back(p);
  }
  // Skipping runs does not catch a predicate that returns later, for instance in the source layer
  // after the session layer. IRIs with ids 4, 4, 9, 4 leave 4, 9, 4 in out; sorting puts the equal
  // ones side by side and unique leaves two.
  if (out.size() > 1) {
    std::sort(out.begin(), out.end(),
              [](const rdf::Term& a, const rdf::Term& b) { return a.value() < b.value(); });
    out.erase(std::unique(out.begin(), out.end()), out.end());
  }
  return out;
}

bool FrozenDataset::contains(const rdf::Term& subject, const rdf::Term& predicate,
                             const rdf::Term& object) const {
  auto s = dictionary_.find_term_id(subject);
  auto p = s ? dictionary_.find_term_id(predicate) : std::nullopt;
  // A miss at any step leaves o empty, so an unknown term answers false before a probe is
  // recorded.
  auto o = p ? dictionary_.find_term_id(object) : std::nullopt;
  if (!o) return false;
  const bool present = contains_triple(*s, *p, *o);
  record_probe("session", 7, present ? 1 : 0);
  return present;
}

}  // namespace vezuzo::dataset
