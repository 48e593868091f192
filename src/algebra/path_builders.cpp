// The simplifying path builders. They look one level down only: a nested
// Seq or Alt is spliced into its parent, but the spliced parts are not
// examined again.

#include "algebra/path.h"

#include <utility>

namespace vezuzo::algebra {

Path Path::seq(std::vector<Path> parts) {
  std::vector<Path> out;
  out.reserve(parts.size());
  for (Path& part : parts) {
    // Id adds no step to a sequence, so it is dropped: the parts a, Seq of b and c, Id become Seq
    // of a, b and c.
    if (part.kind_ == PathKind::Id) continue;
    if (part.kind_ == PathKind::Seq) {
      for (Path& inner : part.children_) out.push_back(std::move(inner));
      continue;
    }
    out.push_back(std::move(part));
  }
  // With nothing left the sequence is Id itself, and a single survivor is returned without a Seq
  // around it.
  if (out.empty()) return Path();
  if (out.size() == 1) return std::move(out[0]);
  return make_seq(std::move(out));
}

Path Path::alt(std::vector<Path> parts) {
  std::vector<Path> out;
  out.reserve(parts.size());
  for (Path& part : parts) {
    if (part.kind_ == PathKind::Alt) {
      for (Path& inner : part.children_) out.push_back(std::move(inner));
      continue;
    }
    out.push_back(std::move(part));
  }
  // Unlike in seq, Id parts are kept, since they let the alternative match without a step, and an
  // empty list gives an empty Alt.
  if (out.size() == 1) return std::move(out[0]);
  return make_alt(std::move(out));
}

Path Path::star(Path path) {
  if (path.kind_ == PathKind::Id || path.kind_ == PathKind::Star) return path;
  return make_star(std::move(path));
}

Path Path::inverse(Path path) {
  if (path.kind_ == PathKind::Id) return path;
  if (path.kind_ == PathKind::Inverse) {
    // The operand lives inside the parameter, so it is moved out to a local before being returned.
    Path inner = std::move(path.children_[0]);
    return inner;
  }
  return make_inverse(std::move(path));
}

Path Path::one_or_more(Path path) {
  // The path is used twice, so the copy must be taken before the original is moved away.
  Path copy = path;
  std::vector<Path> parts;
  parts.push_back(std::move(path));
  parts.push_back(star(std::move(copy)));
  return seq(std::move(parts));
}

Path Path::zero_or_one(Path path) {
  std::vector<Path> parts;
  parts.push_back(std::move(path));
  // Id stands for taking no step: for an Alt of a and b the result is one flat Alt of a, b and Id.
  parts.push_back(Path());
  return alt(std::move(parts));
}

}  // namespace vezuzo::algebra
