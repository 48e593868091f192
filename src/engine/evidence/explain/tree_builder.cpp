#include "engine/evidence/explain/tree_builder.h"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>

#include <unordered_set>

#include "base/flat_hash_table.h"

#include "algebra/schema.h"
#include "opt/strata.h"

#include "engine/dataset/profile.h"
#include "engine/shacl_sparql/compiled_constraint.h"
#include "engine/evidence/explain/relational.h"
#include "engine/evidence/explain/term_order.h"
#include "engine/evidence/explain/path_supports.h"

namespace vezuzo::evidence {

namespace {

namespace sh = algebra::shape;
using algebra::Path;
using algebra::Shape;
using evidence::BlockReason;
using evidence::Failure;
using evidence::Satisfaction;
namespace fl = evidence::failure;
namespace sa = evidence::satisfaction;

// The path from the root's node, kept as a trail of the counted paths passed
// on the way down; built into one Path only where a leaf records it. A
// count's frame owns the trail of its values; a trail points at the one
// before it, owned further down the stack.
struct Trail {
  const Trail* prev = nullptr;
  const Path* step = nullptr;
  std::size_t length = 1;
  // The run's number for this sequence of steps (SubtreeShare::trail_key).
  std::uint32_t key = 0;
  mutable std::shared_ptr<const Path> built;
};

using Universals = std::shared_ptr<const std::vector<Universal>>;

std::size_t support_size(const PathSupport& support) {
  if (support.children.empty()) return 1;
  std::size_t n = 0;
  std::vector<const PathSupport*> todo{&support};
  while (!todo.empty()) {
    const PathSupport* s = todo.back();
    todo.pop_back();
    ++n;
    for (const auto& child : s->children) todo.push_back(&child);
  }
  return n;
}

struct Frame {
  ShapeId shape = 0;
  rdf::Term node;
  const Trail* trail = nullptr;
  const PathSupport* produced = nullptr;
  Universals universals;
  bool started = false;
  bool inserted = false;
  bool unrolled = false;
  // A counted value's subtree, looked up in and kept for the run's share.
  bool shareable = false;
  // Whether the subtree read the support from above (an atom records it) or
  // met a pair under evaluation: either ties it to this place in this tree.
  bool uses_produced = false;
  bool assumed = false;
  // Evaluated here (not taken from the share) while shareable.
  bool counted = false;
  // Where the subtree began in the budget, the evaluation counter and the
  // machine's log of pairs.
  std::uint64_t budget_from = 0;
  std::uint64_t evaluations_from = 0;
  std::size_t pairs_from = 0;
  std::size_t next = 0;
  // An And's or Or's constant members: those naming the node are children
  // with the others; the rest are made in combine, only when the tree keeps
  // them (an Or that fails, an And that holds).
  const shape_eval::ConstantMembers* constants = nullptr;
  std::span<const std::uint32_t> naming;
  std::size_t next_naming = 0, next_other = 0;
  std::vector<Evidence> results;
  // Count: the values along the path; the trail and universals of children.
  std::vector<evidence::TermSupport> values;
  std::unique_ptr<Trail> child_trail;
  Universals child_universals;
};

// The members of recursive components that sit on the negated side: the
// component two-coloured by the signs of its internal uses (a negation or an
// upper count bound flips), the first shape of the shapes graph (an
// annotated member) or else the lowest id on the positive side.
std::vector<bool> negated_side(const algebra::ShapeArena& arena) {
  std::vector<bool> out(arena.size(), false);
  algebra::Schema schema;
  schema.arena = arena;
  const opt::Strata strata = opt::compute_strata(schema);
  const auto deps = opt::shape_dependencies(arena);
  std::vector<std::vector<std::pair<ShapeId, bool>>> uses(arena.size());
  for (const auto& d : deps) {
    uses[d.source].push_back({d.target, d.negative});
    uses[d.target].push_back({d.source, d.negative});
  }
  std::vector<std::int8_t> sign(arena.size(), 0);
  for (const auto& component : strata.components) {
    if (!component.recursive) continue;
    std::unordered_set<ShapeId> members(component.members.begin(), component.members.end());
    ShapeId first = component.members.front();
    for (ShapeId m : component.members) {
      if (arena.at(m).is<algebra::shape::Annotated>()) {
        first = m;
        break;
      }
    }
    sign[first] = 1;
    std::vector<ShapeId> todo{first};
    while (!todo.empty()) {
      ShapeId at = todo.back();
      todo.pop_back();
      for (const auto& [other, negative] : uses[at]) {
        if (!members.contains(other) || sign[other] != 0) continue;
        sign[other] = static_cast<std::int8_t>(negative ? -sign[at] : sign[at]);
        todo.push_back(other);
      }
    }
    for (ShapeId m : component.members) out[m] = sign[m] < 0;
  }
  return out;
}

struct PairHash {
  std::size_t operator()(const std::pair<ShapeId, rdf::Term>& p) const {
    return p.second.hash() * 0x9e3779b97f4a7c15ull ^ p.first;
  }
};

using InProgress = base::FlatHashMap<std::pair<ShapeId, rdf::Term>, bool, PairHash>;

}  // namespace

struct SubtreeShare::Scratch {
  std::vector<Frame> stack;
  // Pairs under evaluation; true once a negated-side pair was re-entered
  // and is being evaluated a second time.
  InProgress in_progress;
  // Every pair started, in order, while a subtree that may be kept is open.
  std::vector<std::pair<ShapeId, rdf::Term>> pairs;

