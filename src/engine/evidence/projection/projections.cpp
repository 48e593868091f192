// The projections: each walks the tree once and gathers what every node
// contributes, in walk order and, within a node, in field order. Repeats are
// dropped through hash sets (supports and paths hashed structurally), so the
// cost stays linear in the tree rather than quadratic.

#include <cstddef>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include "engine/evidence/json/evidence_json.h"
#include "engine/evidence/projection/projection.h"

namespace vezuzo::evidence {

namespace {

namespace failure = evidence::failure;
namespace satisfaction = evidence::satisfaction;

// Supports can nest as deep as the data; hash them with a stack.
std::size_t support_hash(const PathSupport& root) {
  std::size_t h = 0x84222325cbf29ce4ull;
  // Each step depends on the previous h, so the order of the mixed values matters, not just the
  // set of them. Unsigned overflow simply wraps.
  auto mix = [&h](std::size_t v) { h = (h ^ v) * 0x100000001b3ull + (h >> 29); };
  std::vector<const PathSupport*> stack{&root};
  while (!stack.empty()) {
    const PathSupport* s = stack.back();
    stack.pop_back();
    // Adding 1 keeps a kind whose value is 0 from entering the xor as a no-op.
    mix(static_cast<std::size_t>(s->kind) + 1);
    if (s->kind == PathSupport::Kind::Edge) mix(rdf::TripleHash{}(s->edge));
    // The child count records the shape. A node with two leaves mixes counts 2, 0, 0, while a
    // chain of three nodes mixes 1, 1, 0, so the two differ even where the kinds agree.
    mix(s->children.size());
    for (auto it = s->children.rbegin(); it != s->children.rend(); ++it) stack.push_back(&*it);
  }
  return h;
}

// Hash and equality both look through the pointer, so a set of pointers treats equal supports
// stored in different places as one. The supports must stay alive and unchanged while such a set
// is in use.
struct SupportPtrHash {
  std::size_t operator()(const PathSupport* s) const { return support_hash(*s); }
};
struct SupportPtrEq {
  bool operator()(const PathSupport* a, const PathSupport* b) const { return *a == *b; }
};

// Gives only the supports held directly by this node. Those of child nodes are emitted when the
// walk reaches the children, so descending here would report them twice.
template <class Emit>
void supports_of(const EvidenceNodeRef& ref, Emit&& emit) {
  if (ref.failure != nullptr) {
    std::visit(
        [&](const auto& a) {
          using T = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<T, failure::Atom>) {
            // A failed atom may have no producing support, so it is tested first; the satisfied
            // atom below emits its support unconditionally.
            if (a.produced_by) emit(*a.produced_by);
          } else if constexpr (std::is_same_v<T, failure::Relational>) {
            for (const auto& e : a.lhs) emit(e.second);
            for (const auto& e : a.rhs) emit(e.second);
          } else if constexpr (std::is_same_v<T, failure::CountLow>) {
            for (const auto& m : a.qualifying_matches) emit(m.path_support);
            for (const auto& c : a.rejected_candidates) emit(c.path_support);
          } else if constexpr (std::is_same_v<T, failure::CountHigh>) {
            for (const auto& e : a.matched) emit(e.second);
          }
        },
        ref.failure->value);
    return;
  }
  // Reached only when the failure pointer is null, which by the rule of EvidenceNodeRef means
  // satisfaction is set.
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, satisfaction::Atom>) {
          emit(a.produced_by);
        } else if constexpr (std::is_same_v<T, satisfaction::CountHeld>) {
          for (const auto& m : a.matches) emit(m.support);
        } else if constexpr (std::is_same_v<T, satisfaction::ForAllHeld>) {
          for (const auto& m : a.values) emit(m.support);
        }
      },
      ref.satisfaction->value);
}

// emit(value, counted path).
template <class Emit>
void matched_of(const EvidenceNodeRef& ref, Emit&& emit) {
  if (ref.failure != nullptr) {
    std::visit(
        [&](const auto& a) {
          using T = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<T, failure::CountLow>) {
            // Rejected candidates are left out here, since they did not count towards the total;
            // offending_of reports them instead.
            for (const auto& m : a.qualifying_matches) emit(m.value, a.path);
          } else if constexpr (std::is_same_v<T, failure::CountHigh>) {
            for (const auto& e : a.matched) emit(e.first, a.path);
          }
        },
        ref.failure->value);
    return;
  }
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, satisfaction::CountHeld>) {
          for (const auto& m : a.matches) emit(m.value, a.path);
        } else if constexpr (std::is_same_v<T, satisfaction::ForAllHeld>) {
          for (const auto& m : a.values) emit(m.value, a.path);
        }
      },
      ref.satisfaction->value);
}

// The test concerns this node alone. A Failure that sits beneath a Satisfaction in the walk still
// contributes its values, even when the verdict as a whole is a pass.
template <class Emit>
void offending_of(const EvidenceNodeRef& ref, Emit&& emit) {
  if (ref.failure == nullptr) return;
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, failure::Atom>) {
          emit(a.node);
        } else if constexpr (std::is_same_v<T, failure::Relational>) {
          // Both ends of a pair are emitted, first before second, so one offending pair can add
          // two values.
          for (const auto& pair : a.offending) {
            emit(pair.first);
            emit(pair.second);
          }
        } else if constexpr (std::is_same_v<T, failure::Closed>) {
          for (const auto& entry : a.offenders) emit(entry.second);
        } else if constexpr (std::is_same_v<T, failure::CountLow>) {
          for (const auto& c : a.rejected_candidates) emit(c.value);
        } else if constexpr (std::is_same_v<T, failure::CountHigh>) {
          // Only the excess entries are offending; the full matched list goes to matched_of.
          for (const auto& e : a.excess_values) emit(e.first);
        }
      },
      ref.failure->value);
}

