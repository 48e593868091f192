// Property paths with SPARQL 1.1 semantics: sequences and alternatives keep
// duplicates, the closures (*, +, ?) give each reachable node once per start.
// Closures walk breadth-first with a visited set, so cycles end and the data
// never drives recursion; only the path's own nesting recurses, bounded.
// With both ends fixed, a closure searches from both ends and stops where
// they meet.
// With both ends free, rows are made one start node at a time.

#include <cstdint>
#include <string>
#include <unordered_set>

#include "sparql/eval/operators/cursor.h"
#include "base/interrupt.h"
#include "sparql/eval/executor.h"

namespace vezuzo::sparql::eval {

namespace {

using Pairs = std::vector<std::pair<TermId, TermId>>;

class PathWalker {
 public:
  PathWalker(Executor& e, const ActiveGraph& g) : e_(e), graph_(g) {}

  base::Result<Pairs> pairs(const PropertyPath& path, std::optional<TermId> s,
                            std::optional<TermId> o, int depth) {
    if (depth > kMaxDepth) return base::fail("property path nested too deeply");
    Pairs out;
    switch (path.kind) {
      case PathKind::Iri: {
        TermId p = e_.intern(path.iri);
        e_.scan(s, p, o, graph_, [&](const EvalDataset::Quad& q) {
          out.emplace_back(q.subject, q.object);
          return true;
        });
        return out;
      }
      case PathKind::Inverse: {
        VZ_ASSIGN_OR_RETURN(Pairs inner, pairs(path.operand(), o, s, depth + 1));
        for (auto& [a, b] : inner) out.emplace_back(b, a);
        return out;
      }
      case PathKind::Sequence: {
        if (!s && o) {
          // Walk from the bound end.
          VZ_ASSIGN_OR_RETURN(Pairs right, pairs(path.operand(1), std::nullopt, o, depth + 1));
          for (auto& [mid, end] : right) {
            VZ_ASSIGN_OR_RETURN(Pairs left, pairs(path.operand(0), std::nullopt, mid, depth + 1));
            for (auto& [start, m] : left) out.emplace_back(start, end);
            if (e_.over_row_limit(out.size())) return e_.too_many_rows();
          }
          return out;
        }
        VZ_ASSIGN_OR_RETURN(Pairs left, pairs(path.operand(0), s, std::nullopt, depth + 1));
        for (auto& [start, mid] : left) {
          VZ_ASSIGN_OR_RETURN(Pairs right, pairs(path.operand(1), mid, o, depth + 1));
          for (auto& [m, end] : right) out.emplace_back(start, end);
          if (e_.over_row_limit(out.size())) return e_.too_many_rows();
        }
        return out;
      }
      case PathKind::Alternative: {
        VZ_ASSIGN_OR_RETURN(out, pairs(path.operand(0), s, o, depth + 1));
        VZ_ASSIGN_OR_RETURN(Pairs right, pairs(path.operand(1), s, o, depth + 1));
        out.insert(out.end(), right.begin(), right.end());
        return out;
      }
      case PathKind::NegatedSet: return negated(path, s, o);
      case PathKind::ZeroOrOne:
      case PathKind::ZeroOrMore:
      case PathKind::OneOrMore: return closure(path, s, o, depth);
    }
    return out;
  }

 private:
  base::Result<Pairs> negated(const PropertyPath& path, std::optional<TermId> s,
                              std::optional<TermId> o) {
    std::unordered_set<TermId> forward, backward;
    bool any_forward = false, any_backward = false;
    for (const auto& step : path.negated) {
      TermId id = e_.intern(step.iri);
      (step.inverse ? backward : forward).insert(id);
      (step.inverse ? any_backward : any_forward) = true;
    }
    if (!any_forward && !any_backward) any_forward = true;
    Pairs out;
    if (any_forward) {
      e_.scan(s, std::nullopt, o, graph_, [&](const EvalDataset::Quad& q) {
        if (!forward.count(q.predicate)) out.emplace_back(q.subject, q.object);
        return true;
      });
    }
    if (any_backward) {
      e_.scan(o, std::nullopt, s, graph_, [&](const EvalDataset::Quad& q) {
        if (!backward.count(q.predicate)) out.emplace_back(q.object, q.subject);
        return true;
      });
    }
    return out;
  }

