/*
 * Turns a property path into a tree of walks over term ids and computes the set of terms such a
 * walk reaches. Compiling fixes the direction once: a backward walk flips each predicate and
 * reverses sequences, so evaluation never has to consider inverses. One step of a path adds its
 * targets to a set, and the closures repeat such steps from a stack until nothing new appears.
 * Each compiled path also carries a text key built from its parts, under which path_closure finds
 * earlier results in the dataset's cache.
 */
#include "engine/shacl_sparql/native/path_closure.h"

#include <algorithm>
#include <utility>

namespace vezuzo::shacl_sparql {

namespace {

using dataset::TermId;
using dataset::TermIdSet;

// The tag, brackets and commas keep nesting visible in the key: S(F3,A(F4,F5)) and A(S(F3,F4),F5)
// use the same predicates but stay different.
std::string list_key(char tag, const std::vector<CompiledPath>& members) {
  std::string key(1, tag);
  key += '(';
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i) key += ',';
    key += members[i].key;
  }
  key += ')';
  return key;
}

CompiledPath make_list(CompiledPathKind kind, std::vector<CompiledPath> members) {
  CompiledPath out;
  out.kind = kind;
  const char tag = kind == CompiledPathKind::Sequence      ? 'S'
                   : kind == CompiledPathKind::Alternative ? 'A'
                                                           : 'Z';
  out.key = list_key(tag, members);
  out.members = std::move(members);
  return out;
}

base::Result<CompiledPath> compile(const algebra::Path& path, bool forward,
                                   dataset::FrozenDataset& dataset) {
  switch (path.kind()) {
    case algebra::PathKind::Id: {
      CompiledPath out;
      out.key = "I";
      return out;
    }
    case algebra::PathKind::Pred: {
      CompiledPath out;
      out.kind = forward ? CompiledPathKind::ForwardPredicate : CompiledPathKind::BackwardPredicate;
      VZ_ASSIGN_OR_RETURN(out.predicate, dataset.dictionary().intern_term(path.iri()));
      // The direction letter is part of the key because walking predicate 3 forward (F3) and
      // backward (B3) reaches different terms from the same start.
      out.key = (forward ? "F" : "B") + std::to_string(out.predicate);
      return out;
    }
    // An inverse leaves no node of its own. It flips the direction for everything below it, so a
    // double inverse cancels out.
    case algebra::PathKind::Inverse: return compile(path.inner(), !forward, dataset);
    case algebra::PathKind::Seq:
    case algebra::PathKind::Alt: {
      std::vector<CompiledPath> members;
      members.reserve(path.parts().size());
      for (const algebra::Path& part : path.parts()) {
        VZ_ASSIGN_OR_RETURN(CompiledPath member, compile(part, forward, dataset));
        members.push_back(std::move(member));
      }
      const bool seq = path.kind() == algebra::PathKind::Seq;
      // Walking backward reads the sequence from its far end.
      if (seq && !forward) std::reverse(members.begin(), members.end());
      // With ids 3 and 4 for p and q, the sequence p/q becomes S(F3,F4) forward and S(B4,B3)
      // backward. An alternative keeps its member order both ways.
      return make_list(seq ? CompiledPathKind::Sequence : CompiledPathKind::Alternative,
                       std::move(members));
    }
    case algebra::PathKind::Star: {
      VZ_ASSIGN_OR_RETURN(CompiledPath inner, compile(path.inner(), forward, dataset));
      std::vector<CompiledPath> members;
      members.push_back(std::move(inner));
      return make_list(CompiledPathKind::ZeroOrMore, std::move(members));
    }
  }
  return CompiledPath{};
}

