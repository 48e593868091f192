#include "engine/shape_eval/evaluation.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

#include "engine/dataset/profile.h"
#include "engine/checks/literal_values.h"
#include "engine/checks/path_walker.h"
#include "engine/checks/value_type_check.h"
#include "engine/shacl_sparql/compiled_constraint.h"
#include "engine/shacl_sparql/sparql_functions.h"
#include "engine/shape_eval/polarity.h"

namespace vezuzo::shape_eval {

namespace {
constexpr std::uint64_t kNoLow = std::numeric_limits<std::uint64_t>::max();
constexpr std::string_view kXsdBoolean = "http://www.w3.org/2001/XMLSchema#boolean";

void note_error(EvaluationContext& ctx, std::string text) {
  if (std::find(ctx.errors.begin(), ctx.errors.end(), text) == ctx.errors.end()) {
    ctx.errors.push_back(std::move(text));
  }
}
}  // namespace

// index numbers pairs in the order they start; low is the smallest index of
// an open pair (in progress or provisional) the result rests on.
// Frames hold keys, not terms: copying a term touches its node's count, a
// cache miss per pair; a term is looked up by its key when a test needs it.
struct EvaluationContext::Frame {
  ShapeId shape = 0;
  FocusKey key = 0;
  std::uint32_t next = 0;
  std::uint64_t count = 0;
  // A counted path's values: [values_begin, values_end) of the context's
  // value stack, which frames above push onto and pop off again.
  std::size_t values_begin = 0, values_end = 0;
  std::uint64_t index = 0;
  std::uint64_t low = kNoLow;
  std::size_t provisional_start = 0;
  // An Or's or And's constant members, answered at push: then only the
  // others are children.
  const ConstantMembers* constants = nullptr;
  bool holds = true;
  bool done = false;
  bool tainted = false;
  bool reentered = false;
  bool memo = true;  // the pair has a slot
};

struct EvaluationContext::Provisional {
  ShapeId shape = 0;
  FocusKey key = 0;
  bool holds = true;
  std::uint64_t index = 0;
};

// One answer inside the machine: tainted results rest on something that
// cannot be tracked (a limit met) and are never memoised.
struct Outcome {
  bool holds = true;
  bool tainted = false;
  std::uint64_t low = kNoLow;
};

struct EvaluationContext::Internal {
  using Ctx = EvaluationContext;
  using Slot = EvaluationContext::Slot;
  using PairState = EvaluationContext::PairState;
  using FocusKey = EvaluationContext::FocusKey;

  static bool is_leaf(const algebra::Shape& s) {
    switch (s.tag()) {
      case algebra::ShapeTag::Annotated:
      case algebra::ShapeTag::Not:
      case algebra::ShapeTag::And:
      case algebra::ShapeTag::Or:
      case algebra::ShapeTag::Count:
      case algebra::ShapeTag::Expression:
        return false;
      default:
        return true;
    }
  }

  // Tests of the term alone: answering one again costs less than the memo
  // entry that would keep it, so they are never memoised.
  static bool is_term_test(const algebra::Shape& s) {
    switch (s.tag()) {
      case algebra::ShapeTag::Top:
      case algebra::ShapeTag::TestConst:
      case algebra::ShapeTag::TestType:
      case algebra::ShapeTag::TestKind:
        return true;
      default:
        return false;
    }
  }

  static void settle(Ctx& ctx, Slot& slot, bool holds) {
    slot.state = holds ? PairState::Holds : PairState::Fails;
    ++ctx.settled_;
    if (ctx.profile_on) ++ctx.memo_stores;
  }

  static Slot& slot_of(Ctx& ctx, ShapeId shape, FocusKey key) {
    return *ctx.find_slot(shape, key);
  }

  // The value a re-entered pair is assumed to have: holds on the positive
  // side of its recursive component, fails on the negated side.
  static bool optimistic(Ctx& ctx, ShapeId shape) {
    if (ctx.polarity_.empty()) learn_shapes(ctx);
    return ctx.polarity_[shape] >= 0;
  }

