/*
 * Builds and recognises the class path, finds the class a selector targets, and hashes selectors.
 * The builder and the recogniser spell out the same two-part structure, so a change to one must be
 * made in the other or class targets stop being found.
 */
#include "algebra/selector.h"

#include "algebra/hash_mix.h"
#include "algebra/shape_arena.h"

namespace vezuzo::algebra {

Path class_membership_path() {
  std::vector<Path> parts;
  parts.push_back(Path::pred(rdf::Term::iri(kRdfType)));
  parts.push_back(Path::make_star(Path::pred(rdf::Term::iri(kRdfsSubClassOf))));
  return Path::make_seq(std::move(parts));
}

bool is_class_path(const Path& path) {
  // The size test must come first, since both parts are indexed below.
  if (!path.is(PathKind::Seq) || path.parts().size() != 2) return false;
  const Path& first = path.parts()[0];
  const Path& second = path.parts()[1];
  return first.is(PathKind::Pred) && first.iri().value() == kRdfType &&
         second.is(PathKind::Star) && second.inner().is(PathKind::Pred) &&
         second.inner().iri().value() == kRdfsSubClassOf;
}

std::optional<rdf::Term> Selector::class_target(const ShapeArena& arena) const {
  auto* has_path = get<HasPath>();
  if (!has_path || !is_class_path(has_path->path)) return std::nullopt;
  // The shape id is resolved in the given arena, so it must be the one that issued it.
  if (auto* c = arena.at(has_path->shape).get<Shape::TestConst>()) return c->term;
  return std::nullopt;
}

std::size_t Selector::hash() const {
  // Mixing in the variant index lets HasOut and HasIn of the same IRI hash differently.
  std::size_t h = detail::hash_mix(0x5e1e, node.index());
  if (auto* s = get<HasOut>()) return detail::hash_mix(h, s->iri.hash());
  if (auto* s = get<HasIn>()) return detail::hash_mix(h, s->iri.hash());
  if (auto* s = get<IsConst>()) return detail::hash_mix(h, s->term.hash());
  if (auto* s = get<HasPath>()) return detail::hash_mix(detail::hash_mix(h, s->path.hash()), s->shape);
  if (auto* s = get<Sparql>()) return detail::hash_mix(h, detail::hash_text(s->target.query));
  return h;
}

}  // namespace vezuzo::algebra
