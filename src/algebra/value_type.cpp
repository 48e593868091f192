/*
 * Hashes value tests by mixing the variant index with the fields of the active alternative. And
 * recurses into its members, while Any adds nothing beyond its index.
 */
#include "algebra/value_type.h"

#include "algebra/hash_mix.h"

namespace vezuzo::algebra {

using detail::hash_mix;
using detail::hash_text;

std::size_t hash_value(const Bound& bound) {
  // A null value mixes 0 instead of having its hash taken.
  return hash_mix(bound.value.is_null() ? 0 : bound.value.hash(), bound.inclusive);
}

std::size_t hash_value(const NodeKindSet& kinds) {
  // Each flag has its own bit, so all eight sets differ: iri with literal gives 5.
  return (kinds.iri ? 1 : 0) | (kinds.blank ? 2 : 0) | (kinds.literal ? 4 : 0);
}

namespace {

std::size_t hash_optional(std::size_t h, const std::optional<Bound>& b) {
  return b ? hash_mix(hash_mix(h, 1), hash_value(*b)) : hash_mix(h, 0);
}

std::size_t hash_optional(std::size_t h, const std::optional<std::uint64_t>& n) {
  // The presence marker keeps positions apart: a min of 3 alone mixes 1, 3, 0, but a max of 3
  // alone mixes 0, 1, 3.
  return n ? hash_mix(hash_mix(h, 1), *n) : hash_mix(h, 0);
}

}  // namespace

std::size_t ValueType::hash() const {
  std::size_t h = hash_mix(0x7a1e, node.index());
  if (auto* d = get<Datatype>()) return hash_mix(h, d->iri.hash());
  if (auto* r = get<NumericRange>()) return hash_optional(hash_optional(h, r->lo), r->hi);
  if (auto* l = get<Length>()) return hash_optional(hash_optional(h, l->min), l->max);
  if (auto* p = get<Pattern>()) return hash_mix(hash_mix(h, hash_text(p->regex)), hash_text(p->flags));
  if (auto* l = get<LangIn>()) {
    for (const auto& r : l->ranges) h = hash_mix(h, hash_text(r));
    return hash_mix(h, l->ranges.size());
  }
  if (auto* a = get<And>()) {
    for (const auto& m : a->members) h = hash_mix(h, m.hash());
    return hash_mix(h, a->members.size());
  }
  return h;
}

}  // namespace vezuzo::algebra