  // Polarity, and which shapes are shallow: term tests joined by Not, And,
  // Or and annotations, with no path to walk (a fixed point from the leaves
  // up; shapes on a cycle are recursive, whatever this says).
  static void learn_shapes(Ctx& ctx) {
    ctx.polarity_ = recursive_polarity(ctx.arena);
    const std::size_t n = ctx.arena.size();
    ctx.shallow_.assign(n, 0);
    for (std::size_t id = 0; id < n; ++id) {
      const algebra::Shape& s = ctx.arena.at(static_cast<ShapeId>(id));
      ctx.shallow_[id] = is_term_test(s) || s.is<algebra::Shape::Not>() || s.is<algebra::Shape::And>() ||
                         s.is<algebra::Shape::Or>() || s.is<algebra::Shape::Annotated>();
    }
    auto all_shallow = [&](const std::vector<ShapeId>& members) {
      return std::all_of(members.begin(), members.end(), [&](ShapeId m) { return ctx.shallow_[m] != 0; });
    };
    for (bool changed = true; changed;) {
      changed = false;
      for (std::size_t id = 0; id < n; ++id) {
        if (!ctx.shallow_[id]) continue;
        using algebra::Shape;
        const Shape& s = ctx.arena.at(static_cast<ShapeId>(id));
        bool keeps = true;
        if (auto* a = s.get<Shape::Annotated>()) keeps = ctx.shallow_[a->shape] != 0;
        if (auto* x = s.get<Shape::Not>()) keeps = ctx.shallow_[x->shape] != 0;
        if (auto* a = s.get<Shape::And>()) keeps = all_shallow(a->members);
        if (auto* o = s.get<Shape::Or>()) keeps = all_shallow(o->members);
        if (!keeps) ctx.shallow_[id] = 0, changed = true;
      }
    }
  }

  // Whether the pair gets a memo slot. A pair on a cycle needs one to be
  // met again; otherwise only a pair on a new focus (a run's first pair, a
  // counted value) is likely to be asked again, by another focus that
  // reaches the same node, and a shallow one costs less to answer again
  // than to keep. Pairs below on the same focus ride on their parent's slot.
  static bool memoises(Ctx& ctx, ShapeId shape, bool new_focus) {
    if (ctx.memo_every_pair) return true;
    if (ctx.polarity_.empty()) learn_shapes(ctx);
    if (ctx.polarity_[shape] != 0) return true;
    return new_focus && !ctx.shallow_[shape];
  }

  // The predicate's id, looked up once per term of the arena: hashing the
  // IRI for every pair showed in profiles.
  static std::optional<dataset::TermId> predicate_id(Ctx& ctx, const rdf::Term& predicate) {
    auto [entry, fresh] = ctx.predicate_ids_.try_emplace(&predicate);
    if (fresh) entry->second = ctx.dictionary_->find_term_id(predicate);
    return entry->second;
  }

  // Appends the focus's distinct values along the predicate, ascending.
  // Kept for the last few (focus, predicate) pairs: the counts of one
  // property (at least, at most, each value's test) ask for the same values
  // in a row, and a sorted search of the data costs cache misses each time.
  static void predicate_values(Ctx& ctx, dataset::TermId focus, dataset::TermId predicate,
                               std::vector<dataset::TermId>& out) {
    auto& cache = ctx.step_cache_;
    for (auto run = cache.runs.rbegin(); run != cache.runs.rend(); ++run) {
      if (run->focus != focus || run->predicate != predicate) continue;
      out.insert(out.end(), cache.ids.begin() + run->begin, cache.ids.begin() + run->end);
      return;
    }
    if (cache.runs.size() >= 32 || cache.ids.size() >= 4096) cache.runs.clear(), cache.ids.clear();
    const std::size_t begin = cache.ids.size();
    dataset::TripleCursor cursor = ctx.dataset_->scan_pattern({focus, predicate, std::nullopt}, std::nullopt);
    for (dataset::IdTriple t; cursor.next(t);) cache.ids.push_back(t.object);
    auto first = cache.ids.begin() + static_cast<std::ptrdiff_t>(begin);
    if (cache.ids.size() - begin > 1) {
      // The layers' runs are each sorted; a triple in two of them counts once.
      if (!std::is_sorted(first, cache.ids.end())) std::sort(first, cache.ids.end());
      cache.ids.erase(std::unique(first, cache.ids.end()), cache.ids.end());
    }
    cache.runs.push_back({focus, predicate, static_cast<std::uint32_t>(begin),
                          static_cast<std::uint32_t>(cache.ids.size())});
    out.insert(out.end(), cache.ids.begin() + static_cast<std::ptrdiff_t>(begin), cache.ids.end());
  }

  static void objects_on_ids(Ctx& ctx, FocusKey key, const rdf::Term& predicate,
                             std::vector<dataset::TermId>& ids) {
    auto id = predicate_id(ctx, predicate);
    if (!id) return;
    predicate_values(ctx, static_cast<dataset::TermId>(key), *id, ids);
  }