// Distinct supports in walk order, as references into the tree.
std::vector<const PathSupport*> distinct_supports(const Evidence& evidence) {
  // The pointers lead into the evidence tree, not into the temporary walk, so they remain usable
  // after the loop for as long as the tree lives. This relies on supports_of passing references to
  // the stored supports rather than copies.
  std::vector<const PathSupport*> kept;
  std::unordered_set<const PathSupport*, SupportPtrHash, SupportPtrEq> seen;
  for (const EvidenceNodeRef& ref : evidence_preorder(evidence)) {
    supports_of(ref, [&](const PathSupport& s) {
      if (seen.insert(&s).second) kept.push_back(&s);
    });
  }
  return kept;
}

// The set decides whether a term is new, and the vector keeps first-seen order, which an unordered
// set would lose.
class DistinctTerms {
 public:
  void add(const rdf::Term& t) {
    if (seen_.insert(t).second) terms_.push_back(t);
  }
  // Call this once, at the end. It moves the list out but leaves seen_ filled, so a term added
  // earlier would be refused if added again.
  std::vector<rdf::Term> take() { return std::move(terms_); }

 private:
  std::unordered_set<rdf::Term> seen_;
  std::vector<rdf::Term> terms_;
};

}  // namespace

std::vector<PathSupport> evidence_path_supports(const Evidence& evidence) {
  std::vector<PathSupport> out;
  for (const PathSupport* s : distinct_supports(evidence)) out.push_back(*s);
  return out;
}

std::vector<rdf::Triple> evidence_supporting_triples(const Evidence& evidence) {
  // A repeated support adds no new triple, so flattening the distinct ones
  // gives the same list as flattening every occurrence.
  std::vector<rdf::Triple> out;
  // Distinct supports can still share edges, so triples need their own check. Supports over edges
  // t1, t2 and t1, t3 yield t1, t2, t3.
  std::unordered_set<rdf::Triple, rdf::TripleHash> seen;
  // The inner loop drains the stack before the next root is pushed, so one stack serves all roots
  // and their edges never interleave.
  std::vector<const PathSupport*> stack;
  for (const PathSupport* root : distinct_supports(evidence)) {
    stack.push_back(root);
    while (!stack.empty()) {
      const PathSupport* s = stack.back();
      stack.pop_back();
      if (s->kind == PathSupport::Kind::Edge) {
        if (seen.insert(s->edge).second) out.push_back(s->edge);
      }
      // Pushed in reverse so that the first child is popped first and triples come out in child
      // order.
      for (auto it = s->children.rbegin(); it != s->children.rend(); ++it) stack.push_back(&*it);
    }
  }
  return out;
}

std::vector<rdf::Term> evidence_matched_values(const Evidence& evidence) {
  DistinctTerms terms;
  for (const EvidenceNodeRef& ref : evidence_preorder(evidence)) {
    // The path is ignored, so a value counted along two paths is listed once here, whereas
    // evidence_values_for_path lists it under both.
    matched_of(ref, [&](const rdf::Term& t, const algebra::Path&) { terms.add(t); });
  }
  return terms.take();
}

std::vector<rdf::Term> evidence_offending_values(const Evidence& evidence) {
  DistinctTerms terms;
  for (const EvidenceNodeRef& ref : evidence_preorder(evidence)) {
    offending_of(ref, [&](const rdf::Term& t) { terms.add(t); });
  }
  return terms.take();
}

std::vector<MissingObligation> evidence_missing_obligations(const Evidence& evidence) {
  std::vector<MissingObligation> out;
  for (const EvidenceNodeRef& ref : evidence_preorder(evidence)) {
    // Only failures can hold a CountLow, but the failure may lie below a passing node and is still
    // reported.
    if (ref.failure == nullptr) continue;
    const auto* low = std::get_if<failure::CountLow>(&ref.failure->value);
    if (low == nullptr) continue;
    // A hand-built or read-back tree may break have < min; never wrap.
    std::uint64_t missing = low->min > low->have ? low->min - low->have : 0;
    // Fields are filled by position, and have and min share a numeric use, so swapping them could
    // go unnoticed. With have 1 and min 3 the entry reads observed 1, required 3, missing 2; with
    // have 3 and min 2, missing is 0.
    out.push_back(MissingObligation{low->node, low->path, low->have, low->min, missing,
                                    low->shape, low->qualifier});
  }
  return out;
}

std::vector<PathGroup> evidence_values_for_path(const Evidence& evidence) {
  std::vector<PathGroup> groups;
  // Runs parallel to groups: entry i holds the values already listed in groups[i], so both must
  // grow together.
  std::vector<std::unordered_set<rdf::Term>> group_values;
  // Maps a path to an index rather than a pointer, since growing groups may move its elements.
  std::unordered_map<algebra::Path, std::size_t, algebra::PathHash> group_of;
  for (const EvidenceNodeRef& ref : evidence_preorder(evidence)) {
    matched_of(ref, [&](const rdf::Term& t, const algebra::Path& path) {
      // The current size is the index the new group is about to get. For paths p, q, p the first
      // two receive 0 and 1; the third finds p already present, keeps 0 and ignores the size
      // passed in.
      auto [it, is_new] = group_of.try_emplace(path, groups.size());
      if (is_new) {
        groups.push_back(PathGroup{path, {}});
        group_values.emplace_back();
      }
      // Repeats are dropped per group only, so the same term may appear under several paths.
      if (group_values[it->second].insert(t).second) groups[it->second].values.push_back(t);
    });
  }
  return groups;
}

std::string evidence_to_json(const Evidence& evidence) {
  std::string out;
  evidence::json::serialize_json(evidence, out);
  return out;
}

}  // namespace vezuzo::evidence
