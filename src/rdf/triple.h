#pragma once
// A triple of terms; hashable and ordered (subject, predicate, object).

#include <compare>
#include <cstddef>

#include "rdf/term.h"

namespace vezuzo::rdf {

struct Triple {
  Term subject;
  Term predicate;
  Term object;

  friend bool operator==(const Triple&, const Triple&) = default;
  friend std::strong_ordering operator<=>(const Triple&, const Triple&) = default;
};

struct TripleHash {
  std::size_t operator()(const Triple& t) const {
    std::size_t h = t.subject.hash();
    h = h * 0x9e3779b97f4a7c15ull ^ t.predicate.hash();
    return h * 0x9e3779b97f4a7c15ull ^ t.object.hash();
  }
};

}  // namespace vezuzo::rdf
