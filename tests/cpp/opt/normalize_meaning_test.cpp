// Random small acyclic schemas keep their meaning through normalisation and
// planning: every shape, and every statement's focus nodes, evaluate the same
// on random small graphs. The evaluator below reads the unnormalised shapes
// directly.

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "opt/normalize_schema.h"
#include "opt/plan.h"
#include "opt_fixtures.h"

namespace vezuzo::opt {
namespace {

using algebra::NodeKindSet;
using algebra::Path;
using algebra::PathKind;
using algebra::Schema;
using algebra::Selector;
using algebra::Shape;
using algebra::ShapeArena;
using algebra::ValueType;
using rdf::Term;
using testing::ex;

const char* kXsdString = "http://www.w3.org/2001/XMLSchema#string";
const char* kXsdInteger = "http://www.w3.org/2001/XMLSchema#integer";

struct Triple {
  Term s, p, o;
};
using Graph = std::vector<Triple>;
using NodeSet = std::set<Term>;

// Follows one edge from all nodes in the set, to objects when going forward and to subjects when
// inverse. The result is a set, so a value reached through several triples appears once, which the
// Count evaluation relies on.
NodeSet step(const Graph& g, const NodeSet& from, const Term& p, bool inverse) {
  NodeSet out;
  for (const Triple& t : g) {
    if (!(t.p == p)) continue;
    if (!inverse && from.count(t.s)) out.insert(t.o);
    if (inverse && from.count(t.o)) out.insert(t.s);
  }
  return out;
}

// Evaluates a path from a whole set of nodes. Inversion is a flag passed down rather than a
// rewritten path: Inverse flips it, so a double inverse cancels out, and the flag reaches the
// single edges in step.
NodeSet walk(const Graph& g, const NodeSet& from, const Path& path, bool inverse) {
  switch (path.kind()) {
    case PathKind::Id: return from;
    case PathKind::Pred: return step(g, from, path.iri(), inverse);
    case PathKind::Inverse: return walk(g, from, path.inner(), !inverse);
    case PathKind::Seq: {
      NodeSet cur = from;
      if (!inverse) {
        for (const Path& part : path.parts()) cur = walk(g, cur, part, inverse);
      } else {
        // An inverted sequence runs its parts from last to first: ^(p/q) goes back over q, then
        // over p. An empty sequence returns the starting set.
        for (std::size_t i = path.parts().size(); i-- > 0;) cur = walk(g, cur, path.parts()[i], inverse);
      }
      return cur;
    }
    case PathKind::Alt: {
      // With no alternatives the result stays empty, which the generator can produce.
      NodeSet out;
      for (const Path& part : path.parts()) {
        NodeSet r = walk(g, from, part, inverse);
        out.insert(r.begin(), r.end());
      }
      return out;
    }
    case PathKind::Star: {
      // Starting with the whole input in seen gives the zero-length match. Only nodes not seen
      // before enter the next frontier, so the loop ends on cyclic graphs too.
      NodeSet seen = from, frontier = from;
      while (!frontier.empty()) {
        NodeSet next;
        for (const Term& n : walk(g, frontier, path.inner(), inverse)) {
          if (seen.insert(n).second) next.insert(n);
        }
        frontier = std::move(next);
      }
      return seen;
    }
  }
  return {};
}

// Decides by plain recursion whether a node satisfies a shape. There is no cycle check, so shape
// references must be acyclic, as the generator guarantees for its own schemas.
bool conforms(const Graph& g, const ShapeArena& a, algebra::ShapeId id, const Term& node) {
  const Shape& shape = a.at(id);
  switch (shape.tag()) {
    case algebra::ShapeTag::Top: return true;
    case algebra::ShapeTag::Annotated: return conforms(g, a, shape.get<Shape::Annotated>()->shape, node);
    case algebra::ShapeTag::TestConst: return shape.get<Shape::TestConst>()->term == node;
    case algebra::ShapeTag::TestKind: {
      NodeKindSet k = shape.get<Shape::TestKind>()->kinds;
      return (node.is_iri() && k.iri) || (node.is_blank() && k.blank) || (node.is_literal() && k.literal);
    }
    case algebra::ShapeTag::TestType: {
      const ValueType& vt = shape.get<Shape::TestType>()->value_type;
      std::vector<const ValueType*> parts;
      // The generator makes only a single datatype or Any, so a conjunction can only come from a
      // normalised or planned arena.
      if (const auto* all = vt.get<ValueType::And>()) {
        for (const auto& m : all->members) parts.push_back(&m);
      } else {
        parts.push_back(&vt);
      }
      for (const ValueType* part : parts) {
        // Only a datatype can reject a node; Any lets everything through, even an IRI.
        if (const auto* d = part->get<ValueType::Datatype>()) {
          if (!node.is_literal() || node.datatype_iri() != d->iri.value()) return false;
        }
      }
      return true;
    }
    case algebra::ShapeTag::Not: return !conforms(g, a, shape.get<Shape::Not>()->shape, node);
    case algebra::ShapeTag::And:
      // An empty And holds for every node and an empty Or for none; the generator makes both.
      for (auto m : shape.get<Shape::And>()->members) {
        if (!conforms(g, a, m, node)) return false;
      }
      return true;
    case algebra::ShapeTag::Or:
      for (auto m : shape.get<Shape::Or>()->members) {
        if (conforms(g, a, m, node)) return true;
      }
      return false;
    case algebra::ShapeTag::Count: {
      const auto* c = shape.get<Shape::Count>();
      std::uint64_t n = 0;
      // Counts distinct values reached by the path, adding one for each that meets the qualifier.
      // With a minimum above the maximum no count fits, and the shape fails everywhere.
      for (const Term& v : walk(g, {node}, c->path, false)) n += conforms(g, a, c->qualifier, v);
      return (!c->min || n >= *c->min) && (!c->max || n <= *c->max);
    }
    // Also fires when normalisation or planning introduces a kind of shape that this evaluator
    // can't judge.
    default: ADD_FAILURE() << "shape the generator does not make"; return false;
  }
}

bool selects(const Graph& g, const ShapeArena& a, const Selector& sel, const Term& node) {
  if (const auto* s = sel.get<Selector::HasOut>()) return !step(g, {node}, s->iri, false).empty();
  if (const auto* s = sel.get<Selector::HasIn>()) return !step(g, {node}, s->iri, true).empty();
  if (const auto* s = sel.get<Selector::IsConst>()) return s->term == node;
  // A selector that is none of the first three must be a HasPath here. It selects the node when at
  // least one value on the path conforms.
  const auto* s = sel.get<Selector::HasPath>();
  for (const Term& v : walk(g, {node}, s->path, false)) {
    if (conforms(g, a, s->shape, v)) return true;
  }
  return false;
}

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  // Uniform in 0 to n - 1, so n must be at least 1. The mapping of uniform_int_distribution is up
  // to the standard library, so a failing seed is only sure to repeat with the same one.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // The order matters: the first three are IRIs and the first four can be subjects, and callers
  // draw with pick(3) or pick(4) to stay clear of the literals.
  std::vector<Term> nodes() {
    return {ex("n0"), ex("n1"), ex("n2"), Term::blank("b0"), Term::literal("a"),
            Term::typed_literal("1", kXsdInteger)};
  }

