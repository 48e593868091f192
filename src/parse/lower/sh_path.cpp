/*
 * Turns an RDF node into a path by recursive descent. An IRI is a leaf; a blank node is matched
 * against the list and operator forms, and its operands go back through the same entry point one
 * level deeper. The first failure ends the descent and becomes the result. A depth count and the
 * set of blank nodes on the current branch bound the recursion.
 */
#include "parse/lower/sh_path.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "parse/lower/reading.h"
#include "parse/lower/shacl_vocabulary.h"

namespace vezuzo::parse::lower {

namespace {

using algebra::Path;

class PathLowering {
 public:
  PathLowering(const ParsedRdf& doc, std::size_t max_depth) : doc_(doc), max_depth_(max_depth) {}

  base::Result<Path> lower(const rdf::Term& term, std::size_t depth) {
    if (term.is_iri()) return Path::pred(term);
    if (!term.is_blank()) return base::fail("sh:path value is a literal");
    // Only blank nodes count against the limit, since IRIs have returned above: with a limit of 2,
    // blank nodes at depths 0 and 1 are lowered and one at depth 2 fails.
    if (depth >= max_depth_) {
      return base::fail("sh:path nested deeper than " + std::to_string(max_depth_) +
                        " levels (max_path_depth)");
    }
    if (!active_.insert(term).second) return base::fail("cyclic sh:path expression");
    base::Result<Path> result = lower_blank(term, depth + 1);
    // Runs after failure as well as success, because the result is held first. Without it, a blank
    // node used by two sibling members would be reported as a cycle.
    active_.erase(term);
    return result;
  }

 private:
  base::Result<Path> lower_blank(const rdf::Term& b, std::size_t depth) {
    const Vocabulary& v = vocabulary();
    NodeView view(doc_, b);
    // The forms are tried in a fixed order and the first match wins, so a node with both rdf:first
    // and sh:inversePath is read as a sequence.
    if (view.has(v.rdf_first)) {
      VZ_ASSIGN_OR_RETURN(std::vector<Path> parts, lower_members(b, depth));
      return Path::seq(std::move(parts));
    }
    if (auto inner = view.first(v.inverse_path)) {
      VZ_ASSIGN_OR_RETURN(Path p, lower(*inner, depth));
      return Path::inverse(std::move(p));
    }
    if (auto list = view.first(v.alternative_path)) {
      VZ_ASSIGN_OR_RETURN(std::vector<Path> parts, lower_members(*list, depth));
      return Path::alt(std::move(parts));
    }
    if (auto inner = view.first(v.zero_or_more_path)) {
      VZ_ASSIGN_OR_RETURN(Path p, lower(*inner, depth));
      return Path::star(std::move(p));
    }
    if (auto inner = view.first(v.one_or_more_path)) {
      VZ_ASSIGN_OR_RETURN(Path p, lower(*inner, depth));
      return Path::one_or_more(std::move(p));
    }
    if (auto inner = view.first(v.zero_or_one_path)) {
      VZ_ASSIGN_OR_RETURN(Path p, lower(*inner, depth));
      return Path::zero_or_one(std::move(p));
    }
    return base::fail("unrecognized blank-node path expression");
  }

  base::Result<std::vector<Path>> lower_members(const rdf::Term& head, std::size_t depth) {
    std::vector<Path> parts;
    // All members share one depth, so a long list costs no extra levels. A literal or rdf:nil as
    // head yields no members and no failure here.
    for (const rdf::Term& member : read_rdf_list(doc_, head)) {
      VZ_ASSIGN_OR_RETURN(Path p, lower(member, depth));
      parts.push_back(std::move(p));
    }
    return parts;
  }

  const ParsedRdf& doc_;
  std::size_t max_depth_;
  // Blank nodes being lowered on the current branch: meeting one again is a cycle.
  std::unordered_set<rdf::Term, rdf::TermHash> active_;
};

}  // namespace

base::Result<algebra::Path> lower_sh_path(const ParsedRdf& doc, const rdf::Term& term,
                                          std::size_t max_depth) {
  PathLowering lowering(doc, max_depth);
  return lowering.lower(term, 0);
}

}  // namespace vezuzo::parse::lower