// Adds to out without clearing it, which lets the members of an alternative share one result set.
void step_into(const CompiledPath& path, TermId x, const dataset::FrozenDataset& dataset,
               std::optional<TermId> graph, TermIdSet& out) {
  switch (path.kind) {
    case CompiledPathKind::Identity: out.insert(x); return;
    case CompiledPathKind::ForwardPredicate:
    case CompiledPathKind::BackwardPredicate: {
      const bool forward = path.kind == CompiledPathKind::ForwardPredicate;
      // The known end goes into the subject for a forward step and into the object for a backward
      // one; the other end is left open and collected.
      dataset::IdPattern pattern;
      pattern.predicate = path.predicate;
      (forward ? pattern.subject : pattern.object) = x;
      dataset::TripleCursor cursor = dataset.scan_pattern(pattern, graph);
      dataset::IdTriple t;
      while (cursor.next(t)) out.insert(forward ? t.object : t.subject);
      return;
    }
    case CompiledPathKind::Sequence: {
      // Holds the terms reached after the members so far. Being a set, it walks a term reached
      // over two routes only once in the next member.
      TermIdSet current{x};
      for (const CompiledPath& member : path.members) {
        TermIdSet next;
        for (TermId y : current) step_into(member, y, dataset, graph, next);
        current = std::move(next);
        if (current.empty()) break;
      }
      out.insert(current.begin(), current.end());
      return;
    }
    case CompiledPathKind::Alternative:
      for (const CompiledPath& member : path.members) step_into(member, x, dataset, graph, out);
      return;
    case CompiledPathKind::ZeroOrMore: {
      // The closure needs a visited set of its own. If it used out, terms put there by another
      // alternative would count as already expanded and the walk would stop short.
      TermIdSet reached = zero_or_more_closure(x, path.members.front(), dataset, graph);
      out.insert(reached.begin(), reached.end());
      return;
    }
  }
}

// Depth-first from the seeds already in `visited` and on `stack`.
void expand(const CompiledPath& path, const dataset::FrozenDataset& dataset,
            std::optional<TermId> graph, TermIdSet& visited, std::vector<TermId>& stack) {
  // A term is pushed only when it is new to visited, so each is expanded at most once and a cycle
  // such as a to b to a ends.
  while (!stack.empty()) {
    const TermId y = stack.back();
    stack.pop_back();
    for (TermId z : eval_path_step(path, y, dataset, graph))
      if (visited.insert(z).second) stack.push_back(z);
  }
}

}  // namespace

base::Result<CompiledPath> compile_path_forward(const algebra::Path& path,
                                                dataset::FrozenDataset& dataset) {
  return compile(path, true, dataset);
}

base::Result<CompiledPath> compile_path_backward(const algebra::Path& path,
                                                 dataset::FrozenDataset& dataset) {
  return compile(path, false, dataset);
}

TermIdSet eval_path_step(const CompiledPath& path, TermId start,
                         const dataset::FrozenDataset& dataset, std::optional<TermId> graph) {
  TermIdSet out;
  step_into(path, start, dataset, graph, out);
  return out;
}

TermIdSet zero_or_more_closure(TermId start, const CompiledPath& path,
                               const dataset::FrozenDataset& dataset,
                               std::optional<TermId> graph) {
  // Zero steps already reach the start, so it belongs to the result even if it has no matching
  // triple.
  TermIdSet visited{start};
  std::vector<TermId> stack{start};
  expand(path, dataset, graph, visited, stack);
  return visited;
}

dataset::ClosureSet path_closure(TermId start, const CompiledPath& path, std::uint8_t kind,
                                 dataset::FrozenDataset& dataset, std::optional<TermId> graph) {
  // Start, path, kind and graph all change the answer, so all four are in the key.
  dataset::ClosureKey key{start, path.key, kind, graph};
  // A miss is a null pointer. An empty closure is stored as a non-null pointer to an empty set, so
  // it still counts as a hit.
  if (dataset::ClosureSet hit = dataset.cached_closure(key)) return hit;
  TermIdSet result;
  if (kind == 1) {
    // The start is not added up front: one-or-more contains it only if some walk returns to it.
    // From a, the edge a to b gives {b}, while a to b to a gives {a, b}.
    result = eval_path_step(path, start, dataset, graph);
    // The first step's terms are already in result, which doubles as the visited set, so they must
    // be put on the stack here to be expanded.
    std::vector<TermId> stack(result.begin(), result.end());
    expand(path, dataset, graph, result, stack);
  } else if (kind == 2) {
    result = eval_path_step(path, start, dataset, graph);
    result.insert(start);
  } else {
    result = zero_or_more_closure(start, path, dataset, graph);
  }
  auto shared = std::make_shared<const TermIdSet>(std::move(result));
  dataset.store_closure(key, shared);
  return shared;
}

}  // namespace vezuzo::shacl_sparql