 public:
  // Every node of the active graph (subjects and objects), each once.
  std::vector<TermId> all_nodes() {
    std::unordered_set<TermId> seen;
    std::vector<TermId> out;
    e_.scan(std::nullopt, std::nullopt, std::nullopt, graph_, [&](const EvalDataset::Quad& q) {
      if (seen.insert(q.subject).second) out.push_back(q.subject);
      if (seen.insert(q.object).second) out.push_back(q.object);
      return true;
    });
    return out;
  }

 private:
  // Nodes reachable from start in one or more steps of inner (or zero or
  // one for ZeroOrOne), following the path backwards when !forward.
  base::Result<std::vector<TermId>> reach(const PropertyPath& path, TermId start, bool forward,
                                          int depth) {
    const PropertyPath& inner = path.operand();
    const bool zero = path.kind != PathKind::OneOrMore;
    std::unordered_set<TermId> visited;
    std::vector<TermId> out;
    if (zero) {
      visited.insert(start);
      out.push_back(start);
    }
    std::vector<TermId> frontier{start};
    const bool once = path.kind == PathKind::ZeroOrOne;
    while (!frontier.empty()) {
      std::vector<TermId> next;
      for (TermId node : frontier) {
        VZ_TRY(base::check_interrupt());
        VZ_ASSIGN_OR_RETURN(Pairs step, forward ? pairs(inner, node, std::nullopt, depth + 1)
                                                : pairs(inner, std::nullopt, node, depth + 1));
        for (auto& [a, b] : step) {
          TermId reached = forward ? b : a;
          if (visited.insert(reached).second) {
            out.push_back(reached);
            next.push_back(reached);
          }
        }
      }
      if (once) break;
      frontier = std::move(next);
    }
    return out;
  }

  // Whether o is reached from s through a * or + path: breadth-first from
  // both ends, growing the smaller frontier, so that ends a few steps apart
  // meet without either closure being walked whole.
  base::Result<bool> connects(const PropertyPath& path, TermId s, TermId o, int depth) {
    const PropertyPath& inner = path.operand();
    const bool zero = path.kind == PathKind::ZeroOrMore;
    if (zero && s == o) return true;
    // ahead: reached from s (one or more steps, or s itself for *);
    // behind: nodes from which o is reached in zero or more steps.
    std::unordered_set<TermId> ahead, behind{o};
    if (zero) ahead.insert(s);
    std::vector<TermId> forward{s}, backward{o}, next;
    bool met = false;
    auto reached = [&](TermId n, bool grow_forward) {
      if (grow_forward) {
        if (behind.count(n)) return met = true;
        if (ahead.insert(n).second && n != s) next.push_back(n);
      } else {
        if (ahead.count(n)) return met = true;
        if (behind.insert(n).second) next.push_back(n);
      }
      return false;
    };
    // A plain step (p or ^p) is scanned directly, without pairs.
    std::optional<TermId> predicate;
    bool inverse = false;
    if (inner.kind == PathKind::Iri) {
      predicate = e_.intern(inner.iri);
    } else if (inner.kind == PathKind::Inverse && inner.operand().kind == PathKind::Iri) {
      predicate = e_.intern(inner.operand().iri);
      inverse = true;
    }
    while (!forward.empty() && !backward.empty()) {
      const bool grow_forward = forward.size() <= backward.size();
      next.clear();
      for (TermId node : grow_forward ? forward : backward) {
        if (predicate) {
          const bool from_subject = grow_forward != inverse;
          e_.scan(from_subject ? std::optional(node) : std::nullopt, predicate,
                  from_subject ? std::nullopt : std::optional(node), graph_,
                  [&](const EvalDataset::Quad& q) {
                    return !reached(from_subject ? q.object : q.subject, grow_forward);
                  });
        } else {
          VZ_ASSIGN_OR_RETURN(Pairs step, grow_forward
                                              ? pairs(inner, node, std::nullopt, depth + 1)
                                              : pairs(inner, std::nullopt, node, depth + 1));
          for (auto& [a, b] : step)
            if (reached(grow_forward ? b : a, grow_forward)) break;
        }
        if (met) return true;
      }
      std::swap(grow_forward ? forward : backward, next);
    }
    return false;
  }

