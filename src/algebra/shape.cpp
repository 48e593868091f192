/*
 * Implements content equality and hashing for shapes, plus the normal form of Closed. Hashing
 * visits the active alternative with a seed taken from its variant index and mixes in its fields.
 * References to other shapes contribute only their id number, so a cycle in the arena cannot cause
 * endless recursion.
 */
#include "algebra/shape.h"

#include <algorithm>

#include "algebra/hash_mix.h"

namespace vezuzo::algebra {

using detail::hash_mix;

Messages make_messages(std::vector<rdf::Term> messages) {
  return std::make_shared<const std::vector<rdf::Term>>(std::move(messages));
}

const std::vector<rdf::Term>& shape::Annotated::message_list() const {
  // Static because a reference is returned: it must outlive the call.
  static const std::vector<rdf::Term> empty;
  return messages ? *messages : empty;
}

bool shape::operator==(const Annotated& a, const Annotated& b) {
  // Comparing the pointers first skips the element comparison for copies that share a list. A null
  // pointer and an empty list are still equal through message_list.
  return a.severity == b.severity && a.shape == b.shape &&
         (a.messages == b.messages || a.message_list() == b.message_list());
}

shape::Closed shape::Closed::of(std::vector<rdf::Term> iris) {
  std::sort(iris.begin(), iris.end(),
            [](const rdf::Term& a, const rdf::Term& b) { return a.value() < b.value(); });
  // unique removes only adjacent repeats, so it relies on the sort above and must compare by the
  // same IRI text. For example b, a, b becomes a, b.
  iris.erase(std::unique(iris.begin(), iris.end(),
                         [](const rdf::Term& a, const rdf::Term& b) { return a.value() == b.value(); }),
             iris.end());
  return Closed{std::move(iris)};
}

namespace {

std::size_t hash_terms(std::size_t h, const std::vector<rdf::Term>& terms) {
  for (const auto& t : terms) h = hash_mix(h, t.hash());
  return hash_mix(h, terms.size());
}

std::size_t hash_ids(std::size_t h, const std::vector<ShapeId>& ids) {
  for (ShapeId id : ids) h = hash_mix(h, id);
  return hash_mix(h, ids.size());
}

std::size_t hash_bound(std::size_t h, const std::optional<std::uint64_t>& n) {
  // The leading 1 or 0 marks presence, so an absent bound is mixed differently from a bound of 0.
  return n ? hash_mix(hash_mix(h, 1), *n) : hash_mix(h, 0);
}

struct ShapeHasher {
  std::size_t h;
  std::size_t operator()(const shape::Annotated& s) const {
    // Reads the messages through message_list so that a null pointer and an empty list, which
    // compare equal, also hash equal.
    return hash_mix(hash_terms(hash_mix(h, s.severity.hash()), s.message_list()), s.shape);
  }
  std::size_t operator()(const shape::Top&) const { return h; }
  std::size_t operator()(const shape::Pending&) const { return h; }
  std::size_t operator()(const shape::TestConst& s) const { return hash_mix(h, s.term.hash()); }
  std::size_t operator()(const shape::TestType& s) const { return hash_mix(h, s.value_type.hash()); }
  std::size_t operator()(const shape::TestKind& s) const { return hash_mix(h, hash_value(s.kinds)); }
  std::size_t operator()(const shape::Closed& s) const { return hash_terms(h, s.iris); }
  // Matches the alternatives having both an iri and a path: Eq, Disj, Lt and Le. Their different
  // variant indexes, already in h, tell them apart.
  template <class Pair>
    requires requires(const Pair& p) { p.iri; p.path; }
  std::size_t operator()(const Pair& s) const {
    return hash_mix(hash_mix(h, s.path.hash()), s.iri.hash());
  }
  std::size_t operator()(const shape::UniqueLang& s) const { return hash_mix(h, s.path.hash()); }
  std::size_t operator()(const shape::Not& s) const { return hash_mix(h, s.shape); }
  std::size_t operator()(const shape::And& s) const { return hash_ids(h, s.members); }
  std::size_t operator()(const shape::Or& s) const { return hash_ids(h, s.members); }
  std::size_t operator()(const shape::Count& s) const {
    return hash_mix(hash_bound(hash_bound(hash_mix(h, s.path.hash()), s.min), s.max), s.qualifier);
  }
  std::size_t operator()(const shape::Sparql& s) const { return hash_mix(h, s.constraint.hash()); }
  std::size_t operator()(const shape::Expression& s) const { return hash_mix(h, s.expr.hash()); }
};

}  // namespace

std::size_t Shape::hash() const { return std::visit(ShapeHasher{hash_mix(0x5a9e, node.index())}, node); }

std::size_t SparqlConstraint::hash() const {
  std::size_t h = hash_mix(static_cast<std::size_t>(kind), detail::hash_text(query));
  h = hash_mix(h, path ? path->hash() : 0);
  // An absent shape and a null term both mix 0; they merely collide, since equality still
  // separates them.
  h = hash_mix(h, shape && !shape->is_null() ? shape->hash() : 0);
  h = hash_terms(h, messages);
  for (const auto& [name, term] : extra_bindings) {
    h = hash_mix(hash_mix(h, detail::hash_text(name)), term.hash());
  }
  return hash_mix(hash_mix(h, extra_bindings.size()), bind_value_to_this);
}

}  // namespace vezuzo::algebra
