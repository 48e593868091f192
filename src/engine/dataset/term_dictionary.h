#pragma once
// Interning of RDF terms as TermIds, in two layers: an optional base shared
// read-only by every evaluation of a compiled preparation (the shapes graph's
// terms, identifiers 0 .. B-1) and an overlay owned by one evaluation
// (identifiers from B on). Terms compare as the RDF model says (language tags
// without case), so the first spelling met is the one kept.
// Errors: interning past 2^32 terms fails with "RDF term dictionary exceeded
// u32 ID capacity" and leaves the dictionary unchanged.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/flat_hash_table.h"
#include "base/result.h"
#include "engine/dataset/term_id.h"
#include "rdf/graph.h"
#include "rdf/literal_view.h"
#include "rdf/term.h"

namespace vezuzo::dataset {

// A literal looked up by its parts, its hash computed once.
struct LiteralKey {
  const rdf::LiteralView& literal;
  std::size_t hash;
};

// One entry of a dictionary's index: the term, the low half of its hash
// (in what would be a pair's padding) and its identifier. Growing the index
// rehashes from the entries alone instead of reading every term's node.
struct TermEntry {
  rdf::Term term;
  std::uint32_t hash = 0;
  mutable TermId id = 0;  // not part of the key
};

// Hash and equality over entries that also take a Term or a LiteralKey, so
// a literal is found without building its Term.
struct TermKeyHash {
  using is_transparent = void;
  static std::size_t spread(std::uint32_t half) { return (std::uint64_t{half} * 0x9e3779b97f4a7c15ull) ^ half; }
  std::size_t operator()(const TermEntry& entry) const { return spread(entry.hash); }
  std::size_t operator()(const rdf::Term& term) const { return spread(static_cast<std::uint32_t>(term.hash())); }
  std::size_t operator()(const LiteralKey& key) const { return spread(static_cast<std::uint32_t>(key.hash)); }
};
struct TermKeyEq {
  using is_transparent = void;
  bool operator()(const TermEntry& a, const TermEntry& b) const { return a.hash == b.hash && a.term == b.term; }
  bool operator()(const rdf::Term& a, const TermEntry& b) const {
    return static_cast<std::uint32_t>(a.hash()) == b.hash && a == b.term;
  }
  bool operator()(const LiteralKey& a, const TermEntry& b) const {
    return static_cast<std::uint32_t>(a.hash) == b.hash && a.literal.matches(b.term);
  }
  bool operator()(const TermEntry& a, const rdf::Term& b) const { return (*this)(b, a); }
  bool operator()(const TermEntry& a, const LiteralKey& b) const { return (*this)(b, a); }
};

using TermIndex = base::FlatHashSet<TermEntry, TermKeyHash, TermKeyEq>;
using BlankNodeMap = base::FlatHashMap<rdf::Term, rdf::Term, rdf::TermHash>;

// An immutable term list and its index; safe to read from many threads.
struct BaseDictionary {
  std::vector<rdf::Term> terms;
  TermIndex ids;
};

class TermDictionary {
 public:
  TermDictionary() = default;
  explicit TermDictionary(std::shared_ptr<const BaseDictionary> base);

  base::Result<TermId> intern_term(const rdf::Term& term);
  // As intern_term(literal.to_term()), building the Term only when new.
  base::Result<TermId> intern_literal(const rdf::LiteralView& literal);
  std::optional<TermId> find_term_id(const rdf::Term& term) const;
  // A copy of the term of an identifier; none when never issued.
  std::optional<rdf::Term> lookup_term(TermId id) const;
  // The term without a copy, or null when never issued.
  const rdf::Term* term_at(TermId id) const {
    if (id < base_size_) return &base_->terms[id];
    std::uint64_t at = std::uint64_t{id} - base_size_;
    return at < overlay_.size() ? &overlay_[at] : nullptr;
  }
  std::optional<rdf::Term> lookup_blank_node(TermId id) const;

  // Interning of a separately given data graph: a blank node that the base
  // also holds is interned under a fresh blank node, the same one for every
  // occurrence, and the pair recorded in fresh_blank_nodes().
  base::Result<TermId> intern_term_with_identity(const rdf::Term& term);
  // Every triple of the graph in its order; subject, predicate, object
  // interned in this order.
  base::Result<std::vector<IdTriple>> intern_graph_triples(const rdf::Graph& graph);
  base::Result<std::vector<IdTriple>> intern_graph_triples_with_identity(const rdf::Graph& graph);
  // Takes over a dictionary read on its own (no base), as interning its
  // terms here in identifier order would (with identity: as
  // intern_term_with_identity), but moving the terms and reusing its index
  // instead of hashing every term again. This overlay must be empty.
  // Returns the new identifier of each old one.
  base::Result<std::vector<TermId>> adopt(BaseDictionary read, bool with_identity);

  std::uint64_t base_size() const { return base_size_; }
  std::uint64_t overlay_size() const { return overlay_.size(); }
  std::uint64_t size() const { return base_size_ + overlay_.size(); }
  bool base_holds(const rdf::Term& term) const { return base_ && base_->ids.contains(term); }
  const std::shared_ptr<const BaseDictionary>& base() const { return base_; }
  // Data-graph blank node -> the fresh blank node it was interned as.
  const BlankNodeMap& fresh_blank_nodes() const { return fresh_blank_nodes_; }

  // Moves this dictionary's overlay out as a base for other dictionaries.
  BaseDictionary take_as_base() &&;
  // Lowers the capacity (number of identifiers) below 2^32, to exercise the
  // capacity error without four billion terms.
  void set_capacity_for_testing(std::uint64_t capacity) { capacity_ = capacity; }
  void reserve(std::size_t terms);
  // Bytes held by the overlay's list and map (not the term texts).
  std::size_t overlay_bytes() const;

 private:
  // Adds a term neither layer holds yet.
  base::Result<TermId> add_to_overlay(rdf::Term term);

  std::shared_ptr<const BaseDictionary> base_;
  std::uint64_t base_size_ = 0;
  std::vector<rdf::Term> overlay_;
  TermIndex overlay_ids_;
  BlankNodeMap fresh_blank_nodes_;
  std::uint64_t capacity_ = kTermIdCapacity;
};

// The error text of a full dictionary.
inline constexpr std::string_view kDictionaryFull = "RDF term dictionary exceeded u32 ID capacity";

}  // namespace vezuzo::dataset
