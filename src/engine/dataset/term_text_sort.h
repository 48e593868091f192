#pragma once
// Sorting lists by a term of each item in term_text_less order (orderings.h),
// each item's N-Triples text made once: made per comparison, the texts cost
// more than the sort. Items of equal text keep their order.

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "rdf/term.h"

namespace vezuzo::dataset {

// term_of(item) gives the item's term, as a const rdf::Term&.
template <class T, class TermOf>
void sort_by_term_text(std::vector<T>& items, TermOf term_of) {
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const rdf::Term& term = term_of(items[i]);
    keys.emplace_back(term.to_ntriples(), i);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (const auto& key : keys) sorted.push_back(std::move(items[key.second]));
  items = std::move(sorted);
}

}  // namespace vezuzo::dataset