  Graph graph() {
    Graph g;
    std::vector<Term> all = nodes();
    // Zero to eight triples. Repeated ones do no harm, because evaluation works on sets.
    int n = pick(9);
    for (int i = 0; i < n; ++i) {
      Term s = all[pick(4)];
      g.push_back({s, pick(2) ? ex("p") : ex("q"), all[pick(static_cast<int>(all.size()))]});
    }
    return g;
  }

  Path path(int depth = 0) {
    // Plain ex:p often, so counts over one path and qualifier meet and merge.
    if (depth == 0 && pick(5) < 2) return Path::pred(ex("p"));
    // From depth 2 on only the two leaf cases remain, which bounds the size of the path.
    int k = depth >= 2 ? pick(2) : pick(7);
    switch (k) {
      case 0: return Path::pred(pick(2) ? ex("p") : ex("q"));
      case 1: return pick(3) ? Path::pred(ex("p")) : Path::id();
      case 2: return Path::make_inverse(path(depth + 1));
      case 3: return Path::make_seq({path(depth + 1), path(depth + 1)});
      case 4: {
        std::vector<Path> parts;
        for (int i = pick(3); i > 0; --i) parts.push_back(path(depth + 1));
        // Sometimes repeats the first alternative, giving normalisation a duplicate that must not
        // change the result.
        if (pick(2) && !parts.empty()) parts.push_back(parts[0]);
        return Path::make_alt(std::move(parts));
      }
      // The identity inside the star adds nothing to its meaning, so this checks that a
      // simplification here is harmless.
      case 5: return Path::make_star(Path::make_alt({path(depth + 1), Path::id()}));
      default: return Path::make_star(path(depth + 1));
    }
  }

  std::optional<std::uint64_t> bound() {
    // One draw in four gives no bound; the others give 0, 1 or 2. Minimum and maximum are drawn
    // separately, so they can contradict each other.
    int k = pick(4);
    if (k == 0) return std::nullopt;
    return static_cast<std::uint64_t>(k - 1);
  }

