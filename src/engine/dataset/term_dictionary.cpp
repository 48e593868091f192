/*
 * Terms are interned in two layers that form one identifier space: a lookup tries the base index,
 * then the overlay's, and a term found in neither is appended to the overlay. An identifier is
 * therefore a position, in the base list when it is below base_size_ and otherwise in the overlay
 * after subtracting base_size_. The overlay's list and index must change together, because one
 * answers identifier to term and the other term to identifier. Graphs are interned term by term,
 * while adopt renumbers a dictionary that was built separately.
 */
#include "engine/dataset/term_dictionary.h"

#include "base/interrupt.h"

namespace vezuzo::dataset {

static_assert(sizeof(TermEntry) == 16, "an index entry fills the slot a (Term, TermId) pair took");

namespace {

// Subjects and objects go through `intern_node`; predicates are IRIs and are
// always interned plainly.
template <class InternNode>
base::Result<std::vector<IdTriple>> intern_triples(const rdf::Graph& graph, TermDictionary& dict,
                                                   InternNode intern_node) {
  std::vector<IdTriple> out;
  out.reserve(graph.size());
  std::size_t count = 0;
  for (const rdf::Triple& t : graph) {
    // Interning one triple is quick: ask only now and then.
    if (++count % 4096 == 0) VZ_TRY(base::check_interrupt_now());
    // The three calls stay separate statements because their order decides which new term gets the
    // lower identifier. An error returns at once, and terms interned for earlier triples stay in
    // the dictionary.
    VZ_ASSIGN_OR_RETURN(TermId s, intern_node(t.subject));
    VZ_ASSIGN_OR_RETURN(TermId p, dict.intern_term(t.predicate));
    VZ_ASSIGN_OR_RETURN(TermId o, intern_node(t.object));
    out.push_back({s, p, o});
  }
  return out;
}

}  // namespace

// base_ is declared before base_size_, so it is already set when the size is read from it. A null
// base gives size 0, which the other methods test before they dereference base_.
TermDictionary::TermDictionary(std::shared_ptr<const BaseDictionary> base)
    : base_(std::move(base)), base_size_(base_ ? base_->terms.size() : 0) {}

base::Result<TermId> TermDictionary::intern_term(const rdf::Term& term) {
  if (base_size_ > 0) {
    if (auto it = base_->ids.find(term); it != base_->ids.end()) return it->id;
  }
  if (auto it = overlay_ids_.find(term); it != overlay_ids_.end()) return it->id;
  return add_to_overlay(term);
}

base::Result<TermId> TermDictionary::intern_literal(const rdf::LiteralView& literal) {
  // The hash is taken once here, serves both lookups, and is passed to to_term if the literal
  // turns out to be new.
  const LiteralKey key{literal, literal.hash()};
  if (base_size_ > 0) {
    if (auto it = base_->ids.find(key); it != base_->ids.end()) return it->id;
  }
  if (auto it = overlay_ids_.find(key); it != overlay_ids_.end()) return it->id;
  return add_to_overlay(literal.to_term(key.hash));
}

base::Result<TermId> TermDictionary::add_to_overlay(rdf::Term term) {
  // The sum is 64 bits wide so that it can reach 2^32 without wrapping. With 3 base terms and 2 in
  // the overlay, the new term gets identifier 5 and lands at overlay_[2]. The capacity test comes
  // before either container is touched.
  const std::uint64_t next = base_size_ + overlay_.size();
  if (next >= capacity_) return base::fail(std::string(kDictionaryFull));
  overlay_ids_.insert(TermEntry{term, static_cast<std::uint32_t>(term.hash()), static_cast<TermId>(next)});
  overlay_.push_back(std::move(term));
  return static_cast<TermId>(next);
}

std::optional<TermId> TermDictionary::find_term_id(const rdf::Term& term) const {
  if (base_size_ > 0) {
    if (auto it = base_->ids.find(term); it != base_->ids.end()) return it->id;
  }
  if (auto it = overlay_ids_.find(term); it != overlay_ids_.end()) return it->id;
  return std::nullopt;
}

std::optional<rdf::Term> TermDictionary::lookup_term(TermId id) const {
  const rdf::Term* t = term_at(id);
  if (!t) return std::nullopt;
  return *t;
}

std::optional<rdf::Term> TermDictionary::lookup_blank_node(TermId id) const {
  const rdf::Term* t = term_at(id);
  if (!t || !t->is_blank()) return std::nullopt;
  return *t;
}

base::Result<TermId> TermDictionary::intern_term_with_identity(const rdf::Term& term) {
  // Only a blank node that the base also holds needs a substitute; everything else takes the plain
  // path.
  if (!term.is_blank() || base_size_ == 0 || !base_->ids.contains(term)) return intern_term(term);
  if (auto it = fresh_blank_nodes_.find(term); it != fresh_blank_nodes_.end()) {
    return intern_term(it->second);
  }
  rdf::Term fresh = rdf::Term::fresh_blank();
  while (find_term_id(fresh)) fresh = rdf::Term::fresh_blank();
  VZ_ASSIGN_OR_RETURN(TermId id, intern_term(fresh));
  // The pair is recorded only once interning has succeeded, so a full dictionary leaves no mapping
  // to a node without an identifier.
  fresh_blank_nodes_.emplace(term, fresh);
  return id;
}

base::Result<std::vector<IdTriple>> TermDictionary::intern_graph_triples(const rdf::Graph& graph) {
  return intern_triples(graph, *this, [this](const rdf::Term& t) { return intern_term(t); });
}

base::Result<std::vector<IdTriple>> TermDictionary::intern_graph_triples_with_identity(
    const rdf::Graph& graph) {
  return intern_triples(graph, *this,
                        [this](const rdf::Term& t) { return intern_term_with_identity(t); });
}

base::Result<std::vector<TermId>> TermDictionary::adopt(BaseDictionary read, bool with_identity) {
  VZ_CHECK(overlay_.empty(), "a dictionary is adopted into an empty overlay");
  // Indexed by old identifier. With 3 base terms and four read terms of which the second is base
  // term 1, the result is 3, 1, 4, 5: the shared term uses up no new number.
  std::vector<TermId> to(read.terms.size());
  // A term the base holds keeps the base's identifier and leaves the index;
  // the rest are numbered after the base in their old order.
  std::vector<std::pair<rdf::Term, rdf::Term>> renamed;
  overlay_.reserve(read.terms.size());
  for (std::size_t old = 0; old < read.terms.size(); ++old) {
    rdf::Term& term = read.terms[old];
    if (base_size_ > 0) {
      if (auto it = base_->ids.find(term); it != base_->ids.end()) {
        if (!with_identity || !term.is_blank()) {
          to[old] = it->id;
          continue;
        }
        // The substitute must be absent from both the base and the dictionary being read, or two
        // different nodes would merge. The index still has the old node as its key, so the pair is
        // kept for the last step.
        rdf::Term fresh = rdf::Term::fresh_blank();
        while (base_->ids.contains(fresh) || read.ids.contains(fresh)) fresh = rdf::Term::fresh_blank();
        renamed.emplace_back(term, fresh);
        term = std::move(fresh);
      }
    }
    const std::uint64_t next = base_size_ + overlay_.size();
    if (next >= capacity_) {
      // Clearing the list is enough to undo the work, since the index and fresh_blank_nodes_ are
      // filled only after this loop.
      overlay_.clear();
      return base::fail(std::string(kDictionaryFull));
    }
    to[old] = static_cast<TermId>(next);
    overlay_.push_back(std::move(term));
  }
  std::vector<rdf::Term>().swap(read.terms);
  for (auto it = read.ids.begin(); it != read.ids.end();) {
    const TermId now = to[it->id];
    // Identifiers below base_size_ belong to the base, whose own index already finds them. The
    // iterator moves on before its entry is erased.
    if (now < base_size_) {
      read.ids.erase(it++);
    } else {
      // The identifier takes no part in hash or equality, so it can be changed while the entry
      // stays in its slot.
      it->id = now;
      ++it;
    }
  }
  // This runs after the renumbering, so the identifier read from the old entry is already the new
  // one. It is copied out before the erase invalidates the entry.
  for (auto& [given, fresh] : renamed) {
    auto it = read.ids.find(given);
    const TermId id = it->id;
    read.ids.erase(it);
    read.ids.insert(TermEntry{fresh, static_cast<std::uint32_t>(fresh.hash()), id});
    fresh_blank_nodes_.emplace(std::move(given), std::move(fresh));
  }
  overlay_ids_ = std::move(read.ids);
  return to;
}

BaseDictionary TermDictionary::take_as_base() && {
  // A base's identifiers index its list from 0, while an overlay above another base starts
  // numbering at that base's size.
  VZ_CHECK(base_size_ == 0, "only a dictionary without a base becomes a base");
  BaseDictionary out{std::move(overlay_), std::move(overlay_ids_)};
  overlay_.clear();
  overlay_ids_.clear();
  return out;
}

void TermDictionary::reserve(std::size_t terms) {
  overlay_.reserve(terms);
  overlay_ids_.reserve(terms);
}

std::size_t TermDictionary::overlay_bytes() const {
  return overlay_.capacity() * sizeof(rdf::Term) +
         overlay_ids_.capacity() * (sizeof(TermEntry) + 1);
}

}  // namespace vezuzo::dataset
