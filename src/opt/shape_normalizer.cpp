/*
 * Rewrites source shapes into a second arena where structurally equal shapes share one id and
 * logical simplifications have been applied. rewrite drives a stack over the source graph,
 * finishes children before parents and records results in memo_, which the selector, rule and node
 * expression functions build on. Shapes outside cycles go through finish_rewrite and the
 * simplifying builders; shapes on a cycle get a placeholder id first and a plain structural copy
 * later. Ids passed to the builders belong to the new arena, ids passed to rewrite to the source,
 * and the two must not be mixed.
 */
#include "opt/shape_normalizer.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "algebra/value_type_conjunction.h"
#include "base/result.h"
#include "opt/node_expr_filters.h"
#include "opt/path_normal.h"

namespace vezuzo::opt {

using algebra::NodeExpr;
using algebra::NodeKindSet;
using algebra::Path;
using algebra::PathKind;
using algebra::Rule;
using algebra::Selector;
using algebra::Shape;
using algebra::ShapeTag;
using algebra::ValueType;

// The intern table stores ids only; its hash and equality objects read the shapes through a
// pointer to arena_, so arena_ must stay at the same address while the table is in use.
Normalizer::Normalizer(const algebra::Schema& source, const Strata& strata)
    : source_(source),
      memo_(source.arena.size(), kNone),
      interned_(16, InternHash{&arena_}, InternEq{&arena_}),
      recursive_(source.arena.size(), false),
      in_progress_(source.arena.size(), false) {
  for (const StrataComponent& c : strata.components) {
    if (!c.recursive) continue;
    for (ShapeId id : c.members) {
      if (id < recursive_.size()) recursive_[id] = true;
    }
  }
}

std::optional<ShapeId> Normalizer::memo(ShapeId source_id) const {
  if (source_id >= memo_.size() || memo_[source_id] == kNone) return std::nullopt;
  return memo_[source_id];
}

// 0 is a filler for a child without a result. In finish_rewrite that can be the qualifier of an
// unbounded Count, and count returns top before it looks at the qualifier.
ShapeId Normalizer::memo_or_zero(ShapeId source_id) const {
  ShapeId id = memo_[source_id];
  return id == kNone ? 0 : id;
}

// Equal shapes must get equal ids, since the builders compare members by id. Placeholders do not
// enter the table: their content is set later, which would change their hash.
ShapeId Normalizer::intern(Shape shape) {
  auto found = interned_.find(shape);
  if (found != interned_.end()) return *found;
  ShapeId id = arena_.push(std::move(shape));
  // Inserted after the push, as hashing the id looks up its shape in arena_.
  interned_.insert(id);
  return id;
}

ShapeId Normalizer::top() {
  if (top_ == kNone) top_ = intern(Shape::Top{});
  return top_;
}

ShapeId Normalizer::bottom() {
  ShapeId t = top();
  return intern(Shape::Not{t});
}

bool Normalizer::is_bottom(ShapeId id) const {
  const auto* n = arena_.at(id).get<Shape::Not>();
  return n && arena_.at(n->shape).is<Shape::Top>();
}

// Finds a member together with its Not, such as ids 4 and 7 where 7 is Not of 4. Complements
// written in another form, such as two TestKind shapes, are not detected here.
bool Normalizer::complement_present(const std::vector<ShapeId>& members) const {
  // The callers' lists are already sorted; others are sorted in a copy.
  std::vector<ShapeId> copy;
  const std::vector<ShapeId>* sorted = &members;
  if (!std::is_sorted(members.begin(), members.end())) {
    copy = members;
    std::sort(copy.begin(), copy.end());
    sorted = &copy;
  }
  for (ShapeId m : members) {
    const auto* n = arena_.at(m).get<Shape::Not>();
    if (n && std::binary_search(sorted->begin(), sorted->end(), n->shape)) return true;
  }
  return false;
}

namespace {

// Sorted, duplicate-free lists make conjunctions with the same members equal, whatever order they
// were written in, so intern can merge them.
void sort_unique(std::vector<ShapeId>& ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

// An And's or Or's members, each mapped.
template <class Map>
std::vector<ShapeId> mapped_members(const Shape& shape, Map map) {
  const auto& src = shape.is<Shape::And>() ? shape.get<Shape::And>()->members
                                           : shape.get<Shape::Or>()->members;
  std::vector<ShapeId> members;
  members.reserve(src.size());
  for (ShapeId m : src) members.push_back(map(m));
  return members;
}

struct CountKey {
  Path path;
  ShapeId qualifier;
  std::optional<std::uint64_t> min, max;
};

}  // namespace

// Builds a conjunction in passes: flatten, merge counts, combine value types, intersect node
// kinds, then drop Top and look for contradictions. The check for bottom has to follow the three
// merging passes, because each of them can add one to members.
ShapeId Normalizer::and_(const std::vector<ShapeId>& given) {
  // Flatten one level.
  std::vector<ShapeId> flat;
  flat.reserve(given.size());
  for (ShapeId m : given) {
    if (const auto* a = arena_.at(m).get<Shape::And>()) {
      flat.insert(flat.end(), a->members.begin(), a->members.end());
    } else {
      flat.push_back(m);
    }
  }
  // Merge counts over the same path and qualifier.
  std::vector<ShapeId> members;
  std::vector<CountKey> keys;
  // Keys by path hash; equal hashes are told apart by comparing.
  std::unordered_map<std::size_t, std::vector<std::size_t>> key_index;
  bool any_count = false;
  for (ShapeId m : flat) {
    const auto* c = arena_.at(m).get<Shape::Count>();
    if (!c) {
      members.push_back(m);
      continue;
    }
    any_count = true;
    std::vector<std::size_t>& slots = key_index[c->path.hash()];
    CountKey* key = nullptr;
    for (std::size_t slot : slots) {
      if (keys[slot].qualifier == c->qualifier && keys[slot].path == c->path) key = &keys[slot];
    }
    if (!key) {
      slots.push_back(keys.size());
      keys.push_back({c->path, c->qualifier, c->min, c->max});
      continue;
    }
    // Both ranges must hold, so the larger min and the smaller max win: 1 to 5 with at least 3
    // gives 3 to 5. A missing bound restricts nothing.
    if (c->min) key->min = key->min ? std::max(*key->min, *c->min) : *c->min;
    if (c->max) key->max = key->max ? std::min(*key->max, *c->max) : *c->max;
  }
  if (any_count) {
    // Rebuilt through count so that a clash is caught: at least 4 merged with at most 2 gives min
    // 4, max 2 and thus bottom. Doing it after the loop also means nothing is pushed to arena_
    // while c points into it.
    for (CountKey& k : keys) members.push_back(count(std::move(k.path), k.min, k.max, k.qualifier));
  }
  // Combine value types.
  std::vector<ValueType> types;
  std::vector<ShapeId> rest;
  rest.reserve(members.size());
  for (ShapeId m : members) {
    if (const auto* t = arena_.at(m).get<Shape::TestType>()) {
      types.push_back(t->value_type);
    } else {
      rest.push_back(m);
    }
  }
  members = std::move(rest);
  if (!types.empty()) {
    // No result is treated as a contradiction between the types, while Any restricts nothing and
    // adds no member.
    std::optional<ValueType> vt = algebra::normalize_value_type(algebra::value_type_and(std::move(types)));
    if (!vt) {
      members.push_back(bottom());
    } else if (!vt->is<ValueType::Any>()) {
      members.push_back(intern(Shape::TestType{std::move(*vt)}));
    }
  }
  // Intersect node kinds.
  bool any_kind = false;
  // All three kinds is the neutral start. IRI or blank meeting blank or literal leaves blank
  // alone; nothing left is bottom, and all three left adds no member.
  NodeKindSet kinds{true, true, true};
  rest.clear();
  for (ShapeId m : members) {
    if (const auto* k = arena_.at(m).get<Shape::TestKind>()) {
      any_kind = true;
      kinds.iri = kinds.iri && k->kinds.iri;
      kinds.blank = kinds.blank && k->kinds.blank;
      kinds.literal = kinds.literal && k->kinds.literal;
    } else {
      rest.push_back(m);
    }
  }
  members = std::move(rest);
  if (any_kind) {
    bool full = kinds.iri && kinds.blank && kinds.literal;
    if (kinds.empty()) {
      members.push_back(bottom());
    } else if (!full) {
      members.push_back(intern(Shape::TestKind{kinds}));
    }
  }
  // Top drops out; bottom absorbs.
  rest.clear();
  for (ShapeId m : members) {
    if (arena_.at(m).is<Shape::Top>()) continue;
    if (is_bottom(m)) return bottom();
    rest.push_back(m);
  }
  members = std::move(rest);
  // Sorting comes before the complement test, which searches the list by bisection and would
  // otherwise sort a copy.
  if (members.size() >= 2) sort_unique(members);
  if (complement_present(members)) return bottom();
  if (members.empty()) return top();
  if (members.size() == 1) return members[0];
  return intern(Shape::And{std::move(members)});
}

// The dual of and_: bottom drops out, Top absorbs, and a member beside its Not gives top. Counts,
// value types and node kinds stay separate members here, since merging by intersection is valid
// only for a conjunction.
ShapeId Normalizer::or_(const std::vector<ShapeId>& given) {
  std::vector<ShapeId> members;
  members.reserve(given.size());
  for (ShapeId m : given) {
    if (is_bottom(m)) continue;
    const Shape& shape = arena_.at(m);
    if (const auto* o = shape.get<Shape::Or>()) {
      members.insert(members.end(), o->members.begin(), o->members.end());
      continue;
    }
    if (shape.is<Shape::Top>()) return top();
    members.push_back(m);
  }
  if (members.size() >= 2) sort_unique(members);
  if (complement_present(members)) return top();
  if (members.empty()) return bottom();
  if (members.size() == 1) return members[0];
  return intern(Shape::Or{std::move(members)});
}

// The order of the tests matters. Trivial bounds are handled before the qualifier is looked at,
// because rewrite may leave a filler id there, and clashing bounds before the Id case, which
// relies on min not exceeding max.
ShapeId Normalizer::count(Path path, std::optional<std::uint64_t> min,
                          std::optional<std::uint64_t> max, ShapeId qualifier) {
  bool demanding = min && *min > 0;
  if (!max && !demanding) return top();
  if (min && max && *min > *max) return bottom();
  // An empty alternative reaches no values, so the count is 0: at least 1 fails, at most 3 holds.
  // A bottom qualifier matches no value and is treated alike below.
  if (path.is(PathKind::Alt) && path.parts().empty()) return demanding ? bottom() : top();
  if (is_bottom(qualifier)) return demanding ? bottom() : top();
  if (!path.is(PathKind::Id)) return intern(Shape::Count{std::move(path), min, max, qualifier});
  // Over the empty path the focus node is the only value.
  if (min) {
    if (*min >= 2) return bottom();
    if (*min == 1) return qualifier;
  }
  if (max && *max == 0) return not_(qualifier);
  // Left over are a min of 0 or none with a max of 1 or more, which a single value always meets.
  return top();
}

// The negation of 2 to 5 is at most 1 or at least 6. A min of 0 and a max at the largest 64-bit
// value exclude nothing, so they add no branch, which also avoids wrapping; with no branch at all
// or_ returns bottom.
ShapeId Normalizer::negate_count(const Shape::Count& c) {
  std::vector<ShapeId> list;
  if (c.min && *c.min > 0) list.push_back(count(c.path, std::nullopt, *c.min - 1, c.qualifier));
  if (c.max && *c.max < std::numeric_limits<std::uint64_t>::max()) {
    list.push_back(count(c.path, *c.max + 1, std::nullopt, c.qualifier));
  }
  return or_(list);
}

// The negation of shapes that need no negation of their members first;
// nothing for And and Or.
std::optional<ShapeId> Normalizer::negate_directly(ShapeId x) {
  const Shape& shape = arena_.at(x);
  if (const auto* n = shape.get<Shape::Not>()) return n->shape;
  // A placeholder's shape may still be pending, so it is wrapped instead of expanded; this also
  // stops not_ from walking round a cycle.
  if (placeholders_.count(x)) return intern(Shape::Not{x});
  auto known = negations_.find(x);
  if (known != negations_.end()) return known->second;
  switch (shape.tag()) {
    case ShapeTag::TestKind: {
      NodeKindSet k = shape.get<Shape::TestKind>()->kinds;
      if (k.iri && k.blank && k.literal) return bottom();
      return intern(Shape::TestKind{NodeKindSet{!k.iri, !k.blank, !k.literal}});
    }
    case ShapeTag::And:
    case ShapeTag::Or: return std::nullopt;
    case ShapeTag::Count: {
      // Copied because negate_count pushes new shapes into arena_ while it still reads c.
      Shape::Count c = *shape.get<Shape::Count>();
      return negate_count(c);
    }
    default: return intern(Shape::Not{x});
  }
}

ShapeId Normalizer::not_(ShapeId x) {
  if (auto direct = negate_directly(x)) return *direct;
  // De Morgan over nested conjunctions and disjunctions, with an explicit
  // stack; results of non-placeholder ids are remembered.
  struct Frame {
    Frame(ShapeId i, bool a, std::vector<ShapeId> m) : id(i), is_and(a), members(std::move(m)) {}
    ShapeId id;
    bool is_and;
    std::vector<ShapeId> members;
    std::size_t next = 0;
    std::vector<ShapeId> negated;
  };
  // Expects an And or Or, the two kinds negate_directly declines. The frame copies the members, so
  // later pushes to arena_ do not affect the walk.
  auto open = [this](ShapeId id) {
    const Shape& s = arena_.at(id);
    if (const auto* a = s.get<Shape::And>()) return Frame{id, true, a->members};
    return Frame{id, false, s.get<Shape::Or>()->members};
  };
  std::vector<Frame> stack;
  stack.push_back(open(x));
  while (true) {
    Frame& f = stack.back();
    if (f.next < f.members.size()) {
      ShapeId m = f.members[f.next++];
      if (auto direct = negate_directly(m)) {
        f.negated.push_back(*direct);
      } else {
        stack.push_back(open(m));
      }
      continue;
    }
    ShapeId result = f.is_and ? or_(f.negated) : and_(f.negated);
    negations_[f.id] = result;
    stack.pop_back();
    if (stack.empty()) return result;
    stack.back().negated.push_back(result);
  }
}

// Lists the source ids whose results a shape needs. The order is significant, as rewrite visits
// them in it and so decides the numbering of new ids.
std::vector<ShapeId> Normalizer::children_of(ShapeId s) const {
  const Shape& shape = source_.arena.at(s);
  switch (shape.tag()) {
    case ShapeTag::Annotated: return {shape.get<Shape::Annotated>()->shape};
    case ShapeTag::Not: return {shape.get<Shape::Not>()->shape};
    case ShapeTag::And: return shape.get<Shape::And>()->members;
    case ShapeTag::Or: return shape.get<Shape::Or>()->members;
    case ShapeTag::Count: return {shape.get<Shape::Count>()->qualifier};
    case ShapeTag::Expression: {
      std::vector<ShapeId> refs;
      filter_shapes_input_first(shape.get<Shape::Expression>()->expr, refs);
      return refs;
    }
    default: return {};
  }
}

// Fills the placeholder in place, so references already handed out stay valid. No simplifying
// builder is used: a child on the same cycle may still be pending, and simplifying could return
// another id than the one promised.
ShapeId Normalizer::finish_copy(ShapeId s, ShapeId placeholder) {
  const Shape& shape = source_.arena.at(s);
  Shape copy;
  switch (shape.tag()) {
    case ShapeTag::Annotated: {
      const auto* a = shape.get<Shape::Annotated>();
      copy = Shape::Annotated{a->severity, a->messages, memo_or_zero(a->shape)};
      break;
    }
    case ShapeTag::Not: copy = Shape::Not{memo_or_zero(shape.get<Shape::Not>()->shape)}; break;
    case ShapeTag::And:
    case ShapeTag::Or: {
      std::vector<ShapeId> members =
          mapped_members(shape, [this](ShapeId m) { return memo_or_zero(m); });
      sort_unique(members);
      if (shape.is<Shape::And>()) {
        copy = Shape::And{std::move(members)};
      } else {
        copy = Shape::Or{std::move(members)};
      }
      break;
    }
    case ShapeTag::Count: {
      const auto* c = shape.get<Shape::Count>();
      copy = Shape::Count{normalize_path(c->path), c->min, c->max, memo_or_zero(c->qualifier)};
      break;
    }
    case ShapeTag::Expression:
      copy = Shape::Expression{map_filter_shapes(shape.get<Shape::Expression>()->expr,
                                                 [this](ShapeId r) { return memo_or_zero(r); })};
      break;
    default: copy = shape; break;  // no dependencies, so never recursive
  }
  arena_.set(placeholder, std::move(copy));
  return placeholder;
}

// Runs after the children, so memo_or_zero finds their results. The builders may return an id that
// already exists, even a child's own, for example for an And whose members all reduce to one.
ShapeId Normalizer::finish_rewrite(ShapeId s) {
  const Shape& shape = source_.arena.at(s);
  switch (shape.tag()) {
    case ShapeTag::Annotated: {
      const auto* a = shape.get<Shape::Annotated>();
      return intern(Shape::Annotated{a->severity, a->messages, memo_or_zero(a->shape)});
    }
    case ShapeTag::Top: return top();
    case ShapeTag::TestType: {
      std::optional<ValueType> vt = algebra::normalize_value_type(shape.get<Shape::TestType>()->value_type);
      if (!vt) return bottom();
      if (vt->is<ValueType::Any>()) return top();
      return intern(Shape::TestType{std::move(*vt)});
    }
    case ShapeTag::Eq: {
      const auto* e = shape.get<Shape::Eq>();
      return intern(Shape::Eq{normalize_path(e->path), e->iri});
    }
    case ShapeTag::Disj: {
      const auto* e = shape.get<Shape::Disj>();
      return intern(Shape::Disj{normalize_path(e->path), e->iri});
    }
    case ShapeTag::Lt: {
      const auto* e = shape.get<Shape::Lt>();
      return intern(Shape::Lt{normalize_path(e->path), e->iri});
    }
    case ShapeTag::Le: {
      const auto* e = shape.get<Shape::Le>();
      return intern(Shape::Le{normalize_path(e->path), e->iri});
    }
    case ShapeTag::UniqueLang:
      return intern(Shape::UniqueLang{normalize_path(shape.get<Shape::UniqueLang>()->path)});
    case ShapeTag::Not: return not_(memo_or_zero(shape.get<Shape::Not>()->shape));
    case ShapeTag::And:
    case ShapeTag::Or: {
      std::vector<ShapeId> members =
          mapped_members(shape, [this](ShapeId m) { return memo_or_zero(m); });
      return shape.is<Shape::And>() ? and_(members) : or_(members);
    }
    case ShapeTag::Count: {
      const auto* c = shape.get<Shape::Count>();
      return count(normalize_path(c->path), c->min, c->max, memo_or_zero(c->qualifier));
    }
    case ShapeTag::Expression:
      return intern(Shape::Expression{map_filter_shapes(
          shape.get<Shape::Expression>()->expr, [this](ShapeId r) { return memo_or_zero(r); })});
    default: return intern(shape);  // Pending, TestConst, TestKind, Closed, Sparql
  }
}

struct Normalizer::RewriteFrame {
  ShapeId source;
  ShapeId placeholder;  // kNone unless a recursive copy
  std::vector<ShapeId> children;
  std::size_t next = 0;
};

ShapeId Normalizer::rewrite(ShapeId root) {
  source_.arena.at(root);  // checks the id
  if (memo_[root] != kNone) return memo_[root];
  // Children are rewritten before their parent, in the order a recursive
  // rewrite would meet them, so ids are issued in that order.
  std::vector<RewriteFrame> stack;
  std::vector<bool>& in_progress = in_progress_;
  auto enter = [&](ShapeId s) {
    ShapeId placeholder = kNone;
    if (recursive_[s]) {
      placeholder = arena_.pending();
      // Recorded before the children are visited, so a reference back to s resolves to the
      // placeholder instead of entering s again.
      memo_[s] = placeholder;
      placeholders_.insert(placeholder);
    } else {
      in_progress[s] = true;
    }
    stack.push_back({s, placeholder, children_of(s)});
  };
  enter(root);
  while (true) {
    RewriteFrame& f = stack.back();
    if (f.next < f.children.size()) {
      ShapeId child = f.children[f.next++];
      source_.arena.at(child);
      // Covers finished shapes and recursive ones still in progress, whose memo entry is the
      // placeholder.
      if (memo_[child] != kNone) continue;
      if (in_progress[child]) {
        // A cycle without dependency edges can only pass through a Count
        // with no bounds, which is Top whatever its qualifier.
        const auto* c = source_.arena.at(f.source).get<Shape::Count>();
        VZ_CHECK(c && !c->min && !c->max, "shape cycle missing from the strata");
        continue;
      }
      // f is not used after this call, which may reallocate the stack.
      enter(child);
      continue;
    }
    ShapeId s = f.source;
    ShapeId result = f.placeholder != kNone ? finish_copy(s, f.placeholder) : finish_rewrite(s);
    memo_[s] = result;
    in_progress[s] = false;
    stack.pop_back();
    if (stack.empty()) return result;
  }
}

std::vector<ShapeId> Normalizer::rewrite_children(const std::vector<ShapeId>& source_ids) {
  std::vector<ShapeId> out;
  out.reserve(source_ids.size());
  for (ShapeId s : source_ids) out.push_back(rewrite(s));
  sort_unique(out);
  return out;
}

NodeExpr Normalizer::rewrite_node_expr(const NodeExpr& expr) {
  std::vector<ShapeId> refs;
  // Every referenced shape must be in the memo before the mapping, which only looks results up.
  filter_shapes_input_first(expr, refs);
  for (ShapeId r : refs) rewrite(r);
  return map_filter_shapes(expr, [this](ShapeId r) { return memo_or_zero(r); });
}

Selector Normalizer::rewrite_selector(const Selector& selector) {
  const auto* hp = selector.get<Selector::HasPath>();
  if (!hp) return selector;
  // Normalising first cancels nested inversions, so the tests below see a bare predicate or a
  // single Inverse around one.
  Path path = normalize_path(hp->path);
  ShapeId shape = rewrite(hp->shape);
  // A path whose values need not meet anything asks only that a value exists: one forward
  // predicate becomes HasOut, one inverse predicate HasIn. Longer paths keep HasPath even with
  // Top.
  if (arena_.at(shape).is<Shape::Top>()) {
    if (path.is(PathKind::Pred)) return Selector::HasOut{path.iri()};
    if (path.is(PathKind::Inverse) && path.inner().is(PathKind::Pred)) {
      return Selector::HasIn{path.inner().iri()};
    }
  }
  return Selector::HasPath{std::move(path), shape};
}

Rule Normalizer::rewrite_rule(const Rule& rule) {
  Rule out;
  out.selector = rewrite_selector(rule.selector);
  out.conditions.reserve(rule.conditions.size());
  for (ShapeId c : rule.conditions) out.conditions.push_back(rewrite(c));
  if (const auto* t = rule.head.get<algebra::RuleHead::Triple>()) {
    // Separate statements fix the order of the three rewrites and with it the numbering of new
    // ids.
    NodeExpr subject = rewrite_node_expr(t->subject);
    NodeExpr predicate = rewrite_node_expr(t->predicate);
    NodeExpr object = rewrite_node_expr(t->object);
    out.head = algebra::RuleHead::Triple{std::move(subject), std::move(predicate), std::move(object)};
  } else {
    out.head = rule.head;
  }
  out.order = rule.order;
  out.deactivated = rule.deactivated;
  return out;
}

}  // namespace vezuzo::opt