  // An acyclic arena: every shape refers only to earlier ones.
  Schema schema() {
    Schema s;
    ShapeArena& a = s.arena;
    std::vector<Term> all = nodes();
    int n = 4 + pick(20);
    for (int i = 0; i < n; ++i) {
      int below = static_cast<int>(a.size());
      // The first shape has nothing to refer to, so it must be one of the four leaf kinds; this
      // also keeps earlier() from drawing out of an empty range.
      int k = below == 0 ? pick(4) : pick(10);
      auto earlier = [&] { return static_cast<algebra::ShapeId>(pick(below)); };
      switch (k) {
        case 0: a.push(Shape::TestConst{all[pick(static_cast<int>(all.size()))]}); break;
        case 1: a.push(Shape::TestKind{NodeKindSet{pick(2) == 1, pick(2) == 1, pick(2) == 1}}); break;
        case 2: {
          ValueType d = ValueType::Datatype{Term::iri(pick(2) ? kXsdString : kXsdInteger)};
          a.push(Shape::TestType{pick(3) ? d : ValueType(ValueType::Any{})});
          break;
        }
        case 3: a.push(Shape::Top{}); break;
        case 4: a.push(Shape::Not{earlier()}); break;
        case 5:
        case 6: {
          std::vector<algebra::ShapeId> members;
          for (int m = pick(4); m > 0; --m) members.push_back(earlier());
          if (k == 5) {
            a.push(Shape::And{members});
          } else {
            a.push(Shape::Or{members});
          }
          break;
        }
        case 7: a.push(Shape::Annotated{algebra::Severity::warning(), nullptr, earlier()}); break;
        default: {
          // Half of the counts take their qualifier from the first two shapes, so that many share
          // one and can be merged.
          auto qualifier = static_cast<algebra::ShapeId>(pick(std::min(below, 2)));
          a.push(Shape::Count{path(), bound(), bound(), pick(2) ? qualifier : earlier()});
          break;
        }
      }
    }
    for (int i = 0; i < 4; ++i) {
      auto root = static_cast<algebra::ShapeId>(pick(n));
      switch (pick(3)) {
        case 0: testing::add_statement(s, Selector::IsConst{all[pick(3)]}, root); break;
        case 1: testing::add_statement(s, Selector::HasOut{ex("p")}, root); break;
        default: testing::add_statement(s, Selector::HasPath{path(), static_cast<algebra::ShapeId>(pick(n))}, root); break;
      }
    }
    return s;
  }

 private:
  std::mt19937 rng_;
};

TEST(NormalizeMeaning, RandomSchemasKeepTheirMeaning) {
  for (unsigned seed = 1; seed <= 1000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Generator gen(seed);
    Schema source = gen.schema();
    Strata strata = compute_strata(source);
    // Holds for each seed because references only go backwards, so no negation can lie on a cycle.
    ASSERT_TRUE(strata.stratifiable);
    NormalizedSchema normal = normalize_schema(source, strata);
    ExecutionPlan plan = plan_schema(normal.schema);
    std::vector<Term> nodes = gen.nodes();
    // This node occurs in no graph, which tests zero-length paths and counts of zero.
    nodes.push_back(ex("absent"));
    for (int round = 0; round < 4; ++round) {
      Graph g = gen.graph();
      for (std::size_t id = 0; id < source.arena.size(); ++id) {
        // A shape without a counterpart in the normalised schema has nothing to be compared with.
        if (!normal.shape_map[id]) continue;
        ShapeId mapped = *normal.shape_map[id];
        for (const Term& node : nodes) {
          bool want = conforms(g, source.arena, static_cast<ShapeId>(id), node);
          ASSERT_EQ(conforms(g, normal.schema.arena, mapped, node), want)
              << "shape " << id << " at " << node.to_ntriples() << "\n" << testing::dump(source.arena)
              << "normalised:\n" << testing::dump(normal.schema.arena);
          // Planning has no map of its own here: the id from normalisation is used directly, so
          // the plan must keep those ids valid with the same meaning.
          ASSERT_EQ(conforms(g, plan.arena, mapped, node), want);
        }
      }
      for (std::size_t i = 0; i < source.statements.size(); ++i) {
        const algebra::Statement& before = source.statements[i];
        // Unlike shapes, statements have no way to be absent: each source statement needs an entry
        // in the map.
        const algebra::Statement& after = normal.schema.statements[normal.statement_map[i]];
        for (const Term& node : nodes) {
          ASSERT_EQ(selects(g, normal.schema.arena, after.selector, node),
                    selects(g, source.arena, before.selector, node))
              << "statement " << i << " at " << node.to_ntriples();
        }
      }
    }
  }
}

}  // namespace
}  // namespace vezuzo::opt
