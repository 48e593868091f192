// The fixed one-line debug form of paths.

#include <cstdio>
#include <string>
#include <vector>

#include "algebra/path.h"
#include "base/unprintable_ranges.h"
#include "base/utf8.h"

namespace vezuzo::algebra {

namespace {

// Writes the IRI in double quotes, escaping quotes, backslashes, tabs, line ends and unprintable
// characters. Everything else is copied byte for byte.
void append_debug_iri(std::string& out, std::string_view iri) {
  out += '"';
  for (std::size_t at = 0; at < iri.size();) {
    base::DecodedChar c = base::decode_utf8(iri.substr(at));
    // A zero length means nothing was decoded, so this branch must step one byte itself or the
    // loop would never advance.
    if (c.length == 0) {
      // Not UTF-8: the byte goes out as it is.
      out += iri[at++];
      continue;
    }
    std::uint32_t code = c.code_point;
    switch (code) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: {
        if (!base::unprintable(code)) {
          out.append(iri, at, c.length);
          break;
        }
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(code));
        out += buf;
      }
    }
    at += c.length;
  }
  out += '"';
}

}  // namespace

// Walks the tree with its own stack, so deep nesting does not use up the call stack. An Item is a
// path still to print or, when path is null, a fixed piece of text.
std::string Path::debug_text() const {
  struct Item {
    const Path* path;
    const char* text;
  };
  std::string out;
  std::vector<Item> work{{this, nullptr}};
  while (!work.empty()) {
    // Copied before the pop, because the pushes below may reuse or move the vector's storage.
    Item item = work.back();
    work.pop_back();
    if (!item.path) {
      out += item.text;
      continue;
    }
    const Path& p = *item.path;
    switch (p.kind()) {
      case PathKind::Id: out += "Id"; break;
      case PathKind::Pred:
        out += "Pred(NamedNode { iri: ";
        append_debug_iri(out, p.iri().value());
        out += " })";
        break;
      case PathKind::Inverse:
      case PathKind::Star:
        out += p.kind() == PathKind::Inverse ? "Inverse(" : "Star(";
        work.push_back({nullptr, ")"});
        work.push_back({&p.inner(), nullptr});
        break;
      case PathKind::Seq:
      case PathKind::Alt:
        out += p.kind() == PathKind::Seq ? "Seq([" : "Alt([";
        work.push_back({nullptr, "])"});
        // The stack hands items back in reverse, so parts go on last to first: for a and b the
        // pushes are "])", b, ", ", a.
        for (std::size_t i = p.parts().size(); i-- > 0;) {
          work.push_back({&p.parts()[i], nullptr});
          if (i > 0) work.push_back({nullptr, ", "});
        }
        break;
    }
  }
  return out;
}

}  // namespace vezuzo::algebra