  void clear() {
    stack.clear();
    in_progress.clear();
    pairs.clear();
  }
};

namespace {

std::size_t held_count(const std::vector<Evidence>& results) {
  return static_cast<std::size_t>(std::count_if(results.begin(), results.end(), [](const Evidence& e) {
    return e.status() == EvaluationStatus::Pass;
  }));
}

class Machine {
 public:
  Machine(shape_eval::EvaluationContext& ctx, const EvidenceLimits& limits, SubtreeShare* share,
          RootVerdicts* verdicts = nullptr)
      : ctx_(ctx), arena_(ctx.arena), limits_(limits), budget_(limits.max_tree_nodes), share_(share),
        verdicts_(verdicts), scratch_(share ? share->scratch() : own_scratch_), in_progress_(scratch_.in_progress),
        pairs_(scratch_.pairs) {
    scratch_.clear();
  }
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  // The thread's counter is reached through thread-local storage: it is
  // added to once per tree, not once per pair.
  ~Machine() { dataset::evaluation_counter() += evaluations_; }

  base::Result<Evidence> run(const rdf::Term& node, ShapeId shape, const Path& reached_by,
                             const PathSupport* produced_by, Universals universals);

 private:
  // The result of a shape with no children, or none when children follow.
  base::Result<std::optional<Evidence>> start(Frame& f);
  base::Result<Evidence> combine(Frame& f);
  // The next child frame of f, or none when all children are done.
  std::optional<Frame> child_of(Frame& f);
  // Looks up the constant members of f's And or Or that name f's node.
  void find_constants(Frame& f);
  base::Result<Evidence> atom(const Frame& f, bool holds);
  // The member's evidence when its constant does not name the node: a
  // failed atom in an Or, a held negation of one in an And.
  base::Result<Evidence> unnamed_constant(const Frame& f, ShapeId member, bool conjunction);
  // f's results with the unnamed constant members put in their places.
  base::Status add_unnamed_constants(Frame& f, const std::vector<ShapeId>& members,
                                     bool conjunction);
  base::Result<Evidence> closed(const Frame& f, const sh::Closed& closed);
  base::Result<Evidence> sparql(const Frame& f, const sh::Sparql& s);
  base::Result<Evidence> count(Frame& f, const sh::Count& c);
  // Shared by every atom the trail reaches.
  const std::shared_ptr<const Path>& built_path(const Trail& trail);
  // One copy of an atom's shape for all the atoms of this tree (of the run,
  // with a share) that test it.
  const std::shared_ptr<const Shape>& atom_shape(ShapeId shape) {
    if (share_) return share_->atom_shape(arena_, shape);
    std::shared_ptr<const Shape>& copy = atom_shapes_[shape];
    if (!copy) copy = std::make_shared<const Shape>(arena_.at(shape));
    return copy;
  }
  base::Status take(std::uint64_t n) { return budget_.take(n); }
  // The kept subtree of f when it can stand here: none of its pairs is
  // under evaluation now.
  const SubtreeShare::Subtree* shared_subtree(const Frame& f) const;
  void keep_subtree(const Frame& f, const Evidence& result);
  bool negated(ShapeId shape) {
    if (!negated_) negated_ = negated_side(arena_);
    return (*negated_)[shape];
  }

