// Joins stream their left side. A plain right side that reads a variable
// the left rows bind is evaluated under each left row's bindings (index
// lookups) for the first left rows; past them it is held once, hashed, and
// probed by each further left row. A right side that reads none is
// evaluated once, its rows kept as they come for the rows after the first.
// A small right side (VALUES) of an inner join drives it instead. OPTIONAL
// and MINUS build on the same pieces; LATERAL always evaluates per left row.
// The conjuncts of an OPTIONAL's condition that no left binding can change
// are tested on the right rows alone, once each, where the right side is
// evaluated once or held whole.

#include <algorithm>

#include "sparql/algebra/scope.h"

#include "sparql/eval/operators/cursor.h"
#include "sparql/eval/executor.h"

namespace vezuzo::sparql::eval {

namespace {

// For up to this many left rows, a join evaluates a plain right side once
// per left row with that row's bindings (index lookups) before evaluating it
// whole and hashing; also the most rows a right side may have to drive.
constexpr std::size_t kSeededJoinRows = 1024;

// A seeded left row costs about this many rows of a right side evaluated
// whole and hashed; a join keeps seeding while its left rows cost less than
// the whole right side would.
constexpr std::size_t kSeededRowCost = 4;

// Whether a path has a step matched zero or many times (?, *, +).
bool has_closure(const PropertyPath& path) {
  std::vector<const PropertyPath*> stack{&path};
  while (!stack.empty()) {
    const PropertyPath* p = stack.back();
    stack.pop_back();
    if (p->kind == PathKind::ZeroOrMore || p->kind == PathKind::OneOrMore ||
        p->kind == PathKind::ZeroOrOne)
      return true;
    for (const auto& op : p->operands) stack.push_back(op.get());
  }
  return false;
}

// A closure path with no end fixed by a constant or the seed: evaluated
// whole, it walks from every node of the graph (? and * also match each
// node to itself).
bool is_open_closure(Executor& e, const GraphPattern& pattern, const Row& seed) {
  const PathPattern* path = pattern.get_if<PathPattern>();
  if (!path || !has_closure(path->path)) return false;
  return e.resolve(path->subject, seed) == kUnbound && e.resolve(path->object, seed) == kUnbound;
}

// Whether a pattern holds an open closure path (its rows are best made per
// seed, never whole).
bool holds_open_closure(Executor& e, const GraphPattern& pattern, const Row& seed) {
  std::vector<const GraphPattern*> stack{&pattern};
  while (!stack.empty()) {
    const GraphPattern* p = stack.back();
    stack.pop_back();
    if (is_open_closure(e, *p, seed)) return true;
    if (const Join* j = p->get_if<Join>()) {
      stack.push_back(j->left.get());
      stack.push_back(j->right.get());
    } else if (const Union* u = p->get_if<Union>()) {
      stack.push_back(u->left.get());
      stack.push_back(u->right.get());
    } else if (const sparql::Graph* g = p->get_if<sparql::Graph>()) {
      stack.push_back(g->inner.get());
    }
  }
  return false;
}

// Slots a pattern binds in every one of its rows (triple patterns, paths and
// joins of them, an OPTIONAL's left side, a FILTER's pattern); others give none.
std::vector<int> certain_slots(Executor& e, const GraphPattern& pattern) {
  std::vector<int> out;
  std::vector<const GraphPattern*> stack{&pattern};
  while (!stack.empty()) {
    const GraphPattern* p = stack.back();
    stack.pop_back();
    switch (p->kind()) {
      case PatternKind::Bgp:
      case PatternKind::Path:
        for_each_in_scope(*p, [&](const Variable& v) { out.push_back(e.slots().find(v.name)); });
        break;
      case PatternKind::Join:
        stack.push_back(p->get<Join>().left.get());
        stack.push_back(p->get<Join>().right.get());
        break;
      case PatternKind::LeftJoin: stack.push_back(p->get<LeftJoin>().left.get()); break;
      case PatternKind::Filter: stack.push_back(p->get<Filter>().inner.get()); break;
      default: break;
    }
  }
  return out;
}

// Whether a condition has the same answer on a row joined with a seed as
// on the row alone: each variable it reads (or its EXISTS patterns name)
// that the seed may bind is bound in every row it is tested on, so joining
// can only have given it the value it already had.
bool unmoved_by_seed(Executor& e, const Expression& condition, const std::vector<bool>& outer,
                     const std::vector<int>& certain) {
  SlotTable names;
  collect_slots(condition, names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    int slot = e.slots().find(names.name(static_cast<int>(i)));
    if (slot >= 0 && outer[slot] && std::find(certain.begin(), certain.end(), slot) == certain.end())
      return false;
  }
  return true;
}

// Right sides whose evaluation under a left row's bindings equals joining
// with that row: patterns without BINDs or scoping of their own, OPTIONALs
// whose optional side meets the row only through variables their required
// side always binds (else substituting the row would drop optional matches
// that the join would have refused, and keep the row unextended instead),
// and FILTERs (an OPTIONAL's condition too) whose condition the row's
// bindings cannot change (a variable they read that the row binds but
// their own pattern may leave unbound would be an error, or false under
// BOUND, without the row). `outer` marks the slots a left row may bind.
// A path's zero-length matches on joined nodes are checked by the path.
bool seedable(Executor& e, const GraphPattern& pattern, const std::vector<bool>& outer) {
  std::vector<const GraphPattern*> stack{&pattern};
  while (!stack.empty()) {
    const GraphPattern* p = stack.back();
    stack.pop_back();
    switch (p->kind()) {
      case PatternKind::Bgp:
      case PatternKind::Values: break;
      case PatternKind::Path: break;
      case PatternKind::Join:
        stack.push_back(p->get<Join>().left.get());
        stack.push_back(p->get<Join>().right.get());
        break;
      case PatternKind::Union:
        stack.push_back(p->get<Union>().left.get());
        stack.push_back(p->get<Union>().right.get());
        break;
      case PatternKind::Graph: stack.push_back(p->get<sparql::Graph>().inner.get()); break;
      case PatternKind::LeftJoin: {
        const LeftJoin& j = p->get<LeftJoin>();
        std::vector<int> certain = certain_slots(e, *j.left);
        bool meets = false;
        for_each_in_scope(*j.right, [&](const Variable& v) {
          int slot = e.slots().find(v.name);
          meets = meets || (slot >= 0 && outer[slot] &&
                            std::find(certain.begin(), certain.end(), slot) == certain.end());
        });
        if (meets) return false;
        // The condition is tested on joined rows; a slot the row may bind
        // that the optional side binds is, by the loop above, certain already.
        if (j.expression && !unmoved_by_seed(e, *j.expression, outer, certain)) return false;
        stack.push_back(j.left.get());
        stack.push_back(j.right.get());
        break;
      }
      case PatternKind::Filter: {
        const Filter& f = p->get<Filter>();
        if (!unmoved_by_seed(e, f.expression, outer, certain_slots(e, *f.inner))) return false;
        stack.push_back(f.inner.get());
        break;
      }
      default: return false;
    }
  }
  return true;
}

// For each conjunct of an OPTIONAL's condition, whether it has the same
// answer on a right row alone as on that row joined with any left row, so
// that LeftJoin(L, R, C) is LeftJoin(L, Filter(C, R), true): each name it
// reads, or its EXISTS patterns hold (the row is substituted into those),
// is fixed by the seed, bound in every right row, or held nowhere in the
// left side; and it mints nothing, as a minted value reads the whole row.
std::vector<bool> right_only(Executor& e, const std::vector<const Expression*>& conjuncts,
                             const GraphPattern& left, const GraphPattern& right,
                             const Row& seed) {
  SlotTable held;
  collect_slots(left, held);
  std::vector<bool> from_left(seed.size(), false);
  for (std::size_t i = 0; i < held.size(); ++i) {
    const int slot = e.slots().find(held.name(static_cast<int>(i)));
    if (slot >= 0 && seed[slot] == kUnbound) from_left[slot] = true;
  }
  for (int slot : certain_slots(e, right))
    if (slot >= 0) from_left[slot] = false;
  std::vector<bool> out;
  for (const Expression* c : conjuncts) {
    bool alone = !mints_values(*c);
    SlotTable read;
    if (alone) collect_slots(*c, read);
    for (std::size_t i = 0; alone && i < read.size(); ++i) {
      const int slot = e.slots().find(read.name(static_cast<int>(i)));
      alone = slot < 0 || !from_left[slot];
    }
    out.push_back(alone);
  }
  return out;
}

// Slots bound in the seed or by some row of the pattern.
std::vector<bool> reachable_slots(Executor& e, const GraphPattern& pattern, const Row& seed) {
  std::vector<bool> out(seed.size());
  for (std::size_t i = 0; i < seed.size(); ++i) out[i] = seed[i] != kUnbound;
  for_each_in_scope(pattern, [&](const Variable& v) {
    int slot = e.slots().find(v.name);
    if (slot >= 0) out[slot] = true;
  });
  return out;
}

// Whether a row binding `outer` may give a variable in scope of the pattern
// a value the seed leaves open: else evaluating the pattern under the row
// gives the rows it gives alone, each time.
bool reads_outer(Executor& e, const GraphPattern& pattern, const std::vector<bool>& outer,
                 const Row& seed) {
  bool reads = false;
  for_each_in_scope(pattern, [&](const Variable& v) {
    int slot = e.slots().find(v.name);
    reads = reads || (slot >= 0 && outer[slot] && seed[slot] == kUnbound);
  });
  return reads;
}

// a * b, kNoLimit past it.
std::size_t times(std::size_t a, std::size_t b) {
  return a != 0 && b > kNoLimit / a ? kNoLimit : a * b;
}

// A BGP's triples in groups linked by variables the seed leaves open: each
// triple's group, numbered by the group's first triple.
std::vector<std::size_t> linked_groups(Executor& e, const Bgp& bgp, const Row& seed) {
  std::vector<std::vector<int>> open(bgp.triples.size());
  for (std::size_t i = 0; i < open.size(); ++i) {
    const auto& t = bgp.triples[i];
    for (const TermPattern* p : {&t.subject, &t.predicate, &t.object}) {
      int slot = e.slot_of(*p);
      if (slot >= 0 && seed[slot] == kUnbound) open[i].push_back(slot);
    }
  }
  std::vector<std::size_t> group(open.size());
  for (std::size_t i = 0; i < open.size(); ++i) {
    group[i] = i;
    for (std::size_t k = 0; k < i; ++k) {
      const bool linked = std::any_of(open[i].begin(), open[i].end(), [&](int slot) {
        return std::find(open[k].begin(), open[k].end(), slot) != open[k].end();
      });
      if (!linked || group[k] == group[i]) continue;
      const std::size_t to = std::min(group[k], group[i]), from = std::max(group[k], group[i]);
      for (std::size_t& g : group)
        if (g == from) g = to;
    }
  }
  return group;
}

// Rows read from the graph to evaluate a seedable pattern whole, as the
// smallest scan it must make (a join's cheaper side, a union's both); parts
// that share no open variable (a BGP's unlinked triples, a join's sides)
// give every pair of their rows, so their costs multiply.
std::size_t whole_cost(Executor& e, const GraphPattern& pattern, const Row& seed,
                       const ActiveGraph& g) {
  auto id = [&](const TermPattern& t) {
    TermId v = e.resolve(t, seed);
    return v == kUnbound ? std::nullopt : std::optional<TermId>(v);
  };
  switch (pattern.kind()) {
    case PatternKind::Bgp: {
      const Bgp& bgp = pattern.get<Bgp>();
      const std::vector<std::size_t> group = linked_groups(e, bgp, seed);
      std::vector<std::size_t> best(group.size(), kNoLimit);
      for (std::size_t i = 0; i < group.size(); ++i) {
        const auto& t = bgp.triples[i];
        best[group[i]] =
            std::min(best[group[i]], e.estimate(id(t.subject), id(t.predicate), id(t.object), g));
      }
      std::size_t cost = 1;
      for (std::size_t i = 0; i < group.size(); ++i)
        if (group[i] == i) cost = times(cost, best[i]);
      return cost;
    }
    case PatternKind::Values: return pattern.get<Values>().rows.size();
    case PatternKind::Path: {
      std::size_t sum = 0;
      std::vector<const PropertyPath*> stack{&pattern.get<PathPattern>().path};
      while (!stack.empty()) {
        const PropertyPath* p = stack.back();
        stack.pop_back();
        if (p->kind == PathKind::Iri)
          sum += e.estimate(std::nullopt, e.intern(p->iri), std::nullopt, g);
        else if (p->kind == PathKind::NegatedSet)
          sum += e.estimate(std::nullopt, std::nullopt, std::nullopt, g);
        for (const auto& op : p->operands) stack.push_back(op.get());
      }
      return sum;
    }
    case PatternKind::Join: {
      const Join& j = pattern.get<Join>();
      const std::size_t left = whole_cost(e, *j.left, seed, g);
      const std::size_t right = whole_cost(e, *j.right, seed, g);
      return reads_outer(e, *j.right, reachable_slots(e, *j.left, seed), seed)
                 ? std::min(left, right)
                 : times(left, right);
    }
    case PatternKind::Union: {
      const Union& u = pattern.get<Union>();
      return whole_cost(e, *u.left, seed, g) + whole_cost(e, *u.right, seed, g);
    }
    case PatternKind::LeftJoin: return whole_cost(e, *pattern.get<LeftJoin>().left, seed, g);
    case PatternKind::Filter: return whole_cost(e, *pattern.get<Filter>().inner, seed, g);
    default: return 0;  // unknown: the fixed kSeededJoinRows
  }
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

JoinIndex::JoinIndex(const Rows& build, const Row& sample) : rows_(build) {
  if (build.empty()) return;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    bool all = sample[i] != kUnbound;
    for (std::size_t k = 0; all && k < build.size(); ++k)
      if (build[k][i] == kUnbound) all = false;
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

namespace {

using Next = base::Result<std::optional<Row>>;

// The left side with up to kSeededJoinRows + 1 rows read ahead, so that a
// join can tell a small left side from a large one before choosing.
class LeftInput {
 public:
  explicit LeftInput(CursorPtr cursor) : cursor_(std::move(cursor)) {}
  // Whether the whole left side fits in the read-ahead.
  base::Result<bool> read_ahead(std::size_t rows) {
    while (buffer_.size() <= rows) {
      Next row = cursor_->next();
      if (!row.ok()) return row.take_error();
      if (!*row) return true;
      buffer_.push_back(std::move(**row));
    }
    return false;
  }
  // A row that may stand for the others (none if the side is empty).
  base::Result<const Row*> sample() {
    if (buffer_.empty()) VZ_TRY(read_ahead(0));
    return buffer_.empty() ? nullptr : &buffer_.front();
  }
  Next next() {
    if (position_ < buffer_.size()) {
      Row row = std::move(buffer_[position_++]);
      if (position_ == buffer_.size()) buffer_.clear(), position_ = 0;
      return std::optional<Row>(std::move(row));
    }
    return cursor_->next();
  }

 private:
  CursorPtr cursor_;
  Rows buffer_;
  std::size_t position_ = 0;
};

enum class JoinKind { Inner, Left, Lateral };

// Join, LeftJoin and Lateral: for each left row, its right rows, either from
// the right side opened under the row (seeded), from the held right side's
// index (hashed), or, for a right side reading no variable the left rows
// bind, from its one evaluation (once). A seedable right side starts seeded,
// so a reader that stops early never pays for the whole right side; once the
// left rows seeded would cost more than the whole right side (and past
// kSeededJoinRows), it is held and hashed instead, unless it walks a closure
// from every node. The once side is read as far as the rows pulled need; one
// too large to keep within the row limit streams again for each left row.
// An inner join whose right side is small (VALUES, or anything beside an
// open closure on the left) drives the join from the right side instead.
class JoinCursor final : public RowCursor {
 public:
  JoinCursor(Executor& e, JoinKind kind, const GraphPattern& left_pattern,
             const GraphPattern& right, const Expression* condition, CursorPtr left,
             const Row& seed, const ActiveGraph& g)
      : e_(e), kind_(kind), left_pattern_(left_pattern), right_(right),
        conditions_(condition ? ordered_conjuncts(*condition) : std::vector<const Expression*>()),
        left_(std::move(left)), seed_(seed), graph_(g), depth_(e.depth()),
        inherited_(e.join_bound()) {}

  Next next() override {
    if (!decided_) VZ_TRY(decide());
    while (true) {
      if (!current_) {
        if (swapped_) {
          if (driver_position_ == driver_.size()) return std::optional<Row>();
          current_ = std::move(driver_[driver_position_++]);
        } else {
          VZ_ASSIGN_OR_RETURN(current_, left_.next());
          if (!current_) return current_;
        }
        matched_ = false;
        VZ_TRY(start_row());
      }
      VZ_ASSIGN_OR_RETURN(std::optional<Row> row, next_match());
      if (row) {
        matched_ = true;
        return row;
      }
      std::optional<Row> done = std::move(current_);
      current_.reset();
      if (kind_ == JoinKind::Left && !matched_) return done;
    }
  }

 private:
  base::Status decide() {
    decided_ = true;
    if (kind_ == JoinKind::Lateral) {
      seeded_ = true;
      return {};
    }
    if (!e_.seeded_joins()) return {};
    const std::vector<bool> outer = reachable_slots(e_, left_pattern_, seed_);
    if (!reads_outer(e_, right_, outer, seed_)) {
      once_ = true;
      split_conditions();
      return {};
    }
    if (kind_ == JoinKind::Inner &&
        (right_.kind() == PatternKind::Values || is_open_closure(e_, left_pattern_, seed_)) &&
        seedable(e_, left_pattern_, reachable_slots(e_, right_, seed_))) {
      JoinBoundScope scope(e_, inherited_);
      VZ_ASSIGN_OR_RETURN(Rows small, e_.at_depth(depth_, [&] {
                            return e_.eval(right_, seed_, graph_, kSeededJoinRows + 1);
                          }));
      if (small.size() <= kSeededJoinRows) {
        swapped_ = true;
        driver_ = std::move(small);
        return {};
      }
    }
    seeded_ = seedable(e_, right_, outer);
    keep_seeded_ = seeded_ && holds_open_closure(e_, right_, seed_);
    return {};
  }

  // Left rows worth seeding before the right side is evaluated whole.
  std::size_t seed_budget() {
    if (!budget_) budget_ = whole_cost(e_, right_, seed_, graph_) / kSeededRowCost;
    return *budget_;
  }

  // Hashes the whole right side, probed by rows like sample.
  base::Status hash_right(const Row& sample) {
    JoinBoundScope scope(e_, inherited_);
    VZ_ASSIGN_OR_RETURN(held_, e_.at_depth(depth_, [&] { return e_.eval(right_, seed_, graph_); }));
    index_ = std::make_unique<JoinIndex>(held_, sample);
    split_conditions();
    verdicts_.assign(side_conditions_.empty() ? 0 : held_.size(), -1);
    return {};
  }

  // Moves the conjuncts of the condition that no left binding can change to
  // the right rows, each tested once (the right side is read once or held
  // whole), instead of once for every left row it meets.
  void split_conditions() {
    if (split_) return;
    split_ = true;
    if (kind_ != JoinKind::Left || conditions_.empty() || !e_.condition_pushdown()) return;
    const std::vector<bool> alone = right_only(e_, conditions_, left_pattern_, right_, seed_);
    std::vector<const Expression*> joined;
    for (std::size_t i = 0; i < conditions_.size(); ++i)
      (alone[i] ? side_conditions_ : joined).push_back(conditions_[i]);
    conditions_ = std::move(joined);
  }

  // Whether every condition is true for the row, tested in turn.
  base::Result<bool> passes(const std::vector<const Expression*>& conditions, const Row& row) {
    for (const Expression* condition : conditions) {
      auto ok = e_.at_depth(depth_, [&] { return e_.truth(*condition, row, graph_); });
      if (e_.failure()) return *e_.failure();
      if (!ok || !*ok) return false;
    }
    return true;
  }

  // The side conditions on a held right row, remembered for the next left
  // rows it meets.
  base::Result<bool> held_row_passes(const Row& held) {
    signed char& verdict = verdicts_[static_cast<std::size_t>(&held - held_.data())];
    if (verdict < 0) {
      VZ_ASSIGN_OR_RETURN(bool pass, passes(side_conditions_, held));
      verdict = pass ? 1 : 0;
    }
    return verdict == 1;
  }

  base::Status start_row() {
    if (once_) {
      match_position_ = 0;
      // A side too large to keep within the row limit is read again instead.
      if (!once_opened_ || !keep_once_rows_) {
        once_opened_ = true;
        JoinBoundScope scope(e_, inherited_);
        if (side_conditions_.empty()) {
          VZ_ASSIGN_OR_RETURN(right_rows_, e_.open_at(depth_, right_, seed_, graph_));
        } else {
          // Opened as FILTER(side conditions) over the right side would be.
          VZ_ASSIGN_OR_RETURN(right_rows_, e_.at_depth(depth_, [&] {
                                return open_filtered(e_, right_, side_conditions_, seed_, graph_);
                              }));
        }
      }
      return {};
    }
    if (seeded_ && !keep_seeded_ && kind_ != JoinKind::Lateral &&
        ++seeded_rows_ > kSeededJoinRows && seeded_rows_ > seed_budget()) {
      seeded_ = false;
      VZ_TRY(hash_right(*current_));
    }
    if (seeded_ || swapped_) {
      // Slots the row binds beyond the seed are join-supplied, except that
      // LATERAL substitutes the left row's values.
      std::vector<bool> mask = inherited_;
      if (kind_ != JoinKind::Lateral) {
        for (std::size_t i = 0; i < mask.size(); ++i)
          if ((*current_)[i] != kUnbound && seed_[i] == kUnbound) mask[i] = true;
      }
      JoinBoundScope scope(e_, std::move(mask));
      VZ_ASSIGN_OR_RETURN(right_rows_, e_.open_at(depth_, swapped_ ? left_pattern_ : right_,
                                                  *current_, graph_));
      return {};
    }
    if (!index_) VZ_TRY(hash_right(*current_));
    matches_.clear();
    match_position_ = 0;
    index_->for_each_compatible(*current_, [&](const Row& r) {
      matches_.push_back(&r);
      return true;
    });
    return {};
  }

  // The next right row joined with the current left row.
  Next next_match() {
    while (true) {
      std::optional<Row> row;
      if (once_) {
        VZ_ASSIGN_OR_RETURN(row, next_once());
        if (!row) return row;
        if (!compatible(*current_, *row)) continue;
        merge_into(*row, *current_);
      } else if (seeded_ || swapped_) {
        VZ_ASSIGN_OR_RETURN(row, right_rows_->next());
        if (!row) return row;
        if (kind_ == JoinKind::Lateral) {
          // A sub-select's projection may drop the left row's bindings.
          if (!compatible(*current_, *row)) continue;
          merge_into(*row, *current_);
        }
      } else {
        if (match_position_ == matches_.size()) return std::optional<Row>();
        const Row& match = *matches_[match_position_++];
        if (!side_conditions_.empty()) {
          VZ_ASSIGN_OR_RETURN(bool pass, held_row_passes(match));
          if (!pass) continue;
        }
        row = match;
        merge_into(*row, *current_);
      }
      if (!conditions_.empty()) {
        VZ_ASSIGN_OR_RETURN(bool pass, passes(conditions_, *row));
        if (!pass) continue;
      }
      return row;
    }
  }

  // The once side's next row for the current left row: those already read,
  // then more from its cursor, kept (one buffer, no allocation per row) for
  // later left rows while they stay within the row limit.
  Next next_once() {
    const std::size_t width = seed_.size();
    if (match_position_ < once_count_) {
      auto from = once_rows_.begin() + static_cast<std::ptrdiff_t>(match_position_++ * width);
      return std::optional<Row>(Row(from, from + static_cast<std::ptrdiff_t>(width)));
    }
    if (!right_rows_) return std::optional<Row>();
    VZ_ASSIGN_OR_RETURN(std::optional<Row> row, right_rows_->next());
    if (!row) {
      right_rows_.reset();
      return row;
    }
    if (keep_once_rows_ && e_.over_row_limit(once_count_ + 1)) {
      keep_once_rows_ = false;
      std::vector<TermId>().swap(once_rows_);
      once_count_ = 0;
    }
    if (keep_once_rows_) {
      if (once_rows_.empty()) once_rows_.reserve(16 * width);
      once_rows_.insert(once_rows_.end(), row->begin(), row->end());
      ++once_count_;
      ++match_position_;
    }
    return row;
  }

  Executor& e_;
  JoinKind kind_;
  const GraphPattern& left_pattern_;
  const GraphPattern& right_;
  std::vector<const Expression*> conditions_;       // tested on joined rows
  std::vector<const Expression*> side_conditions_;  // on right rows alone (LeftJoin)
  LeftInput left_;
  Row seed_;
  ActiveGraph graph_;
  int depth_;
  std::vector<bool> inherited_;         // the join-bound mask it was opened under
  bool decided_ = false, seeded_ = false, keep_seeded_ = false, swapped_ = false;
  bool once_ = false, once_opened_ = false, keep_once_rows_ = true;
  bool matched_ = false, split_ = false;
  std::size_t seeded_rows_ = 0;
  std::optional<std::size_t> budget_;
  std::optional<Row> current_;
  Rows driver_;                         // swapped: the right side's rows, driving
  std::size_t driver_position_ = 0;
  CursorPtr right_rows_;                // seeded: the right side under current_; once: its cursor
  Rows held_;                           // hashed: the whole right side
  std::unique_ptr<JoinIndex> index_;
  std::vector<const Row*> matches_;     // hashed: current_'s compatible rows
  std::vector<signed char> verdicts_;   // hashed: side conditions per held row (-1: not yet)
  std::size_t match_position_ = 0;      // hashed: in matches_; once: in once_rows_
  std::vector<TermId> once_rows_;       // once: the rows read so far, end to end
  std::size_t once_count_ = 0;
};

// MINUS: the right side held and hashed; left rows pass unless a compatible
// right row shares a variable with them.
class MinusCursor final : public RowCursor {
 public:
  MinusCursor(Executor& e, const Minus& m, CursorPtr left, const Row& seed, const ActiveGraph& g)
      : e_(e), minus_(m), left_(std::move(left)), seed_(seed), graph_(g), depth_(e.depth()) {}

  Next next() override {
    if (!index_) {
      VZ_ASSIGN_OR_RETURN(const Row* sample, left_.sample());
      if (!sample) return std::optional<Row>();
      VZ_ASSIGN_OR_RETURN(held_, e_.at_depth(depth_, [&] {
                            return e_.eval(*minus_.right, seed_, graph_);
                          }));
      index_ = std::make_unique<JoinIndex>(held_, *sample);
    }
    while (true) {
      VZ_ASSIGN_OR_RETURN(std::optional<Row> l, left_.next());
      if (!l) return l;
      bool removed = false;
      index_->for_each_compatible(*l, [&](const Row& r) {
        for (std::size_t i = 0; i < l->size(); ++i) {
          if ((*l)[i] != kUnbound && r[i] != kUnbound && seed_[i] == kUnbound) {
            removed = true;
            return false;
          }
        }
        return true;
      });
      if (!removed) return l;
    }
  }

 private:
  Executor& e_;
  const Minus& minus_;
  LeftInput left_;
  Row seed_;
  ActiveGraph graph_;
  int depth_;
  Rows held_;
  std::unique_ptr<JoinIndex> index_;
};

}  // namespace

base::Result<CursorPtr> open_join(Executor& e, const Join& j, const Row& seed,
                                  const ActiveGraph& g) {
  VZ_ASSIGN_OR_RETURN(CursorPtr left, e.open(*j.left, seed, g));
  return CursorPtr(std::make_unique<JoinCursor>(e, JoinKind::Inner, *j.left, *j.right,
                                                nullptr, std::move(left), seed, g));
}

base::Result<CursorPtr> open_left_join(Executor& e, const LeftJoin& j, const Row& seed,
                                       const ActiveGraph& g) {
  VZ_ASSIGN_OR_RETURN(CursorPtr left, e.open(*j.left, seed, g));
  const Expression* condition = j.expression ? &*j.expression : nullptr;
  return CursorPtr(std::make_unique<JoinCursor>(e, JoinKind::Left, *j.left, *j.right,
                                                condition, std::move(left), seed, g));
}

base::Result<CursorPtr> open_lateral(Executor& e, const Lateral& j, const Row& seed,
                                     const ActiveGraph& g) {
  VZ_ASSIGN_OR_RETURN(CursorPtr left, e.open(*j.left, seed, g));
  return CursorPtr(std::make_unique<JoinCursor>(e, JoinKind::Lateral, *j.left, *j.right,
                                                nullptr, std::move(left), seed, g));
}

base::Result<CursorPtr> open_minus(Executor& e, const Minus& m, const Row& seed,
                                   const ActiveGraph& g) {
  VZ_ASSIGN_OR_RETURN(CursorPtr left, e.open(*m.left, seed, g));
  return CursorPtr(std::make_unique<MinusCursor>(e, m, std::move(left), seed, g));
}

}  // namespace vezuzo::sparql::eval