  // The distinct values along the path as ids (sorted), or false when the
  // focus or the path is not for the id walk.
  static bool ids_along(Ctx& ctx, FocusKey key, const algebra::Path& path,
                        std::vector<dataset::TermId>& ids) {
    if (!ctx.dataset_ || key >= Ctx::kOwnKeyStart) return false;
    ids.clear();
    if (path.is(algebra::PathKind::Pred)) {
      objects_on_ids(ctx, key, path.iri(), ids);
    } else {
      auto [entry, fresh] = ctx.id_paths_.try_emplace(&path);
      if (fresh) entry->second = checks::IdPath::compile(*ctx.dataset_, path);
      if (!entry->second) return false;
      entry->second->walk(*ctx.dataset_, static_cast<dataset::TermId>(key), false, ids);
    }
    if (ids.size() > 1) {
      if (!std::is_sorted(ids.begin(), ids.end())) std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    }
    return true;
  }

  // Lt and Le on ids: most foci lack one side, and then no term is touched.
  static std::optional<bool> compare_on_ids(Ctx& ctx, FocusKey key, const algebra::Path& path,
                                            const rdf::Term& predicate, bool or_equal) {
    std::vector<dataset::TermId> a, b;
    if (!ids_along(ctx, key, path, a)) return std::nullopt;
    if (a.empty()) return true;
    objects_on_ids(ctx, key, predicate, b);
    for (dataset::TermId x : a) {
      for (dataset::TermId y : b) {
        checks::ValueOrdering o =
            checks::compare_literal_values(ctx.dataset_->term_of(x), ctx.dataset_->term_of(y));
        if (o == checks::ValueOrdering::Less) continue;
        if (or_equal && o == checks::ValueOrdering::Equal) continue;
        return false;
      }
    }
    return true;
  }

  static bool unique_lang(const rdf::Term& v, base::FlatHashMap<std::string, int>& seen) {
    if (!v.is_literal() || !v.has_language()) return true;
    std::string tag(v.language());
    for (char& ch : tag) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return ++seen[tag] <= 1;
  }

  static bool leaf_holds(Ctx& ctx, const algebra::Shape& s, FocusKey key) {
    using algebra::Shape;
    if (s.is<Shape::Top>() || s.is<Shape::Pending>()) return true;
    const rdf::Term& term = ctx.term_of_key(key);
    if (std::optional<bool> held = value_test_holds(s, term)) return *held;
    // A copy from here on: a query may take new terms into the dictionary.
    const rdf::Term focus = term;
    if (auto* c = s.get<Shape::Closed>()) return unexpected_predicates(ctx.graph, focus, c->iris).empty();
    if (auto* e = s.get<Shape::Eq>()) {
      TermSet a = checks::walk_path(ctx.graph, focus, e->path);
      TermSet b = ctx.graph.objects(focus, e->iri);
      if (a.size() != b.size()) return false;
      for (const rdf::Term& t : a) {
        if (!b.contains(t)) return false;
      }
      return true;
    }
    if (auto* d = s.get<Shape::Disj>()) {
      TermSet a = checks::walk_path(ctx.graph, focus, d->path);
      TermSet b = ctx.graph.objects(focus, d->iri);
      for (const rdf::Term& t : a) {
        if (b.contains(t)) return false;
      }
      return true;
    }
    if (auto* l = s.get<Shape::Lt>()) {
      if (auto r = compare_on_ids(ctx, key, l->path, l->iri, false)) return *r;
      return compare_path_values(ctx.graph, focus, l->path, l->iri, false);
    }
    if (auto* l = s.get<Shape::Le>()) {
      if (auto r = compare_on_ids(ctx, key, l->path, l->iri, true)) return *r;
      return compare_path_values(ctx.graph, focus, l->path, l->iri, true);
    }
    if (auto* u = s.get<Shape::UniqueLang>()) {
      base::FlatHashMap<std::string, int> seen;
      std::vector<dataset::TermId> ids;
      if (ids_along(ctx, key, u->path, ids)) {
        for (dataset::TermId id : ids) {
          if (!unique_lang(ctx.dataset_->term_of(id), seen)) return false;
        }
        return true;
      }
      TermSet values = checks::walk_path(ctx.graph, focus, u->path);
      for (const rdf::Term& v : values) {
        if (!unique_lang(v, seen)) return false;
      }
      return true;
    }
    if (auto* q = s.get<Shape::Sparql>()) {
      if (!ctx.sparql) return false;
      auto rows = shacl_sparql::eval_sparql_constraint(*ctx.sparql, q->constraint, focus);
      return rows.ok() && rows.value().empty();
    }
    return false;
  }

