#pragma once
// ConstantMembers: the members of a disjunction that each test for one term
// (TestConst), or of a conjunction that each exclude one (Not of TestConst),
// found by the term in one look-up instead of one test apiece. An sh:in list
// is such a disjunction and its negation such a conjunction, with thousands
// of members. A term that some constant member tests decides the shape (a
// disjunction holds, a conjunction fails) and the other constant members
// change nothing; otherwise only the remaining members are left to ask.
// Terms match as TestConst does: as RDF terms, language tags without case.
// Built once per shape and read-only afterwards. Nothing fails.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <absl/container/inlined_vector.h>

#include "algebra/shape_arena.h"
#include "base/flat_hash_table.h"
#include "rdf/term.h"

namespace vezuzo::shape_eval {

class ConstantMembers {
 public:
  // The constant members of an Or or an And that has at least two of them;
  // none for any other shape.
  static std::optional<ConstantMembers> of(const algebra::ShapeArena& arena,
                                            algebra::ShapeId shape);

  // Positions in the member list of the constant members for the term,
  // ascending; empty when no member names it.
  std::span<const std::uint32_t> naming(const rdf::Term& term) const;
  // Positions of the members that are not constant, ascending.
  const std::vector<std::uint32_t>& others() const { return others_; }

 private:
  base::FlatHashMap<rdf::Term, absl::InlinedVector<std::uint32_t, 1>, rdf::TermHash> positions_;
  std::vector<std::uint32_t> others_;
};

// The term a member of an Or (TestConst) or an And (Not of TestConst) stands
// for, when it is a constant member of that connective.
const rdf::Term* constant_member_term(const algebra::ShapeArena& arena, algebra::ShapeId member,
                                      bool in_conjunction);

}  // namespace vezuzo::shape_eval
