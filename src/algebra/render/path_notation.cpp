// The π notation of paths, by four precedence levels (alternative, sequence,
// inverse, postfix) above the atoms. Walked with an explicit stack so deep
// paths cannot exhaust the call stack.

#include <vector>

#include "algebra/render/compact_notation.h"

namespace vezuzo::algebra {

namespace {

// Ordered from loosest to tightest binding. The switch in render_path falls through in this same
// order, so a path that binds more tightly than its place requires gets no brackets.
enum class Level { Alternative, Sequence, Inverse, Postfix, Atom };

struct Item {
  const Path* path;  // null for a literal piece
  Level level;
  const char* text;
};

}  // namespace

// Each stacked path carries the loosest form its place allows. For a star over the alternative of
// a and b, the inner path is pushed at Atom, too tight for an alternative, so the result is "(a |
// b)*".
std::string render_path(const Path& root, const Prefixes& prefixes) {
  std::string out;
  std::vector<Item> work{{&root, Level::Alternative, nullptr}};
  // Pushes last to first so that the parts pop in reading order; an empty list prints nothing.
  auto push_joined = [&work](const std::vector<Path>& parts, Level level, const char* separator) {
    for (std::size_t i = parts.size(); i-- > 0;) {
      work.push_back({&parts[i], level, nullptr});
      if (i > 0) work.push_back({nullptr, level, separator});
    }
  };
  while (!work.empty()) {
    Item item = work.back();
    work.pop_back();
    if (!item.path) {
      out += item.text;
      continue;
    }
    const Path& p = *item.path;
    switch (item.level) {
      case Level::Alternative:
        if (p.is(PathKind::Alt)) {
          push_joined(p.parts(), Level::Sequence, " | ");
          break;
        }
        [[fallthrough]];
      case Level::Sequence:
        if (p.is(PathKind::Seq)) {
          push_joined(p.parts(), Level::Inverse, "/");
          break;
        }
        [[fallthrough]];
      case Level::Inverse:
        // The inner path is taken at Postfix, so a star stays bare, as in "^a*", while a second
        // inverse is bracketed: "^(^a)".
        if (p.is(PathKind::Inverse)) {
          out += '^';
          work.push_back({&p.inner(), Level::Postfix, nullptr});
          break;
        }
        [[fallthrough]];
      case Level::Postfix:
        if (p.is(PathKind::Star)) {
          work.push_back({nullptr, Level::Atom, "*"});
          work.push_back({&p.inner(), Level::Atom, nullptr});
          break;
        }
        [[fallthrough]];
      case Level::Atom:
        if (p.is(PathKind::Id)) {
          out += "id";
        } else if (p.is(PathKind::Pred)) {
          out += compact_iri(prefixes, p.iri().value());
        } else {
          // The same path goes back at Alternative, the loosest level. This cannot loop, since the
          // four kinds that get here are each taken apart by one of the cases above.
          out += '(';
          work.push_back({nullptr, Level::Atom, ")"});
          work.push_back({&p, Level::Alternative, nullptr});
        }
        break;
    }
  }
  return out;
}

std::string render_path_plain(const Path& path) { return render_path(path, Prefixes{}); }

std::string render_path_thunk(const Path& path, const Prefixes& prefixes) {
  return render_path(path, prefixes);
}

}  // namespace vezuzo::algebra