  // The values of a counted path read as ids: no term lookups and the
  // values' keys at hand. A single predicate's values come in id order; a
  // longer path's only when it reaches one node at most, where no order is
  // to keep. False when the walk must take the general road.
  // Pushes the values onto the value stack; pushes nothing when false.
  static bool step_on_ids(Ctx& ctx, FocusKey key, const algebra::Path& path) {
    if (!ctx.dataset_ || key >= Ctx::kOwnKeyStart) return false;
    std::vector<dataset::TermId>& ids = ctx.step_ids_;
    ids.clear();
    if (path.is(algebra::PathKind::Pred)) {
      auto predicate = predicate_id(ctx, path.iri());
      if (!predicate) return true;
      predicate_values(ctx, static_cast<dataset::TermId>(key), *predicate, ids);
    } else {
      auto [entry, fresh] = ctx.id_paths_.try_emplace(&path);
      if (fresh) entry->second = checks::IdPath::compile(*ctx.dataset_, path);
      if (!entry->second) return false;
      entry->second->walk(*ctx.dataset_, static_cast<dataset::TermId>(key), false, ids);
      if (ids.size() > 1) return false;
    }
    for (dataset::TermId id : ids) {
      if (ctx.own_keys_.empty()) {
        ctx.value_stack_.push_back(id);
        continue;
      }
      // A term keyed before the dictionary took it in keeps its own key.
      auto own = ctx.own_keys_.find(ctx.dataset_->term_of(id));
      ctx.value_stack_.push_back(own == ctx.own_keys_.end() ? id : own->second);
    }
    return true;
  }

  // Starts the pair: answers at once (memo, leaf, re-entry, provisional) or
  // pushes a frame.
  static bool enter(Ctx& ctx, ShapeId shape, FocusKey key, bool new_focus, Outcome& out) {
    const algebra::Shape& s = ctx.arena.at(shape);
    // A term test (a leaf) is answered before the shapes are learned.
    if (is_term_test(s) || !memoises(ctx, shape, new_focus)) {
      if (ctx.profile_on) ++ctx.evaluations;
      if (is_leaf(s)) {
        out = {leaf_holds(ctx, s, key), false, kNoLow};
        return true;
      }
      push_frame(ctx, shape, key, s, false);
      return false;
    }
    auto [found, fresh] = ctx.find_or_add(shape, key);
    Slot& slot = *found;
    if (!fresh) {
      switch (slot.state) {
        case PairState::Fails:
        case PairState::Holds:
          if (ctx.profile_on) ++ctx.memo_hits;
          out = {slot.state == PairState::Holds, false, kNoLow};
          return true;
        case PairState::Running: {
          Frame& open = ctx.frames_[slot.at];
          open.reentered = true;
          if (ctx.profile_on) ++ctx.evaluations, ++ctx.assumed;
          out = {optimistic(ctx, shape), false, open.index};
          return true;
        }
        case PairState::Provisional: {
          const Provisional& p = ctx.provisional_[slot.at];
          if (ctx.profile_on) ++ctx.evaluations;
          out = {p.holds, false, p.index};
          return true;
        }
      }
    }
    if (ctx.profile_on) ++ctx.evaluations;
    if (is_leaf(s)) {
      out = {leaf_holds(ctx, s, key), false, kNoLow};
      settle(ctx, slot, out.holds);
      return true;
    }
    slot.state = PairState::Running;
    slot.at = static_cast<std::uint32_t>(ctx.frames_.size());
    push_frame(ctx, shape, key, s, true);
    return false;
  }

  static void push_frame(Ctx& ctx, ShapeId shape, FocusKey key, const algebra::Shape& s, bool memo) {
    Frame frame;
    frame.shape = shape;
    frame.key = key;
    frame.memo = memo;
    frame.index = ctx.next_index_++;
    frame.provisional_start = ctx.provisional_.size();
    frame.values_begin = ctx.value_stack_.size();
    if (auto* c = s.get<algebra::Shape::Count>()) {
      if (!step_on_ids(ctx, key, c->path)) {
        const rdf::Term focus = ctx.term_of_key(key);
        TermSet values = checks::walk_path(ctx.graph, focus, c->path);
        for (const rdf::Term& value : values) ctx.value_stack_.push_back(ctx.key_of(value));
      }
    }
    frame.values_end = ctx.value_stack_.size();
    frame.holds = !s.is<algebra::Shape::Or>();
    if (s.is<algebra::Shape::Or>() || s.is<algebra::Shape::And>()) {
      frame.constants = ctx.constant_members(shape);
      // One look-up for all of them: a member naming the focus decides the
      // Or (holds) or the And (its negation fails); the rest cannot.
      if (frame.constants && !frame.constants->naming(ctx.term_of_key(key)).empty()) {
        frame.holds = !frame.holds;
        frame.done = true;
      }
    }
    ctx.frames_.push_back(std::move(frame));
  }

