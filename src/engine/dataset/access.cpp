/*
 * Answers focus-node queries by scanning an in-memory graph on each call, keeping no results
 * between calls.
 */
#include "engine/dataset/access.h"

namespace vezuzo::dataset {

std::vector<rdf::Term> GraphTargetAccess::subjects_with(const rdf::Term& predicate) const {
  std::vector<rdf::Term> out;
  TermSet seen;
  for (const rdf::Triple& t : graph_.with_predicate(predicate)) {
    // The set only detects repeats; the vector keeps the order of first occurrence, which the set
    // could not give.
    if (seen.insert(t.subject).second) out.push_back(t.subject);
  }
  return out;
}

std::vector<rdf::Term> GraphTargetAccess::objects_with(const rdf::Term& predicate) const {
  std::vector<rdf::Term> out;
  TermSet seen;
  for (const rdf::Triple& t : graph_.with_predicate(predicate)) {
    if (seen.insert(t.object).second) out.push_back(t.object);
  }
  return out;
}

TermSet GraphTargetAccess::all_nodes() const {
  TermSet nodes;
  for (const rdf::Triple& t : graph_.all()) {
    nodes.insert(t.subject);
    nodes.insert(t.object);
  }
  return nodes;
}

bool GraphTargetAccess::has_node(const rdf::Term& term) const {
  if (term.is_null()) return false;
  // A literal is looked up only as an object, since it cannot be a subject.
  if (!term.is_literal() && !graph_.with_subject(term).empty()) return true;
  return !graph_.with_object(term).empty();
}

}  // namespace vezuzo::dataset
