#pragma once
// An in-memory RDF graph: a set of triples (duplicates collapse) that iterates
// in insertion order. Terms are interned per graph and a triple is stored as
// three ids threaded on per-term chains, so lookups by subject, predicate or
// object (and the pairs (s,p) and (p,o)) walk only one chain. Erasing leaves
// the order of the survivors unchanged. Const access is safe from many threads.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "rdf/term.h"
#include "rdf/triple.h"

namespace vezuzo::rdf {

namespace detail {
struct GraphStore;
}

// A lazy view of the triples matching a pattern, in insertion order. It reads
// the graph it came from, so it must not outlive it or see it modified.
class TripleRange {
 public:
  // Which rows a range walks: all of them, or one chain of a term.
  enum class Walk : std::uint8_t { All, Subject, Predicate, Object, Nothing };

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Triple;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Triple;

    iterator() = default;
    Triple operator*() const;
    iterator& operator++();
    iterator operator++(int) {
      iterator copy = *this;
      ++*this;
      return copy;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.row_ == b.row_; }

   private:
    friend class TripleRange;
    void settle();
    const detail::GraphStore* store_ = nullptr;
    Walk walk_ = Walk::Nothing;
    std::uint32_t row_ = 0xffffffffu;
    std::uint32_t s_ = 0xffffffffu, p_ = 0xffffffffu, o_ = 0xffffffffu;
  };

  TripleRange() = default;
  iterator begin() const;
  iterator end() const { return iterator(); }
  bool empty() const { return begin() == end(); }
  std::size_t count() const;
  std::vector<Triple> to_vector() const;

 private:
  friend class Graph;
  const detail::GraphStore* store_ = nullptr;
  Walk walk_ = Walk::Nothing;
  std::uint32_t start_ = 0xffffffffu;
  std::uint32_t s_ = 0xffffffffu, p_ = 0xffffffffu, o_ = 0xffffffffu;
};

class Graph {
 public:
  Graph();
  Graph(const Graph& other);
  Graph(Graph&& other) noexcept;
  Graph& operator=(const Graph& other);
  Graph& operator=(Graph&& other) noexcept;
  ~Graph();

  // False when the triple was already present. A null term is a caller bug.
  bool insert(const Triple& triple);
  bool insert(const Term& s, const Term& p, const Term& o) { return insert(Triple{s, p, o}); }
  // Inserts in order, as insert() each would, with the memory loads of later
  // triples started early; returns how many were new.
  std::size_t insert_all(const std::vector<Triple>& triples);
  bool erase(const Triple& triple);
  bool contains(const Triple& triple) const;
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  void clear();
  void reserve(std::size_t triples);

  // Every triple in insertion order.
  TripleRange all() const;
  TripleRange::iterator begin() const { return all().begin(); }
  TripleRange::iterator end() const { return TripleRange::iterator(); }
  std::vector<Triple> triples() const { return all().to_vector(); }

  // Pattern lookups; a null Term is a wildcard.
  TripleRange match(const Term& s, const Term& p, const Term& o) const;
  TripleRange with_subject(const Term& s) const { return match(s, Term(), Term()); }
  TripleRange with_predicate(const Term& p) const { return match(Term(), p, Term()); }
  TripleRange with_object(const Term& o) const { return match(Term(), Term(), o); }
  TripleRange with_subject_predicate(const Term& s, const Term& p) const {
    return match(s, p, Term());
  }
  TripleRange with_predicate_object(const Term& p, const Term& o) const {
    return match(Term(), p, o);
  }
  std::vector<Term> objects(const Term& s, const Term& p) const;
  std::vector<Term> subjects(const Term& p, const Term& o) const;
  // The first object of (s, p) in insertion order, or the null Term.
  Term object(const Term& s, const Term& p) const;

  // Distinct terms interned so far (erasing triples does not shrink it).
  std::size_t term_count() const;
  // Bytes held by the graph's tables and term nodes (an estimate, for benchmarks).
  std::size_t memory_bytes() const;

 private:
  std::unique_ptr<detail::GraphStore> store_;
};

}  // namespace vezuzo::rdf