  static void feed(Ctx& ctx, Frame& f, const Outcome& child) {
    f.tainted |= child.tainted;
    f.low = std::min(f.low, child.low);
    switch (ctx.arena.at(f.shape).tag()) {
      case algebra::ShapeTag::Annotated:
        f.holds = child.holds;
        f.done = true;
        break;
      case algebra::ShapeTag::Not:
        f.holds = !child.holds;
        f.done = true;
        break;
      case algebra::ShapeTag::And:
        if (!child.holds) f.holds = false, f.done = true;
        break;
      case algebra::ShapeTag::Or:
        if (child.holds) f.holds = true, f.done = true;
        break;
      case algebra::ShapeTag::Count:
        if (child.holds) ++f.count;
        break;
      default:
        break;
    }
  }

  // The next child pair of the top frame, or false when the frame is decided.
  // Only a counted value is a new focus.
  static bool next_child(Ctx& ctx, Frame& f, ShapeId& shape, FocusKey& key, bool& new_focus) {
    new_focus = false;
    if (f.done) return false;
    const algebra::Shape& s = ctx.arena.at(f.shape);
    using algebra::Shape;
    if (auto* a = s.get<Shape::Annotated>()) {
      shape = a->shape, key = f.key;
      return true;
    }
    if (auto* n = s.get<Shape::Not>()) {
      shape = n->shape, key = f.key;
      return true;
    }
    const std::vector<ShapeId>* members = nullptr;
    if (auto* a = s.get<Shape::And>()) members = &a->members;
    if (auto* o = s.get<Shape::Or>()) members = &o->members;
    if (members && f.constants) {
      const std::vector<std::uint32_t>& others = f.constants->others();
      if (f.next >= others.size()) return false;
      shape = (*members)[others[f.next++]], key = f.key;
      return true;
    }
    if (members) {
      if (f.next >= members->size()) return false;
      shape = (*members)[f.next++], key = f.key;
      return true;
    }
    if (auto* c = s.get<Shape::Count>()) {
      if (f.next >= f.values_end - f.values_begin) {
        f.holds = !(c->min && f.count < *c->min) && !(c->max && f.count > *c->max);
        return false;
      }
      shape = c->qualifier, key = ctx.value_stack_[f.values_begin + f.next++], new_focus = true;
      return true;
    }
    if (auto* e = s.get<Shape::Expression>()) {
      Outcome acc;
      rdf::Term at = ctx.term_of_key(f.key);  // nested runs may move the frame
      TermSet values = eval_expr(ctx, at, e->expr, acc);
      Frame& top = ctx.frames_.back();  // nested runs may have moved the stack
      top.tainted |= acc.tainted;
      top.low = std::min(top.low, acc.low);
      top.holds = expression_set_holds(values);
      return false;
    }
    return false;
  }

  // Drops the provisional results from start on: they may rest on an
  // assumption that failed, and are evaluated again when asked.
  static void drop_provisional(Ctx& ctx, std::size_t start) {
    for (std::size_t i = start; i < ctx.provisional_.size(); ++i) {
      ctx.erase_slot(ctx.provisional_[i].shape, ctx.provisional_[i].key);
      if (ctx.profile_on) ++ctx.unmemoised;
    }
    ctx.provisional_.resize(start);
  }

  static void commit_provisional(Ctx& ctx, std::size_t start) {
    for (std::size_t i = start; i < ctx.provisional_.size(); ++i) {
      Provisional& p = ctx.provisional_[i];
      settle(ctx, slot_of(ctx, p.shape, p.key), p.holds);
    }
    ctx.provisional_.resize(start);
  }

  // A result on the failing side of its polarity was reached with every open
  // pair assumed on its succeeding side, so it is final; a result on the
  // succeeding side that rests on an open pair stays provisional until the
  // first pair of its group finishes (low not below its own index), which
  // memoises the group. Monotonicity inside a stratified component makes
  // both sound.
  static Outcome finish(Ctx& ctx) {
    Frame f = std::move(ctx.frames_.back());
    ctx.frames_.pop_back();
    ctx.value_stack_.resize(f.values_begin);
    const bool first_of_group = f.low == kNoLow || f.low >= f.index;
    const std::uint64_t low = first_of_group ? kNoLow : f.low;
    if (f.tainted) {
      if (first_of_group) drop_provisional(ctx, f.provisional_start);
      if (f.memo) ctx.erase_slot(f.shape, f.key);
      if (ctx.profile_on) ++ctx.unmemoised;
      return {f.holds, true, low};
    }
    const bool open = f.low != kNoLow || f.reentered;
    if (open && f.holds != optimistic(ctx, f.shape)) {
      if (f.reentered || first_of_group) drop_provisional(ctx, f.provisional_start);
      if (f.memo) settle(ctx, slot_of(ctx, f.shape, f.key), f.holds);
      return {f.holds, false, low};
    }
    if (first_of_group) {
      commit_provisional(ctx, f.provisional_start);
      if (f.memo) settle(ctx, slot_of(ctx, f.shape, f.key), f.holds);
      return {f.holds, false, kNoLow};
    }
    if (!f.memo) return {f.holds, false, low};
    Slot& slot = slot_of(ctx, f.shape, f.key);
    slot.state = PairState::Provisional;
    slot.at = static_cast<std::uint32_t>(ctx.provisional_.size());
    ctx.provisional_.push_back({f.shape, f.key, f.holds, f.index});
    return {f.holds, false, low};
  }

