// Joins: hash joins on the slots bound on both sides, or, for a plain right
// side and few left rows, the right side evaluated under each left row.
// OPTIONAL, MINUS and LATERAL build on the same pieces.

#include <algorithm>

#include "sparql/eval/executor.h"

namespace vezuzo::sparql::eval {

namespace {

// Up to this many left rows, a join evaluates a plain right side once per
// left row with that row's bindings (index lookups) instead of evaluating it
// whole and hashing.
constexpr std::size_t kSeededJoinRows = 1024;

// Whether a path can match zero steps; such a path with a bound end matches
// that term even when the graph lacks it, which a join would not do.
bool may_be_empty(const PropertyPath& path) {
  std::vector<const PropertyPath*> stack{&path};
  while (!stack.empty()) {
    const PropertyPath* p = stack.back();
    stack.pop_back();
    if (p->kind == PathKind::ZeroOrMore || p->kind == PathKind::ZeroOrOne) return true;
    for (const auto& op : p->operands) stack.push_back(op.get());
  }
  return false;
}

// Right sides whose evaluation under a left row's bindings equals joining
// with that row: patterns without filters, BINDs or scoping of their own.
bool seedable(const GraphPattern& pattern) {
  std::vector<const GraphPattern*> stack{&pattern};
  while (!stack.empty()) {
    const GraphPattern* p = stack.back();
    stack.pop_back();
    switch (p->kind()) {
      case PatternKind::Bgp:
      case PatternKind::Values: break;
      case PatternKind::Path:
        if (may_be_empty(p->get<PathPattern>().path)) return false;
        break;
      case PatternKind::Join:
        stack.push_back(p->get<Join>().left.get());
        stack.push_back(p->get<Join>().right.get());
        break;
      case PatternKind::Union:
        stack.push_back(p->get<Union>().left.get());
        stack.push_back(p->get<Union>().right.get());
        break;
      case PatternKind::Graph: stack.push_back(p->get<sparql::Graph>().inner.get()); break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

bool compatible(const Row& a, const Row& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != kUnbound && b[i] != kUnbound && a[i] != b[i]) return false;
  return true;
}

void merge_into(Row& target, const Row& source) {
  for (std::size_t i = 0; i < target.size(); ++i)
    if (target[i] == kUnbound) target[i] = source[i];
}

JoinIndex::JoinIndex(const Rows& build, const Rows& probe) : rows_(build) {
  if (build.empty()) return;
  const std::size_t width = build[0].size();
  // Key: slots bound in every row of both sides.
  for (std::size_t i = 0; i < width; ++i) {
    bool all = true;
    for (const Row& r : build)
      if (r[i] == kUnbound) { all = false; break; }
    for (std::size_t k = 0; all && k < probe.size(); ++k)
      if (probe[k][i] == kUnbound) all = false;
    if (all) key_.push_back(i);
  }
  table_.reserve(build.size());
  for (std::size_t i = 0; i < build.size(); ++i) table_.emplace(hash(build[i]), i);
}

std::size_t JoinIndex::hash(const Row& r) const {
  std::size_t h = 0xcbf29ce484222325ull;
  for (std::size_t i : key_) h = (h ^ r[i]) * 0x100000001b3ull;
  return h;
}

base::Result<Rows> hash_join(Rows left, Rows right, std::size_t row_limit) {
  Rows out;
  if (left.empty() || right.empty()) return out;
  if (left.size() > right.size()) std::swap(left, right);  // build on the smaller side
  JoinIndex index(left, right);
  for (const Row& r : right) {
    index.for_each_compatible(r, [&](const Row& l) {
      Row merged = r;
      merge_into(merged, l);
      out.push_back(std::move(merged));
      return out.size() <= row_limit;
    });
    if (out.size() > row_limit)
      return base::fail("query needs more than " + std::to_string(row_limit) + " rows at one step");
  }
  return out;
}

base::Result<Rows> Executor::eval_join(const Join& j, const Row& seed,
                                       const ActiveGraph& graph) {
  VZ_ASSIGN_OR_RETURN(Rows left, eval(*j.left, seed, graph));
  if (left.empty()) return left;
  if (left.size() <= kSeededJoinRows && seedable(*j.right)) {
    Rows out;
    for (const Row& l : left) {
      VZ_ASSIGN_OR_RETURN(Rows right, eval(*j.right, l, graph));
      for (Row& r : right) out.push_back(std::move(r));
      if (over_row_limit(out.size())) return too_many_rows();
    }
    return out;
  }
  VZ_ASSIGN_OR_RETURN(Rows right, eval(*j.right, seed, graph));
  return hash_join(std::move(left), std::move(right), options_.row_limit());
}

base::Result<Rows> Executor::eval_lateral(const Lateral& j, const Row& seed,
                                          const ActiveGraph& graph) {
  VZ_ASSIGN_OR_RETURN(Rows left, eval(*j.left, seed, graph));
  Rows out;
  for (const Row& l : left) {
    VZ_ASSIGN_OR_RETURN(Rows right, eval(*j.right, l, graph));
    for (Row& r : right) {
      if (!compatible(l, r)) continue;
      merge_into(r, l);
      out.push_back(std::move(r));
    }
    if (over_row_limit(out.size())) return too_many_rows();
  }
  return out;
}

base::Result<Rows> Executor::eval_left_join(const LeftJoin& j, const Row& seed,
                                            const ActiveGraph& graph) {
  VZ_ASSIGN_OR_RETURN(Rows left, eval(*j.left, seed, graph));
  if (left.empty()) return left;
  Rows out;
  if (left.size() <= kSeededJoinRows && seedable(*j.right)) {
    for (const Row& l : left) {
      VZ_ASSIGN_OR_RETURN(Rows right, eval(*j.right, l, graph));
      bool matched = false;
      for (Row& r : right) {
        if (j.expression) {
          auto ok = truth(*j.expression, r, graph);
          if (!ok || !*ok) continue;
        }
        matched = true;
        out.push_back(std::move(r));
      }
      if (!matched) out.push_back(l);
      if (over_row_limit(out.size())) return too_many_rows();
    }
    if (failure_) return *failure_;
    return out;
  }
  VZ_ASSIGN_OR_RETURN(Rows right, eval(*j.right, seed, graph));
  JoinIndex index(right, left);
  for (const Row& l : left) {
    bool matched = false;
    index.for_each_compatible(l, [&](const Row& r) {
      Row merged = r;
      merge_into(merged, l);
      if (j.expression) {
        auto ok = truth(*j.expression, merged, graph);
        if (!ok || !*ok) return true;
      }
      matched = true;
      out.push_back(std::move(merged));
      return true;
    });
    if (!matched) out.push_back(l);
    if (over_row_limit(out.size())) return too_many_rows();
  }
  if (failure_) return *failure_;
  return out;
}

base::Result<Rows> Executor::eval_minus(const Minus& m, const Row& seed,
                                        const ActiveGraph& graph) {
  VZ_ASSIGN_OR_RETURN(Rows left, eval(*m.left, seed, graph));
  if (left.empty()) return left;
  VZ_ASSIGN_OR_RETURN(Rows right, eval(*m.right, seed, graph));
  Rows out;
  JoinIndex index(right, left);
  for (Row& l : left) {
    bool removed = false;
    index.for_each_compatible(l, [&](const Row& r) {
      for (std::size_t i = 0; i < l.size(); ++i) {
        if (l[i] != kUnbound && r[i] != kUnbound && seed[i] == kUnbound) {
          removed = true;
          return false;
        }
      }
      return true;
    });
    if (!removed) out.push_back(std::move(l));
  }
  return out;
}

}  // namespace vezuzo::sparql::eval
