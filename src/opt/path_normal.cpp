/*
 * Rewrites a path bottom-up in one of two modes, one giving the normal form of a subtree and the
 * other its inverse. transform keeps a stack of frames, picks each child's mode from its parent's,
 * and combines finished children with combine_normalize or combine_invert. An Inverse node is not
 * rebuilt as such: it switches the mode of its child and passes the child's result up, so new
 * inversions appear just around predicates.
 */
#include "opt/path_normal.h"

#include <cstddef>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vezuzo::opt {

using algebra::Path;
using algebra::PathHash;
using algebra::PathKind;

namespace {

enum class Mode { Normalize, Invert };

struct Frame {
  Frame(const Path* p, Mode m) : path(p), mode(m) {}
  const Path* path;
  Mode mode;
  std::size_t next = 0;
  std::vector<Path> done;  // results of the children visited so far
};

// The operands a node's result is built from, and in which mode each is
// visited; empty for the leaves.
std::size_t child_count(const Path& p) {
  switch (p.kind()) {
    case PathKind::Id:
    case PathKind::Pred: return 0;
    case PathKind::Inverse:
    case PathKind::Star: return 1;
    case PathKind::Seq:
    case PathKind::Alt: return p.parts().size();
  }
  return 0;
}

const Path& child_at(const Path& p, std::size_t i) {
  if (p.is(PathKind::Inverse) || p.is(PathKind::Star)) return p.inner();
  return p.parts()[i];
}

// Inverse flips the mode and every other node hands it on, so two nested inversions cancel. For
// the inverse of a/b, the Seq is visited in Invert mode and yields ^b/^a.
Mode child_mode(const Path& p, Mode mode) {
  if (mode == Mode::Normalize) return p.is(PathKind::Inverse) ? Mode::Invert : Mode::Normalize;
  return p.is(PathKind::Inverse) ? Mode::Normalize : Mode::Invert;
}

Path combine_normalize(const Path& p, std::vector<Path> done) {
  switch (p.kind()) {
    case PathKind::Id:
    case PathKind::Pred: return p;
    case PathKind::Inverse: return std::move(done[0]);
    case PathKind::Seq: {
      std::vector<Path> kept;
      kept.reserve(done.size());
      for (Path& part : done) {
        if (part.is(PathKind::Star) && !kept.empty() && kept.back() == part) continue;
        kept.push_back(std::move(part));
      }
      return Path::seq(std::move(kept));
    }
    case PathKind::Alt: {
      std::unordered_set<Path, PathHash> seen;
      std::vector<Path> kept;
      kept.reserve(done.size());
      for (Path& part : done) {
        // The set stores a copy, so part can still be moved into kept; the first occurrence fixes
        // the position.
        if (!seen.insert(part).second) continue;
        kept.push_back(std::move(part));
      }
      return Path::alt(std::move(kept));
    }
    case PathKind::Star: {
      Path inner = std::move(done[0]);
      // A star already matches the empty path, so an Id alternative adds nothing: (Id|a)* and a*
      // match the same.
      if (inner.is(PathKind::Alt)) {
        std::vector<Path> kept;
        for (const Path& part : inner.parts()) {
          if (!part.is(PathKind::Id)) kept.push_back(part);
        }
        inner = Path::alt(std::move(kept));
      }
      return Path::star(std::move(inner));
    }
  }
  return p;
}

Path combine_invert(const Path& p, std::vector<Path> done) {
  switch (p.kind()) {
    case PathKind::Id: return Path::id();
    case PathKind::Pred: return Path::make_inverse(p);
    case PathKind::Inverse: return std::move(done[0]);
    case PathKind::Seq: {
      std::vector<Path> reversed;
      reversed.reserve(done.size());
      // Walking a sequence backwards meets its last step first, hence the reversal of the already
      // inverted parts.
      for (std::size_t i = done.size(); i-- > 0;) reversed.push_back(std::move(done[i]));
      return Path::seq(std::move(reversed));
    }
    case PathKind::Alt: return Path::alt(std::move(done));
    case PathKind::Star: return Path::star(std::move(done[0]));
  }
  return p;
}

Path transform(const Path& root, Mode root_mode) {
  std::vector<Frame> stack;
  stack.emplace_back(&root, root_mode);
  Path result;
  while (true) {
    Frame& f = stack.back();
    if (f.next < child_count(*f.path)) {
      const Path& child = child_at(*f.path, f.next++);
      // Read before emplace_back, which can move the frames and leave f dangling.
      Mode mode = child_mode(*f.path, f.mode);
      stack.emplace_back(&child, mode);
      continue;
    }
    Path out = f.mode == Mode::Normalize ? combine_normalize(*f.path, std::move(f.done))
                                         : combine_invert(*f.path, std::move(f.done));
    stack.pop_back();
    if (stack.empty()) {
      result = std::move(out);
      break;
    }
    stack.back().done.push_back(std::move(out));
  }
  return result;
}

}  // namespace

Path normalize_path(const Path& path) { return transform(path, Mode::Normalize); }

Path invert_path(const Path& path) { return transform(path, Mode::Invert); }

}  // namespace vezuzo::opt