  static std::uint64_t next_index(const Ctx& ctx) { return ctx.next_index_; }

  static Outcome run(Ctx& ctx, ShapeId shape, const rdf::Term& focus) {
    std::size_t base = ctx.frames_.size();
    Outcome out;
    if (enter(ctx, shape, ctx.key_of(focus), true, out)) return out;
    while (true) {
      ShapeId child = 0;
      FocusKey child_key = 0;
      bool new_focus = false;
      if (next_child(ctx, ctx.frames_.back(), child, child_key, new_focus)) {
        Outcome result;
        if (enter(ctx, child, child_key, new_focus, result)) feed(ctx, ctx.frames_.back(), result);
        continue;
      }
      Outcome result = finish(ctx);
      if (ctx.frames_.size() == base) return result;
      feed(ctx, ctx.frames_.back(), result);
    }
  }

  static TermSet call_function(Ctx& ctx, const rdf::Term& focus, const algebra::NodeExpr& expr,
                               Outcome& acc) {
    std::string iri(expr.function_iri().value());
    const parse::lower::SparqlFunctionDef* def = nullptr;
    if (ctx.sparql) {
      for (const auto& f : ctx.sparql->functions()) {
        if (f.iri == iri) def = &f;
      }
    }
    if (!def) {
      note_error(ctx, "function expression <" + iri + "> has no sh:SPARQLFunction definition");
      return {};
    }
    std::vector<std::vector<rdf::Term>> args;
    std::uint64_t combinations = 1;
    for (const algebra::NodeExpr& a : expr.args()) {
      TermSet set = eval_expr(ctx, focus, a, acc);
      args.emplace_back(set.begin(), set.end());
      combinations = set.empty() ? 0 : std::min<std::uint64_t>(combinations * set.size(), ~0ull / 2);
    }
    if (combinations > ctx.limits.max_function_calls) {
      note_error(ctx, "function expression <" + iri + "> would make " +
                          std::to_string(combinations) + " calls, over the limit of " +
                          std::to_string(ctx.limits.max_function_calls));
      acc.tainted = true;
      return {};
    }
    TermSet out;
    std::vector<std::size_t> pick(args.size(), 0);
    for (std::uint64_t n = 0; n < combinations; ++n) {
      shacl_sparql::Bindings bindings;
      for (std::size_t i = 0; i < args.size() && i < def->parameters.size(); ++i) {
        bindings.emplace_back(def->parameters[i], args[i][pick[i]]);
      }
      auto answer = shacl_sparql::call_sparql_function(*ctx.sparql, def->query, bindings);
      if (!answer.ok()) {
        note_error(ctx, "function expression <" + iri + "> failed: " + answer.error().message);
      } else {
        for (rdf::Term& t : answer.value()) out.insert(std::move(t));
      }
      for (std::size_t i = 0; i < pick.size(); ++i) {
        if (++pick[i] < args[i].size()) break;
        pick[i] = 0;
      }
    }
    return out;
  }