  shape_eval::EvaluationContext& ctx_;
  const algebra::ShapeArena& arena_;
  const EvidenceLimits& limits_;
  TreeBudget budget_;
  std::optional<std::vector<bool>> negated_;
  base::FlatHashMap<ShapeId, std::shared_ptr<const Shape>> atom_shapes_;
  SubtreeShare* share_ = nullptr;
  RootVerdicts* verdicts_ = nullptr;
  SubtreeShare::Scratch own_scratch_;
  SubtreeShare::Scratch& scratch_;
  InProgress& in_progress_;
  std::vector<std::pair<ShapeId, rdf::Term>>& pairs_;
  // Subtrees under evaluation that may be kept: only they need pairs_.
  std::size_t open_shareable_ = 0;
  // Pairs started, for the thread's evaluation counter.
  std::uint64_t evaluations_ = 0;
};

// Smaller subtrees cost less to build again than to keep and copy; larger
// ones are rarely met twice, and on a deep chain every level would copy all
// the levels below it.
constexpr std::uint64_t kMinSharedNodes = 8;
constexpr std::uint64_t kMaxSharedNodes = 1024;

const SubtreeShare::Subtree* Machine::shared_subtree(const Frame& f) const {
  const SubtreeShare::Subtree* kept = share_->subtree(f.shape, f.node, f.trail->key);
  if (kept == nullptr) return nullptr;
  for (const auto& pair : kept->pairs) {
    if (in_progress_.contains(pair)) return nullptr;
  }
  return kept;
}

void Machine::keep_subtree(const Frame& f, const Evidence& result) {
  const std::uint64_t nodes = budget_.used() - f.budget_from;
  if (nodes < kMinSharedNodes || nodes > kMaxSharedNodes || !share_->has_room(nodes)) return;
  SubtreeShare::Subtree kept{result, nodes, evaluations_ - f.evaluations_from,
                             {pairs_.begin() + static_cast<std::ptrdiff_t>(f.pairs_from), pairs_.end()}};
  share_->keep_subtree(f.shape, f.node, f.trail->key, std::move(kept));
}

const std::shared_ptr<const Path>& Machine::built_path(const Trail& trail) {
  if (!trail.built) {
    std::vector<Path> steps;
    steps.reserve(trail.length);
    for (const Trail* t = &trail; t != nullptr; t = t->prev) steps.push_back(*t->step);
    std::reverse(steps.begin(), steps.end());
    trail.built = std::make_shared<const Path>(Path::seq(std::move(steps)));
  }
  return trail.built;
}

base::Result<Evidence> Machine::run(const rdf::Term& node, ShapeId shape, const Path& reached_by,
                                    const PathSupport* produced_by, Universals universals) {
  if (shape >= arena_.size()) return base::fail(unknown_shape_text(shape, arena_.size()));
  Trail root_trail;
  root_trail.step = &reached_by;
  std::vector<Frame>& stack = scratch_.stack;
  Frame root;
  root.shape = shape;
  root.node = node;
  root.trail = &root_trail;
  root.produced = produced_by;
  root.universals = std::move(universals);
  stack.push_back(std::move(root));
  std::optional<Evidence> done;
  while (!stack.empty()) {
    std::optional<Evidence> result;
    {
      Frame& f = stack.back();
      if (!f.started) {
        f.started = true;
        const SubtreeShare::Subtree* kept = f.shareable ? shared_subtree(f) : nullptr;
        if (kept != nullptr) {
          VZ_TRY(take(kept->nodes));
          evaluations_ += kept->evaluations;
          if (open_shareable_ > 0) pairs_.insert(pairs_.end(), kept->pairs.begin(), kept->pairs.end());
          result = kept->evidence;
        } else {
          f.budget_from = budget_.used();
          f.evaluations_from = evaluations_;
          f.pairs_from = pairs_.size();
          ++evaluations_;
          if (f.shareable) {
            f.counted = true;
            ++open_shareable_;
          }
          if (open_shareable_ > 0) pairs_.emplace_back(f.shape, f.node);
          auto [entry, fresh] = in_progress_.try_emplace({f.shape, f.node}, false);
          if (fresh) {
            f.inserted = true;
          } else if (!entry->second && negated(f.shape)) {
            // Assuming a pair on the negated side holds would assume its
            // positive inner pair fails; it is evaluated once more instead, down
            // to the positive pair that is in progress.
            entry->second = true;
            f.unrolled = true;
            f.assumed = true;
          } else {
            VZ_TRY(take(1));
            f.assumed = true;
            result = Evidence::pass(sa::Coinductive{f.shape, f.node});
          }
          if (!result) {
            VZ_ASSIGN_OR_RETURN(result, start(f));
          }
        }
      }
      if (!result) {
        if (std::optional<Frame> child = child_of(f)) {
          stack.push_back(std::move(*child));
          continue;
        }
        VZ_ASSIGN_OR_RETURN(result, combine(f));
      }
      if (f.inserted) in_progress_.erase(std::pair<ShapeId, rdf::Term>(f.shape, f.node));
      if (f.unrolled) in_progress_.find(std::pair<ShapeId, rdf::Term>(f.shape, f.node))->second = false;
      if (f.shareable && f.counted) {
        --open_shareable_;
        if (f.inserted && !f.assumed && !f.uses_produced) keep_subtree(f, *result);
        if (open_shareable_ == 0) pairs_.clear();
      }
      if (verdicts_ && !f.assumed && f.node == node) {
        verdicts_->emplace_back(f.shape, result->status() == EvaluationStatus::Pass);
      }
      if (stack.size() > 1) {
        Frame& parent = stack[stack.size() - 2];
        parent.assumed |= f.assumed;
        // A counted value's subtree reads its own support, not the count's.
        if (!arena_.at(parent.shape).is<sh::Count>()) parent.uses_produced |= f.uses_produced;
      }
    }
    stack.pop_back();
    if (stack.empty()) {
      done = std::move(result);
    } else {
      stack.back().results.push_back(std::move(*result));
    }
  }
  return std::move(*done);
}

// The position of f's next member to evaluate (an And's or Or's), or none
// when all are done.
std::optional<std::uint32_t> member_position(Frame& f, std::size_t size) {
  if (!f.constants) {
    if (f.next >= size) return std::nullopt;
    return static_cast<std::uint32_t>(f.next);
  }
  const std::vector<std::uint32_t>& others = f.constants->others();
  const bool other = f.next_other < others.size();
  const bool named = f.next_naming < f.naming.size();
  if (named && (!other || f.naming[f.next_naming] < others[f.next_other])) {
    return f.naming[f.next_naming++];
  }
  if (other) return others[f.next_other++];
  return std::nullopt;
}

void Machine::find_constants(Frame& f) {
  f.constants = ctx_.constant_members(f.shape);
  if (!f.constants) return;
  f.naming = f.constants->naming(f.node);
  // Its constant members are atoms, which read the node's support.
  f.uses_produced = true;
}

std::optional<Frame> Machine::child_of(Frame& f) {
  const Shape& def = arena_.at(f.shape);
  const std::size_t i = f.next;
  Frame child;
  if (const auto* c = def.get<sh::Count>()) {
    if (i >= f.values.size()) return std::nullopt;
    child.shape = c->qualifier;
    child.node = f.values[i].first;
    child.trail = f.child_trail.get();
    child.produced = &f.values[i].second;
    child.shareable = share_ != nullptr;
  } else {
    if (const auto* a = def.get<sh::Annotated>()) {
      if (i > 0) return std::nullopt;
      child.shape = a->shape;
      child.universals = f.universals;
    } else if (const auto* n = def.get<sh::Not>()) {
      if (i > 0) return std::nullopt;
      child.shape = n->shape;
    } else if (const auto* a = def.get<sh::And>()) {
      auto at = member_position(f, a->members.size());
      if (!at) return std::nullopt;
      child.shape = a->members[*at];
      child.universals = f.child_universals;
    } else if (const auto* o = def.get<sh::Or>()) {
      auto at = member_position(f, o->members.size());
      if (!at) return std::nullopt;
      child.shape = o->members[*at];
      child.universals = f.universals;
    } else {
      return std::nullopt;
    }
    child.node = f.node;
    child.trail = f.trail;
    child.produced = f.produced;
  }
  ++f.next;
  return child;
}

base::Result<std::optional<Evidence>> Machine::start(Frame& f) {
  const Shape& def = arena_.at(f.shape);
  using Tag = algebra::ShapeTag;
  auto decide = [&] { return shape_eval::evaluate_shape_atom(ctx_, f.node, f.shape).holds; };
  auto blocked = [&](BlockReason reason) -> base::Result<std::optional<Evidence>> {
    VZ_TRY(take(1));
    return std::optional<Evidence>(Evidence::pass(sa::Blocked{f.shape, f.node, reason}));
  };
  switch (def.tag()) {
    case Tag::Top:
    case Tag::Pending:
      VZ_TRY(take(1));
      return std::optional<Evidence>(Evidence::pass(sa::Irrefutable{f.shape}));
    case Tag::TestConst:
    case Tag::TestType:
    case Tag::TestKind: {
      f.uses_produced = true;
      // A value test needs no memo: most values are met once.
      VZ_ASSIGN_OR_RETURN(Evidence e, atom(f, *shape_eval::value_test_holds(def, f.node)));
      return std::optional<Evidence>(std::move(e));
    }
    case Tag::Closed: {
      VZ_ASSIGN_OR_RETURN(Evidence e, closed(f, *def.get<sh::Closed>()));
      return std::optional<Evidence>(std::move(e));
    }
    case Tag::Eq:
    case Tag::Disj:
    case Tag::Lt:
    case Tag::Le:
    case Tag::UniqueLang: {
      if (decide()) return blocked(BlockReason::Unsupported);
      VZ_TRY(take(1));
      VZ_ASSIGN_OR_RETURN(Failure failure,
                          relational_witness(ctx_.graph, f.node, f.shape, def, budget_, limits_));
      return std::optional<Evidence>(Evidence::fail(std::move(failure)));
    }
    case Tag::Sparql: {
      if (decide()) return blocked(BlockReason::OpaqueSparql);
      VZ_ASSIGN_OR_RETURN(Evidence e, sparql(f, *def.get<sh::Sparql>()));
      return std::optional<Evidence>(std::move(e));
    }
    case Tag::Expression:
      if (decide()) return blocked(BlockReason::Unsupported);
      VZ_TRY(take(1));
      return std::optional<Evidence>(Evidence::fail(fl::Opaque{f.shape, f.node, {}, std::nullopt}));
    case Tag::And: {
      const std::vector<ShapeId>& members = def.get<sh::And>()->members;
      find_constants(f);
      f.results.reserve(f.constants ? f.naming.size() + f.constants->others().size()
                                    : members.size());
      auto universals = std::make_shared<std::vector<Universal>>();
      if (f.universals) *universals = *f.universals;
      // A constant member is a negated value test, never a universal.
      auto add_universal = [&](ShapeId member) {
        if (auto u = universal_constraint_of(arena_, member)) universals->push_back(std::move(*u));
      };
      if (f.constants) {
        for (std::uint32_t at : f.constants->others()) add_universal(members[at]);
      } else {
        for (ShapeId member : members) add_universal(member);
      }
      f.child_universals = std::move(universals);
      return std::optional<Evidence>();
    }
    case Tag::Count: {
      const auto& c = *def.get<sh::Count>();
      VZ_ASSIGN_OR_RETURN(f.values, path_with_supports(ctx_.graph, f.node, c.path, budget_, limits_));
      f.results.reserve(f.values.size());
      auto trail = std::make_unique<Trail>();
      trail->prev = f.trail;
      trail->step = &c.path;
      trail->length = f.trail->length + 1;
      if (share_) trail->key = share_->trail_key(f.trail->key, &c.path);
      f.child_trail = std::move(trail);
      return std::optional<Evidence>();
    }
    case Tag::Or:
      find_constants(f);
      f.results.reserve(f.constants ? f.naming.size() + f.constants->others().size()
                                    : def.get<sh::Or>()->members.size());
      return std::optional<Evidence>();
    case Tag::Annotated:
    case Tag::Not:
      return std::optional<Evidence>();
  }
  return std::optional<Evidence>();
}

base::Result<Evidence> Machine::atom(const Frame& f, bool holds) {
  const AtomPath reached(built_path(*f.trail));
  std::size_t support = f.produced ? support_size(*f.produced) : 1;
  VZ_TRY(take(1 + f.trail->length + support));
  if (holds) {
    return Evidence::pass(sa::Atom{f.shape, f.node, {f.node}, AtomShape(atom_shape(f.shape)), reached,
                                   f.produced ? *f.produced : PathSupport::empty()});
  }
  std::optional<PathSupport> produced;
  if (f.produced) produced = *f.produced;
  return Evidence::fail(
      fl::Atom{f.shape, f.node, {f.node}, AtomShape(atom_shape(f.shape)), reached, std::move(produced)});
}

base::Result<Evidence> Machine::unnamed_constant(const Frame& f, ShapeId member, bool conjunction) {
  Frame test;
  test.shape = conjunction ? arena_.at(member).get<sh::Not>()->shape : member;
  test.node = f.node;
  test.trail = f.trail;
  test.produced = f.produced;
  VZ_ASSIGN_OR_RETURN(Evidence failed, atom(test, false));
  if (!conjunction) return failed;
  VZ_TRY(take(1));
  auto inner = std::make_unique<Failure>(std::move(std::get<Failure>(failed.verdict)));
  return Evidence::pass(sa::NotHeld{member, f.node, std::move(inner)});
}

base::Status Machine::add_unnamed_constants(Frame& f, const std::vector<ShapeId>& members,
                                            bool conjunction) {
  // Reached only when no constant names the node: the results are the
  // others', in member order.
  const std::vector<std::uint32_t>& others = f.constants->others();
  std::vector<Evidence> all;
  all.reserve(members.size());
  std::size_t next_other = 0;
  for (std::uint32_t i = 0; i < members.size(); ++i) {
    if (next_other < others.size() && others[next_other] == i) {
      all.push_back(std::move(f.results[next_other++]));
      continue;
    }
    VZ_ASSIGN_OR_RETURN(Evidence e, unnamed_constant(f, members[i], conjunction));
    all.push_back(std::move(e));
  }
  f.results = std::move(all);
  return {};
}

base::Result<Evidence> Machine::closed(const Frame& f, const sh::Closed& closed) {
  VZ_TRY(take(1));
  fl::Closed out{f.shape, f.node, {}};
  for (const auto& p : shape_eval::unexpected_predicates(ctx_.graph, f.node, closed.iris)) {
    const auto objects = ctx_.graph.objects(f.node, p);
    std::vector<rdf::Term> sorted(objects.begin(), objects.end());
    std::stable_sort(sorted.begin(), sorted.end(), term_order_less);
    VZ_TRY(take(sorted.size()));
    for (auto& o : sorted) out.offenders.emplace_back(p, std::move(o));
  }
  if (out.offenders.empty()) {
    return Evidence::pass(sa::Blocked{f.shape, f.node, BlockReason::ClosedNeedsAdd});
  }
  return Evidence::fail(std::move(out));
}

base::Result<Evidence> Machine::sparql(const Frame& f, const sh::Sparql& s) {
  VZ_TRY(take(1 + s.constraint.messages.size()));
  fl::Opaque out{f.shape, f.node, s.constraint.messages, std::nullopt};
  if (ctx_.sparql != nullptr) {
    // A query that does not run is explained without rows; one that cannot
    // be prepared leaves the diagnostic out.
    auto rows = shacl_sparql::eval_sparql_constraint(*ctx_.sparql, s.constraint, f.node);
    std::vector<shacl_sparql::ConstraintRow> kept;
    if (rows.ok()) kept = std::move(rows).value();
    auto diagnostic = shacl_sparql::build_sparql_diagnostic(*ctx_.sparql, s.constraint, f.node, kept);
    if (diagnostic.ok()) {
      VZ_TRY(take(diagnostic->results.size() + 1));
      out.diagnostic = std::move(diagnostic).value();
    }
  }
  return Evidence::fail(std::move(out));
}

base::Result<Evidence> Machine::count(Frame& f, const sh::Count& c) {
  VZ_TRY(take(1));
  const std::uint64_t have = held_count(f.results);
  const auto* negated = arena_.at(c.qualifier).get<sh::Not>();
  // The usual outcomes move each value straight into the node they end in;
  // the vectors get exact sizes, as the tree keeps their capacity.
  if (!(c.min && have < *c.min) && !(c.max && have > *c.max)) {
    if (c.max && *c.max == 0 && !c.min && negated != nullptr) {
      sa::ForAllHeld out{f.shape, f.node, c.path, negated->shape, {}};
      out.values.reserve(f.results.size() - have);
      for (std::size_t i = 0; i < f.values.size(); ++i) {
        auto* failure = std::get_if<Failure>(&f.results[i].verdict);
        if (failure == nullptr) continue;
        if (auto* no = std::get_if<fl::Not>(&failure->value)) {
          out.values.push_back({std::move(f.values[i].first), std::move(f.values[i].second), std::move(*no->inner)});
        }
      }
      return Evidence::pass(std::move(out));
    }
    sa::CountHeld out{f.shape, f.node, c.path, c.qualifier, {}, have, c.min, c.max};
    out.matches.reserve(have);
    for (std::size_t i = 0; i < f.values.size(); ++i) {
      if (auto* s = std::get_if<Satisfaction>(&f.results[i].verdict)) {
        out.matches.push_back({std::move(f.values[i].first), std::move(f.values[i].second), std::move(*s)});
      }
    }
    return Evidence::pass(std::move(out));
  }
  std::vector<evidence::QualifiedMatch> qualifying;
  std::vector<evidence::RejectedCandidate> rejected;
  qualifying.reserve(have);
  rejected.reserve(f.results.size() - have);
  for (std::size_t i = 0; i < f.values.size(); ++i) {
    auto& [value, support] = f.values[i];
    auto& verdict = f.results[i].verdict;
    if (auto* s = std::get_if<Satisfaction>(&verdict)) {
      qualifying.push_back({std::move(value), std::move(support), std::move(*s)});
    } else {
      rejected.push_back({std::move(value), std::move(support), std::move(std::get<Failure>(verdict))});
    }
  }
  if (c.min && have < *c.min) {
    fl::CountLow out{f.shape, f.node, c.path, c.qualifier, have, *c.min,
                     std::move(qualifying), std::move(rejected), {}};
    if (f.universals) {
      for (const auto& u : *f.universals) {
        if (u.path == c.path) out.sibling_qualifiers.push_back(u.shape);
      }
    }
    return Evidence::fail(std::move(out));
  }
  fl::CountHigh out{f.shape, f.node, c.path, c.qualifier, {}, *c.max, {}, {}};
  for (auto& m : qualifying) {
    if (*c.max == 0) {
      if (auto* held = std::get_if<sa::NotHeld>(&m.satisfaction.value)) {
        out.per_value.emplace_back(m.value, std::move(*held->inner_fails));
      }
    }
    out.matched.emplace_back(std::move(m.value), std::move(m.path_support));
  }
  for (std::size_t i = *c.max; i < out.matched.size(); ++i) {
    VZ_TRY(take(support_size(out.matched[i].second)));
    out.excess_values.push_back(out.matched[i]);
  }
  return Evidence::fail(std::move(out));
}

base::Result<Evidence> Machine::combine(Frame& f) {
  const Shape& def = arena_.at(f.shape);
  if (def.is<sh::Annotated>()) return std::move(f.results.front());
  if (const auto* c = def.get<sh::Count>()) return count(f, *c);
  VZ_TRY(take(1));
  if (def.is<sh::Not>()) {
    auto& verdict = f.results.front().verdict;
    if (auto* inner = std::get_if<Failure>(&verdict)) {
      return Evidence::pass(
          sa::NotHeld{f.shape, f.node, std::make_unique<Failure>(std::move(*inner))});
    }
    return Evidence::fail(fl::Not{
        f.shape, f.node, std::make_unique<Satisfaction>(std::move(std::get<Satisfaction>(verdict)))});
  }
  if (f.constants && f.naming.empty()) {
    const bool conjunction = def.is<sh::And>();
    const std::size_t held_now = held_count(f.results);
    // The unnamed constants fail in an Or and hold in an And: the tree keeps
    // them only when every other member went the same way.
    if (conjunction ? held_now == f.results.size() : held_now == 0) {
      const auto& members = conjunction ? def.get<sh::And>()->members : def.get<sh::Or>()->members;
      VZ_TRY(add_unnamed_constants(f, members, conjunction));
    }
  }
  std::vector<Satisfaction> passed;
  std::vector<Failure> failed;
  const std::size_t held = held_count(f.results);
  passed.reserve(held);
  failed.reserve(f.results.size() - held);
  for (auto& r : f.results) {
    if (auto* s = std::get_if<Satisfaction>(&r.verdict)) {
      passed.push_back(std::move(*s));
    } else {
      failed.push_back(std::move(std::get<Failure>(r.verdict)));
    }
  }
  if (def.is<sh::And>()) {
    if (!failed.empty()) return Evidence::fail(fl::All{f.shape, f.node, std::move(failed)});
    return Evidence::pass(sa::AllHeld{f.shape, f.node, std::move(passed)});
  }
  // Or.
  if (!passed.empty()) return Evidence::pass(sa::AnyHeld{f.shape, f.node, std::move(passed)});
  return Evidence::fail(fl::Any{f.shape, f.node, std::move(failed)});
}

}  // namespace

std::string unknown_shape_text(ShapeId shape, std::size_t arena_size) {
  return "shape id " + std::to_string(shape) + " is not in the schema (" +
         std::to_string(arena_size) + " shapes)";
}

std::optional<Universal> universal_constraint_of(const algebra::ShapeArena& arena, ShapeId child) {
  auto unwrap = [&](ShapeId id) -> const Shape* {
    // Annotation wrappers cannot form a loop in a built arena, but a bound
    // keeps a malformed one from hanging.
    for (std::size_t guard = 0; guard <= arena.size(); ++guard) {
      if (id >= arena.size()) return nullptr;
      const Shape& s = arena.at(id);
      const auto* a = s.get<sh::Annotated>();
      if (a == nullptr) return &s;
      id = a->shape;
    }
    return nullptr;
  };
  const Shape* s = unwrap(child);
  const auto* c = s ? s->get<sh::Count>() : nullptr;
  if (c == nullptr || !c->max || *c->max != 0) return std::nullopt;
  const Shape* q = unwrap(c->qualifier);
  const auto* n = q ? q->get<sh::Not>() : nullptr;
  if (n == nullptr) return std::nullopt;
  return Universal{c->path, n->shape};
}

base::Result<Evidence> evidence_at(shape_eval::EvaluationContext& ctx, const rdf::Term& node,
                                    ShapeId shape, const algebra::Path& reached_by,
                                    const PathSupport* produced_by,
                                    const std::vector<Universal>& sibling_universals,
                                    const EvidenceLimits& limits) {
  Machine machine(ctx, limits, nullptr);
  Universals universals;
  if (!sibling_universals.empty()) {
    universals = std::make_shared<const std::vector<Universal>>(sibling_universals);
  }
  return machine.run(node, shape, reached_by, produced_by, std::move(universals));
}

const std::shared_ptr<const algebra::Shape>& SubtreeShare::atom_shape(const algebra::ShapeArena& arena,
                                                                       ShapeId shape) {
  std::shared_ptr<const algebra::Shape>& copy = shapes_[shape];
  if (!copy) copy = std::make_shared<const algebra::Shape>(arena.at(shape));
  return copy;
}

SubtreeShare::SubtreeShare() : scratch_(std::make_unique<Scratch>()) {}
SubtreeShare::~SubtreeShare() = default;

std::uint32_t SubtreeShare::trail_key(std::uint32_t prev, const algebra::Path* step) {
  auto [at, fresh] = trails_.try_emplace({prev, step}, 0);
  if (fresh) at->second = static_cast<std::uint32_t>(trails_.size());
  return at->second;
}

const SubtreeShare::Subtree* SubtreeShare::subtree(ShapeId shape, const rdf::Term& node,
                                                   std::uint32_t trail) const {
  auto at = subtrees_.find(SubtreeKey{shape, trail, node});
  return at == subtrees_.end() ? nullptr : &at->second;
}

void SubtreeShare::keep_subtree(ShapeId shape, const rdf::Term& node, std::uint32_t trail,
                                Subtree subtree) {
  if (!has_room(subtree.nodes)) return;
  auto [at, fresh] = subtrees_.try_emplace(SubtreeKey{shape, trail, node}, std::move(subtree));
  if (fresh) kept_nodes_ += at->second.nodes;
}

base::Result<Evidence> evidence_of(shape_eval::EvaluationContext& ctx, const rdf::Term& node,
                                  ShapeId shape, const EvidenceLimits& limits, SubtreeShare* share,
                                  RootVerdicts* verdicts) {
  static const Path kId = Path::id();
  if (verdicts) verdicts->clear();
  Machine machine(ctx, limits, share, verdicts);
  return machine.run(node, shape, kId, nullptr, nullptr);
}

}  // namespace vezuzo::evidence