  base::Result<Pairs> closure(const PropertyPath& path, std::optional<TermId> s,
                              std::optional<TermId> o, int depth) {
    Pairs out;
    if (s && o && path.kind != PathKind::ZeroOrOne) {
      VZ_ASSIGN_OR_RETURN(bool reached, connects(path, *s, *o, depth));
      if (reached) out.emplace_back(*s, *o);
      return out;
    }
    if (s) {
      VZ_ASSIGN_OR_RETURN(auto ends, reach(path, *s, true, depth));
      for (TermId end : ends)
        if (!o || *o == end) out.emplace_back(*s, end);
      return out;
    }
    if (o) {
      VZ_ASSIGN_OR_RETURN(auto starts, reach(path, *o, false, depth));
      for (TermId start : starts) out.emplace_back(start, *o);
      return out;
    }
    std::vector<TermId> starts;
    if (path.kind == PathKind::OneOrMore) {
      VZ_ASSIGN_OR_RETURN(Pairs first, pairs(path.operand(), std::nullopt, std::nullopt, depth + 1));
      std::unordered_set<TermId> seen;
      for (auto& [a, b] : first)
        if (seen.insert(a).second) starts.push_back(a);
    } else {
      starts = all_nodes();
    }
    for (TermId start : starts) {
      VZ_ASSIGN_OR_RETURN(auto ends, reach(path, start, true, depth));
      for (TermId end : ends) out.emplace_back(start, end);
      if (e_.over_row_limit(out.size())) return e_.too_many_rows();
    }
    return out;
  }

  Executor& e_;
  ActiveGraph graph_;
};

}  // namespace

namespace {

// A path's rows under a seed. With both ends free, the pairs are made one
// start node at a time, so only one start's pairs are held; otherwise all
// pairs of the bound end, on the first pull.
class PathCursor final : public RowCursor {
 public:
  PathCursor(Executor& e, const PathPattern& path, const Row& seed, const ActiveGraph& graph)
      : e_(e), path_(path), seed_(seed), walker_(e, graph), depth_(e.depth()),
        walker_graph_(graph) {
    s_slot_ = e.slot_of(path.subject);
    o_slot_ = e.slot_of(path.object);
    s_ = e.resolve(path.subject, seed);
    o_ = e.resolve(path.object, seed);
    const auto& joined = e.join_bound();
    s_joined_ = s_slot_ >= 0 && s_ != kUnbound && joined[s_slot_];
    o_joined_ = o_slot_ >= 0 && o_ != kUnbound && joined[o_slot_];
  }

  base::Result<std::optional<Row>> next() override {
    while (true) {
      while (position_ < pairs_.size()) {
        auto [a, b] = pairs_[position_++];
        Row r = seed_;
        if (s_slot_ >= 0) r[s_slot_] = a;
        if (o_slot_ >= 0) {
          if (r[o_slot_] != kUnbound && r[o_slot_] != b) continue;  // ?x p* ?x
          r[o_slot_] = b;
        }
        return std::optional<Row>(std::move(r));
      }
      pairs_.clear();
      position_ = 0;
      VZ_ASSIGN_OR_RETURN(bool more, refill());
      if (!more) return std::optional<Row>();
    }
  }