  static TermSet eval_expr(Ctx& ctx, const rdf::Term& focus, const algebra::NodeExpr& expr,
                           Outcome& acc) {
    using K = algebra::NodeExprKind;
    switch (expr.kind()) {
      case K::This:
        return TermSet{focus};
      case K::Constant:
        return TermSet{expr.term()};
      case K::Path:
        return checks::walk_path(ctx.graph, focus, expr.path());
      case K::Filter: {
        TermSet input = eval_expr(ctx, focus, expr.input(), acc);
        if (ctx.expression_nesting_ >= ctx.limits.max_expression_nesting) {
          note_error(ctx, "node expression filters nested deeper than the limit of " +
                              std::to_string(ctx.limits.max_expression_nesting));
          acc.tainted = true;
          return {};
        }
        ++ctx.expression_nesting_;
        TermSet out;
        for (const rdf::Term& t : input) {
          Outcome r = run(ctx, expr.shape(), t);
          acc.tainted |= r.tainted;
          acc.low = std::min(acc.low, r.low);
          if (r.holds) out.insert(t);
        }
        --ctx.expression_nesting_;
        return out;
      }
      case K::Intersection: {
        if (expr.members().empty()) return {};
        TermSet out = eval_expr(ctx, focus, expr.members()[0], acc);
        for (std::size_t i = 1; i < expr.members().size(); ++i) {
          TermSet next = eval_expr(ctx, focus, expr.members()[i], acc);
          std::erase_if(out, [&](const rdf::Term& t) { return !next.contains(t); });
        }
        return out;
      }
      case K::Union: {
        TermSet out;
        for (const algebra::NodeExpr& m : expr.members()) {
          TermSet part = eval_expr(ctx, focus, m, acc);
          out.insert(part.begin(), part.end());
        }
        return out;
      }
      case K::Function:
        return call_function(ctx, focus, expr, acc);
    }
    return {};
  }
};

EvaluationContext::EvaluationContext(const dataset::GraphAccess& graph_access,
                                     const algebra::ShapeArena& shape_arena,
                                     algebra::Prefixes prefix_table,
                                     shacl_sparql::SparqlContext* sparql_context,
                                     EvaluationLimits evaluation_limits)
    : graph(graph_access),
      arena(shape_arena),
      prefixes(std::move(prefix_table)),
      sparql(sparql_context),
      limits(evaluation_limits),
      profile_on(dataset::profile_active()) {}

EvaluationContext::EvaluationContext(const dataset::FrozenDataset& dataset,
                                     const algebra::ShapeArena& shape_arena,
                                     algebra::Prefixes prefix_table,
                                     shacl_sparql::SparqlContext* sparql_context,
                                     EvaluationLimits evaluation_limits)
    : EvaluationContext(static_cast<const dataset::GraphAccess&>(dataset), shape_arena,
                        std::move(prefix_table), sparql_context, evaluation_limits) {
  dataset_ = &dataset;
  dictionary_ = &dataset.dictionary();
}

EvaluationContext::FocusKey EvaluationContext::key_of(const rdf::Term& focus) {
  if (!focus.is_null() && focus.node_identity() == last_term_.node_identity()) return last_key_;
  FocusKey key;
  if (auto known = find_key(focus)) {
    key = *known;
  } else {
    key = kOwnKeyStart + own_keys_.size();
    own_keys_.emplace(focus, key);
    own_terms_.push_back(focus);
  }
  last_term_ = focus;
  last_key_ = key;
  return key;
}

void EvaluationContext::assume_key(const rdf::Term& term, dataset::TermId id) {
  // A term keyed before the dictionary took it in keeps its own key.
  if (!own_keys_.empty() && own_keys_.contains(term)) return;
  last_term_ = term;
  last_key_ = id;
}

std::uint32_t EvaluationContext::row_index(FocusKey key) const {
  if (key < kOwnKeyStart) return key < dense_rows_.size() ? dense_rows_[key] : 0;
  auto found = own_rows_.find(key);
  return found == own_rows_.end() ? 0 : found->second;
}

EvaluationContext::Row& EvaluationContext::row_for(FocusKey key) {
  std::uint32_t* at = nullptr;
  if (key < kOwnKeyStart) {
    if (key >= dense_rows_.size()) {
      const std::size_t known = dictionary_ ? dictionary_->size() : 0;
      dense_rows_.resize(std::max<std::size_t>({key + 1, known, dense_rows_.size() * 2}));
    }
    at = &dense_rows_[key];
  } else {
    at = &own_rows_[key];
  }
  if (*at == 0) {
    rows_.emplace_back();
    *at = static_cast<std::uint32_t>(rows_.size());
  }
  return rows_[*at - 1];
}

std::pair<EvaluationContext::Slot*, bool> EvaluationContext::find_or_add(ShapeId shape,
                                                                         FocusKey key) {
  Row& row = row_for(key);
  for (Entry& e : row) {
    if (e.shape == shape) return {&e.slot, false};
  }
  row.push_back({shape, Slot{}});
  return {&row.back().slot, true};
}

EvaluationContext::Slot* EvaluationContext::find_slot(ShapeId shape, FocusKey key) {
  // From the back: the pair asked for is usually one of the last entered.
  Row& row = rows_[row_index(key) - 1];
  for (auto e = row.rbegin(); e != row.rend(); ++e) {
    if (e->shape == shape) return &e->slot;
  }
  return nullptr;
}

void EvaluationContext::erase_slot(ShapeId shape, FocusKey key) {
  const std::uint32_t at = row_index(key);
  if (at == 0) return;
  Row& row = rows_[at - 1];
  for (Entry& e : row) {
    if (e.shape != shape) continue;
    e = row.back();
    row.pop_back();
    return;
  }
}

std::optional<EvaluationContext::FocusKey> EvaluationContext::find_key(const rdf::Term& focus) const {
  // Own keys first: a term the dictionary took in after it was keyed keeps its key.
  if (!own_keys_.empty()) {
    if (auto it = own_keys_.find(focus); it != own_keys_.end()) return it->second;
  }
  if (dictionary_) {
    if (auto id = dictionary_->find_term_id(focus)) return *id;
  }
  return std::nullopt;
}

EvaluationContext::~EvaluationContext() {
  if (!profile_on) return;
  dataset::ContextCounters counters;
  counters.memo_hits = memo_hits;
  counters.evaluations = evaluations;
  counters.memo_stores = memo_stores;
  counters.assumptions = assumed;
  counters.unmemoised = unmemoised;
  counters.memo_entries = memo_size();
  dataset::flush_context_profile(counters);
}

std::optional<bool> EvaluationContext::memoised(ShapeId shape, const rdf::Term& focus) const {
  auto key = find_key(focus);
  if (!key) return std::nullopt;
  const std::uint32_t at = row_index(*key);
  if (at == 0) return std::nullopt;
  for (const Entry& e : rows_[at - 1]) {
    if (e.shape != shape) continue;
    if (e.slot.state == PairState::Holds) return true;
    if (e.slot.state == PairState::Fails) return false;
  }
  return std::nullopt;
}

std::uint64_t EvaluationContext::memo_size() const {
  return settled_;
}

const ConstantMembers* EvaluationContext::constant_members(ShapeId shape) {
  if (constant_slots_.empty()) constant_slots_.assign(arena.size(), 0);
  if (shape >= constant_slots_.size()) return nullptr;
  std::uint32_t& slot = constant_slots_[shape];
  if (slot == 0) {
    std::optional<ConstantMembers> built = ConstantMembers::of(arena, shape);
    if (built) {
      constants_.push_back(std::move(*built));
      slot = static_cast<std::uint32_t>(constants_.size());
    } else {
      slot = kNoConstants;
    }
  }
  return slot == kNoConstants ? nullptr : &constants_[slot - 1];
}

std::optional<bool> value_test_holds(const algebra::Shape& s, const rdf::Term& focus) {
  using algebra::Shape;
  if (auto* c = s.get<Shape::TestConst>()) return focus == c->term;
  if (auto* t = s.get<Shape::TestType>()) return checks::test_value_type(t->value_type, focus);
  if (auto* k = s.get<Shape::TestKind>()) {
    return (focus.is_iri() && k->kinds.iri) || (focus.is_blank() && k->kinds.blank) ||
           (focus.is_literal() && k->kinds.literal);
  }
  return std::nullopt;
}

EvalResult evaluate_shape_atom(EvaluationContext& ctx, const rdf::Term& focus, ShapeId shape) {
  std::uint64_t first = EvaluationContext::Internal::next_index(ctx);
  Outcome r = EvaluationContext::Internal::run(ctx, shape, focus);
  return {r.holds, !r.tainted && (r.low == kNoLow || r.low >= first)};
}

TermSet eval_node_expression_set(EvaluationContext& ctx, const rdf::Term& focus,
                                 const algebra::NodeExpr& expr, bool* assumption_free) {
  Outcome acc;
  TermSet out = EvaluationContext::Internal::eval_expr(ctx, focus, expr, acc);
  if (assumption_free && (acc.tainted || acc.low != kNoLow)) *assumption_free = false;
  return out;
}

bool compare_path_values(const dataset::GraphAccess& graph, const rdf::Term& focus,
                         const algebra::Path& path, const rdf::Term& predicate, bool or_equal) {
  TermSet a = checks::walk_path(graph, focus, path);
  if (a.empty()) return true;
  TermSet b = graph.objects(focus, predicate);
  for (const rdf::Term& x : a) {
    for (const rdf::Term& y : b) {
      checks::ValueOrdering o = checks::compare_literal_values(x, y);
      if (o == checks::ValueOrdering::Less) continue;
      if (or_equal && o == checks::ValueOrdering::Equal) continue;
      return false;
    }
  }
  return true;
}

std::vector<rdf::Term> unexpected_predicates(const dataset::GraphAccess& graph,
                                             const rdf::Term& focus,
                                             const std::vector<rdf::Term>& allowed) {
  std::vector<rdf::Term> out;
  for (const rdf::Term& p : graph.edges(focus)) {
    if (std::find(allowed.begin(), allowed.end(), p) == allowed.end()) out.push_back(p);
  }
  std::sort(out.begin(), out.end(),
            [](const rdf::Term& a, const rdf::Term& b) { return a.value() < b.value(); });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool expression_set_holds(const TermSet& values) {
  if (values.empty()) return false;
  for (const rdf::Term& v : values) {
    if (!v.is_literal() || v.datatype_iri() != kXsdBoolean || v.value() != "true") return false;
  }
  return true;
}

}  // namespace vezuzo::shape_eval
