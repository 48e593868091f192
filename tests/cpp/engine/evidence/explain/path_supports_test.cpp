// Witness paths: values and supports for every path form, the fixed order of
// results, the first-found route through sequences, alternatives and
// closures, searches between two nodes, and the budget on what a walk builds.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/dataset/frozen_dataset.h"
#include "engine/evidence/explain/term_order.h"
#include "engine/evidence/explain/path_supports.h"
#include "explain_fixture.h"

namespace vezuzo::evidence {
namespace {

using algebra::Path;
using namespace testing;
using Kind = PathSupport::Kind;

// Shortens example IRIs to their local names, so ex:y1 reads y1. Other IRIs stay whole, and
// literals and blank nodes keep their N-Triples form, which is why "lit" appears with its quotes.
std::string local(const rdf::Term& t) {
  std::string text = t.is_iri() ? std::string(t.value()) : t.to_ntriples();
  const std::string base = "http://example.org/";
  return text.rfind(base, 0) == 0 ? text.substr(base.size()) : text;
}

// Empty "-", Edge "s p o", Chain "[a, b]".
std::string render(const PathSupport& s) {
  switch (s.kind) {
    case Kind::Empty: return "-";
    case Kind::Edge:
      return local(s.edge.subject) + " " + local(s.edge.predicate) + " " + local(s.edge.object);
    // Nested supports keep their own brackets, so the text tells [a, b] from [[a, b]].
    default: {
      std::string out = s.kind == Kind::Chain ? "[" : "alt[";
      for (std::size_t i = 0; i < s.children.size(); ++i) {
        if (i > 0) out += ", ";
        out += render(s.children[i]);
      }
      return out + "]";
    }
  }
}

// Values are written in the order received, without sorting, so a comparison with expected text
// checks the order of results too. No values give an empty string.
std::string render(const SupportedValues& values) {
  std::string out;
  for (const auto& [value, support] : values) {
    if (!out.empty()) out += "; ";
    out += local(value) + " <- " + render(support);
  }
  return out;
}

// Hands the dataset over to the caller, who must keep it for as long as paths are walked on it.
std::unique_ptr<dataset::FrozenDataset> freeze(std::string_view data) {
  auto frozen = dataset::FrozenDataset::freeze_data_graph(turtle(data).graph);
  EXPECT_TRUE(frozen.ok());
  return std::move(frozen).value();
}

Path p(const char* name) { return Path::pred(ex(name)); }

// Each line sets up a choice: two routes from x to z through y1 and y2, two predicates from x to
// y, a cycle of c1 and c2, u reachable from s directly or through t, and one literal shared by two
// subjects.
const char* kData =
    "ex:x ex:a ex:y1 , ex:y2 . ex:y1 ex:b ex:z . ex:y2 ex:b ex:z .\n"
    "ex:x ex:p ex:y . ex:x ex:q ex:y .\n"
    "ex:c1 ex:n ex:c2 . ex:c2 ex:n ex:c1 .\n"
    "ex:s ex:n ex:t . ex:t ex:n ex:u . ex:s ex:n ex:u .\n"
    "ex:z ex:b \"lit\" . ex:w ex:b \"lit\" .\n";

struct PathCase {
  const char* name;
  const char* start;
  Path path;
  const char* expected;
};

// Runs each path from its start node and compares the rendered values and supports with the
// expected text. A failed walk ends the test, while a wrong rendering is recorded and the next
// case still runs.
TEST(WitnessPaths, ValuesAndSupportsOfEveryForm) {
  auto data = freeze(kData);
  const rdf::Term literal = rdf::Term::literal("lit");
  const PathCase cases[] = {
      {"identity", "x", Path::id(), "x <- -"},
      {"empty sequence", "x", Path::make_seq({}), "x <- -"},
      {"sequence of identities", "x", Path::make_seq({Path::id(), Path::id()}), "x <- -"},
      {"one-step sequence chains its edge", "y1", Path::make_seq({p("b")}), "z <- [y1 b z]"},
      {"predicate, sorted", "x", p("a"), "y1 <- x a y1; y2 <- x a y2"},
      {"sequence keeps the first intermediate", "x", Path::make_seq({p("a"), p("b")}),
       "z <- [x a y1, y1 b z]"},
      {"alternative keeps the first route", "x", Path::make_alt({p("p"), p("q")}), "y <- x p y"},
      {"empty alternative", "x", Path::make_alt({}), ""},
      {"closure over a cycle", "c1", Path::make_star(p("n")), "c1 <- -; c2 <- [c1 n c2]"},
      {"closure takes the fewest steps", "s", Path::make_star(p("n")),
       "s <- -; t <- [s n t]; u <- [s n u]"},
      {"closure of a sequence nests its steps", "x",
       Path::make_star(Path::make_seq({p("a"), p("b")})),
       "x <- -; z <- [[x a y1, y1 b z]]"},
      {"sequence flattens a closure", "c1", Path::make_seq({Path::make_star(p("n")), p("n")}),
       "c1 <- [c1 n c2, c2 n c1]; c2 <- [c1 n c2]"},
      {"inverse of a sequence reads forward", "z",
       Path::make_inverse(Path::make_seq({p("a"), p("b")})), "x <- [x a y1, y1 b z]"},
      {"double inverse", "x", Path::make_inverse(Path::make_inverse(p("p"))), "y <- x p y"},
  };
  for (const auto& c : cases) {
    // A new budget for each case keeps the nodes built by one walk from counting against the next.
    TreeBudget budget(1000);
    auto got = path_with_supports(*data, ex(c.start), c.path, budget);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().message;
    EXPECT_EQ(render(*got), c.expected) << c.name;
  }
  // A literal has no outgoing edges, but is the object of incoming ones.
  TreeBudget budget(1000);
  auto from_literal = path_with_supports(*data, literal, p("b"), budget);
  ASSERT_TRUE(from_literal.ok());
  EXPECT_TRUE(from_literal->empty());
  // Inverse steps still report edges as stored, subject first. The results come out sorted, w
  // before z, although the data states z's triple first.
  auto into_literal = path_with_supports(*data, literal, Path::make_inverse(p("b")), budget);
  ASSERT_TRUE(into_literal.ok());
  EXPECT_EQ(render(*into_literal), "w <- w b \"lit\"; z <- z b \"lit\"");
}

// Asks for one support between two given nodes. From c1 to c1 the closure answers with zero steps
// rather than the cycle of two, and from s to u it takes the direct edge rather than the route
// through t. For b|q from x, the b branch finds nothing, so the q edge is the support.
TEST(WitnessPaths, SupportBetweenTwoNodes) {
  auto data = freeze(kData);
  struct Between {
    const char* from;
    Path path;
    const char* to;
    const char* expected;  // "none" when no support
  };
  const Between cases[] = {
      {"x", p("a"), "y1", "x a y1"},
      {"x", p("a"), "z", "none"},
      {"x", Path::id(), "x", "-"},
      {"x", Path::make_seq({p("a"), p("b")}), "z", "[x a y1, y1 b z]"},
      {"z", Path::make_inverse(Path::make_seq({p("a"), p("b")})), "x", "[x a y1, y1 b z]"},
      {"s", Path::make_star(p("n")), "u", "[s n u]"},
      {"c1", Path::make_star(p("n")), "c1", "-"},
      {"x", Path::make_alt({p("b"), p("q")}), "y", "x q y"},
      {"x", Path::make_star(p("n")), "y", "none"},
  };
  for (const auto& c : cases) {
    TreeBudget budget(1000);
    auto got = path_support_between(*data, ex(c.from), c.path, ex(c.to), budget);
    ASSERT_TRUE(got.ok()) << got.error().message;
    // The result has two layers: the outer one tells whether the walk succeeded, the inner one
    // whether a support exists, so an unreachable target is "none" and not an error.
    EXPECT_EQ(got->has_value() ? render(**got) : "none", c.expected) << c.from << " " << c.to;
  }
}

// Empty supports are dropped, and with nothing left the result is Empty rather than a chain
// without children. A single remaining step is still wrapped in a chain. Splicing opens only the
// outer chain of a step: [b, [c]] contributes b and [c], and the inner chain stays closed.
TEST(WitnessPaths, ChainOfStepsSplicesOneLevel) {
  auto edge = [](const char* s) {
    return PathSupport::make_edge(rdf::Triple{ex(s), ex("p"), ex("o")});
  };
  EXPECT_EQ(chain_of_steps({}).kind, Kind::Empty);
  EXPECT_EQ(chain_of_steps({PathSupport::empty(), PathSupport::empty()}).kind, Kind::Empty);
  EXPECT_EQ(render(chain_of_steps({edge("a")})), "[a p o]");
  PathSupport nested = PathSupport::chain({edge("b"), PathSupport::chain({edge("c")})});
  EXPECT_EQ(render(chain_of_steps({edge("a"), PathSupport::empty(), nested})),
            "[a p o, b p o, [c p o]]");
}

TEST(WitnessPaths, TermOrderPutsIrisThenBlanksThenLiterals) {
  using rdf::Term;
  const Term ordered[] = {
      Term::iri("http://a"),           Term::iri("http://a/b"),
      Term::blank("b0"),               Term::blank("b1"),
      // Same lexical form: rdf:langString, then xsd:integer, then xsd:string.
      Term::lang_literal("1", "de"),   Term::lang_literal("1", "en"),
      Term::typed_literal("1", "http://www.w3.org/2001/XMLSchema#integer"),
      Term::literal("1"),              Term::literal("2"),
  };
  // Every ordered pair is tried, 81 for the nine terms, so the check also covers the reversed
  // pairs and a term against itself, where the comparison must not be negative.
  for (std::size_t i = 0; i < std::size(ordered); ++i) {
    for (std::size_t j = 0; j < std::size(ordered); ++j) {
      EXPECT_EQ(compare_terms(ordered[i], ordered[j]) < 0, i < j) << i << " " << j;
    }
  }
}

TEST(WitnessPaths, LimitsEndLargeOrDeepWalksWithAnError) {
  // A closure over a chain of n nodes reaches n values whose supports hold
  // n(n+1)/2 edges in all: past the budget, the walk stops with its error.
  std::string chain;
  // 500 links join the 501 nodes n0 to n500, so the supports hold 500 * 501 / 2 = 125,250 edges:
  // above the small budget of 50,000 and below the large one of 200,000.
  for (int i = 0; i < 500; ++i) {
    chain += "ex:n" + std::to_string(i) + " ex:n ex:n" + std::to_string(i + 1) + " .\n";
  }
  auto data = freeze(chain);
  TreeBudget small(50000);
  auto got = path_with_supports(*data, ex("n0"), Path::make_star(p("n")), small);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message, "evidence tree exceeds the node budget of 50000 nodes (max_tree_nodes)");
  TreeBudget large(200'000);
  auto whole = path_with_supports(*data, ex("n0"), Path::make_star(p("n")), large);
  ASSERT_TRUE(whole.ok());
  // The 500 nodes further along, plus n0 itself, which the closure reaches in zero steps.
  EXPECT_EQ(whole->size(), 501u);

  Path deep = p("n");
  // Each round adds two inverses, so the predicate ends up under 1,200 levels, far past the limit
  // of 100 set below. The nesting limit is separate from the node budget, and it is the nesting
  // error that must come back here.
  for (int i = 0; i < 600; ++i) deep = Path::make_inverse(Path::make_inverse(deep));
  EvidenceLimits limits;
  limits.max_path_nesting = 100;
  TreeBudget budget(1000);
  auto nested = path_with_supports(*data, ex("n0"), Path::make_seq({deep, deep}), budget, limits);
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ(nested.error().message, "property path nests deeper than 100 levels (max_path_nesting)");
}

}  // namespace
}  // namespace vezuzo::evidence