 private:
  base::Result<bool> refill() {
    auto from = [](TermId id) { return id == kUnbound ? std::nullopt : std::optional(id); };
    return e_.at_depth(depth_, [&]() -> base::Result<bool> {
      if (s_ != kUnbound || o_ != kUnbound) {
        if (done_) return false;
        done_ = true;
        if (!zero_length_allowed(s_, s_joined_, o_, o_joined_) ||
            !zero_length_allowed(o_, o_joined_, s_, s_joined_))
          return true;
        VZ_ASSIGN_OR_RETURN(pairs_, walker_.pairs(path_.path, from(s_), from(o_), 0));
        return true;
      }
      if (!starts_) starts_ = walker_.all_nodes();
      if (next_start_ == starts_->size()) return false;
      VZ_ASSIGN_OR_RETURN(pairs_, walker_.pairs(path_.path, (*starts_)[next_start_++],
                                                std::nullopt, 0));
      return true;
    });
  }

  // Joining a node that is not in the graph with the path evaluated whole
  // finds nothing: the only matches from such a node are zero-length ones,
  // which the whole evaluation makes for graph nodes and for a constant end.
  bool zero_length_allowed(TermId end, bool joined, TermId other, bool other_joined) {
    if (!joined) return true;
    if (other != kUnbound && !other_joined && other == end) return true;
    bool found = false;
    e_.scan(end, std::nullopt, std::nullopt, walker_graph_, [&](const EvalDataset::Quad&) {
      return !(found = true);
    });
    if (!found) {
      e_.scan(std::nullopt, std::nullopt, end, walker_graph_, [&](const EvalDataset::Quad&) {
        return !(found = true);
      });
    }
    return found;
  }

  Executor& e_;
  const PathPattern& path_;
  Row seed_;
  PathWalker walker_;
  int depth_;
  int s_slot_ = -1, o_slot_ = -1;
  TermId s_ = kUnbound, o_ = kUnbound;
  bool s_joined_ = false, o_joined_ = false;
  ActiveGraph walker_graph_;
  bool done_ = false;
  std::optional<std::vector<TermId>> starts_;
  std::size_t next_start_ = 0;
  Pairs pairs_;
  std::size_t position_ = 0;
};

}  // namespace

namespace {

using Step = std::pair<const rdf::Term*, bool>;  // predicate, inverse

bool plain_steps(const PropertyPath& path, bool inverse, std::vector<Step>& out, int depth) {
  if (depth > kMaxDepth) return false;
  switch (path.kind) {
    case PathKind::Iri: out.emplace_back(&path.iri, inverse); return true;
    case PathKind::Inverse: return plain_steps(path.operand(), !inverse, out, depth + 1);
    case PathKind::Sequence: {
      const int first = inverse ? 1 : 0;
      return plain_steps(path.operand(first), inverse, out, depth + 1) &&
             plain_steps(path.operand(1 - first), inverse, out, depth + 1);
    }
    default: return false;
  }
}

}  // namespace

std::optional<Bgp> path_as_triples(const PathPattern& path) {
  std::vector<Step> steps;
  if (!plain_steps(path.path, false, steps, 0)) return std::nullopt;
  // Named after the pattern node, so each path's inner nodes are its own.
  const std::string prefix =
      ".path" + std::to_string(reinterpret_cast<std::uintptr_t>(&path)) + "_";
  Bgp bgp;
  TermPattern from = path.subject;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    TermPattern to = i + 1 == steps.size() ? path.object
                                           : TermPattern(Variable(prefix + std::to_string(i)));
    const auto& [predicate, inverse] = steps[i];
    bgp.triples.push_back(inverse ? TriplePattern{to, *predicate, from}
                                  : TriplePattern{from, *predicate, to});
    from = std::move(to);
  }
  return bgp;
}

base::Result<CursorPtr> open_path(Executor& e, const PathPattern& path, const Row& seed,
                                  const ActiveGraph& graph) {
  if (const Bgp* triples = e.path_triples(path)) return open_bgp(e, *triples, seed, graph);
  return CursorPtr(std::make_unique<PathCursor>(e, path, seed, graph));
}

}  // namespace vezuzo::sparql::eval
