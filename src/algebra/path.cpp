/*
 * Implements property paths as owned trees in which a node has a kind, a predicate IRI and a list
 * of child paths. Copying, equality and hashing walk the tree with a vector of pending nodes, so
 * nesting depth costs heap memory and not call stack. The factories here build the requested node
 * without simplifying, and assignment works by swapping with a temporary.
 */
#include "algebra/path.h"

#include <utility>

#include "algebra/hash_mix.h"
#include "base/result.h"
#include "base/tree_release.h"

namespace vezuzo::algebra {

// Nothing here checks that the children suit the kind; the factories are what give Inverse and
// Star exactly one child.
Path::Path(PathKind kind, rdf::Term iri, std::vector<Path> children)
    : kind_(kind), iri_(std::move(iri)), children_(std::move(children)) {}

Path::Path(const Path& other) : kind_(other.kind_), iri_(other.iri_) {
  // Most paths are one predicate: no work list for them.
  if (other.children_.empty()) return;
  // Copy level by level: each child is first made as an empty shell, then its
  // own children are filled in from the work list.
  std::vector<std::pair<const Path*, Path*>> work{{&other, this}};
  while (!work.empty()) {
    auto [src, dst] = work.back();
    work.pop_back();
    // This list is not resized again during the copy, so pointers to its elements can safely wait
    // on the work list.
    dst->children_.resize(src->children_.size());
    for (std::size_t i = 0; i < src->children_.size(); ++i) {
      const Path& s = src->children_[i];
      Path& d = dst->children_[i];
      d.kind_ = s.kind_;
      d.iri_ = s.iri_;
      if (!s.children_.empty()) work.emplace_back(&s, &d);
    }
  }
}

Path::Path(Path&& other) noexcept
    : kind_(other.kind_), iri_(std::move(other.iri_)), children_(std::move(other.children_)) {
  // A moved-from path becomes Id with no children, a valid value that can be compared, hashed or
  // assigned again.
  other.kind_ = PathKind::Id;
  other.children_.clear();
}

Path& Path::operator=(const Path& other) {
  if (this != &other) {
    // Copying first lets a path be assigned one of its own parts: the old tree, which owns that
    // part, is destroyed only after the swap.
    Path copy(other);
    swap(copy);
  }
  return *this;
}

Path& Path::operator=(Path&& other) noexcept {
  if (this != &other) {
    Path taken(std::move(other));
    swap(taken);
  }
  return *this;
}

Path::~Path() {
  // A path without children has no subtree to unwind, so it skips the release helper.
  if (!children_.empty()) release_children();
}

void Path::swap(Path& other) noexcept {
  std::swap(kind_, other.kind_);
  std::swap(iri_, other.iri_);
  std::swap(children_, other.children_);
}

void Path::release_children() noexcept {
  base::release_trees(std::move(children_), &Path::children_);
  children_.clear();
}

Path Path::pred(rdf::Term iri) { return Path(PathKind::Pred, std::move(iri), {}); }

Path Path::make_inverse(Path inner) {
  std::vector<Path> children;
  children.push_back(std::move(inner));
  return Path(PathKind::Inverse, {}, std::move(children));
}

Path Path::make_star(Path inner) {
  std::vector<Path> children;
  children.push_back(std::move(inner));
  return Path(PathKind::Star, {}, std::move(children));
}

// An empty or one-element list is kept as given, so the result may be a Seq with fewer than two
// parts.
Path Path::make_seq(std::vector<Path> parts) { return Path(PathKind::Seq, {}, std::move(parts)); }

Path Path::make_alt(std::vector<Path> parts) { return Path(PathKind::Alt, {}, std::move(parts)); }

// Only Inverse and Star have an operand; calling this on any other kind fails the check.
const Path& Path::inner() const {
  VZ_CHECK((kind_ == PathKind::Inverse || kind_ == PathKind::Star) && children_.size() == 1,
           "Path::inner on a path without an operand");
  return children_[0];
}

bool operator==(const Path& a, const Path& b) {
  std::vector<std::pair<const Path*, const Path*>> work{{&a, &b}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (x == y) continue;
    // Comparison is structural: a Seq holding one predicate differs from that bare predicate, and
    // the order of Alt parts counts.
    if (x->kind_ != y->kind_ || x->iri_ != y->iri_ || x->children_.size() != y->children_.size()) {
      return false;
    }
    for (std::size_t i = 0; i < x->children_.size(); ++i) {
      work.emplace_back(&x->children_[i], &y->children_[i]);
    }
  }
  return true;
}

std::size_t Path::hash() const {
  // Pre-order over (kind, iri, child count) determines the tree, so equal
  // paths hash equally.
  std::size_t h = 0x70a7;
  std::vector<const Path*> work{this};
  while (!work.empty()) {
    const Path* p = work.back();
    work.pop_back();
    h = detail::hash_mix(h, static_cast<std::size_t>(p->kind_));
    // The factories give an IRI to Pred alone, so the other kinds have none worth mixing in.
    if (p->kind_ == PathKind::Pred) h = detail::hash_mix(h, p->iri_.hash());
    h = detail::hash_mix(h, p->children_.size());
    // Pushing in reverse makes the first child the next one popped, which keeps the walk in
    // pre-order.
    for (auto it = p->children_.rbegin(); it != p->children_.rend(); ++it) work.push_back(&*it);
  }
  return h;
}

}  // namespace vezuzo::algebra
