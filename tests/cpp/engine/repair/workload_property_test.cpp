// Seeded small graphs against the workload's people-and-organisations
// shapes: every complete repair that the gate applies fixes the violation
// it was built for.

#include <gtest/gtest.h>

#include <random>

#include "engine/repair/gate_fixtures.h"

namespace vezuzo::repair {
namespace {

using namespace testing;

// The shapes of the benchmark workload.
constexpr std::string_view kWorkloadShapes = R"(
ex:PersonShape a sh:NodeShape ;
  sh:targetClass ex:Person ;
  sh:nodeKind sh:IRI ;
  sh:property [ sh:path ex:name ; sh:minCount 1 ; sh:maxCount 1 ; sh:datatype xsd:string ; sh:minLength 1 ; sh:maxLength 60 ] ;
  sh:property [ sh:path ex:email ; sh:nodeKind sh:Literal ; sh:pattern "^[a-z0-9.]+@[a-z0-9.]+$" ] ;
  sh:property [ sh:path ex:age ; sh:maxCount 1 ; sh:datatype xsd:integer ; sh:minInclusive 0 ; sh:maxInclusive 150 ] ;
  sh:property [ sh:path ex:knows ; sh:class ex:Person ; sh:nodeKind sh:IRI ] ;
  sh:property [ sh:path ex:worksFor ; sh:maxCount 1 ; sh:node ex:OrgShape ] ;
  sh:property [ sh:path ex:status ; sh:in ( "active" "inactive" ) ] ;
  sh:property [ sh:path ex:born ; sh:lessThan ex:died ] ;
  sh:property [ sh:path ex:label ; sh:uniqueLang true ] .

ex:OrgShape a sh:NodeShape ;
  sh:targetClass ex:Org ;
  sh:property [ sh:path ex:orgName ; sh:minCount 1 ; sh:datatype xsd:string ] ;
  sh:property [ sh:path ( ex:address ex:city ) ; sh:minCount 1 ; sh:nodeKind sh:Literal ] .
)";

rdf::Term ex(const std::string& local) { return rdf::Term::iri("http://example.org/" + local); }
rdf::Term typed(const std::string& lexical, const char* type) {
  return rdf::Term::typed_literal(lexical, std::string("http://www.w3.org/2001/XMLSchema#") + type);
}

// A few people and organisations, about one record in three faulty in one
// of the ways the workload's data is.
rdf::Graph workload_graph(std::uint32_t seed) {
  // The generator's sequence is fixed by the C++ standard, so a seed gives the same draws on each
  // platform. The plain modulo below keeps it so, while the standard distributions may differ
  // between libraries.
  std::mt19937 rnd(seed);
  // Needs n above 0 and returns 0 to n - 1. Adding, removing or reordering a call shifts the later
  // draws and changes the graph of each seed.
  auto below = [&](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
  rdf::Graph g;
  const rdf::Term type = rdf::Term::iri("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
  const int orgs = 2, people = 6;
  for (int o = 0; o < orgs; ++o) {
    const rdf::Term org = ex("org" + std::to_string(o));
    g.insert(org, type, ex("Org"));
    // One organisation in four on average lacks its name. People who work for it then fail through
    // sh:node as well, even when their own record has no fault.
    if (below(4) != 0) g.insert(org, ex("orgName"), rdf::Term::literal("Org " + std::to_string(o)));
    const rdf::Term addr = rdf::Term::blank("addr" + std::to_string(o));
    g.insert(org, ex("address"), addr);
    // The address edge stays when the city is missing, so the two-step path breaks off at the
    // blank node.
    if (below(4) != 0) g.insert(addr, ex("city"), rdf::Term::literal("City"));
  }
  for (int i = 0; i < people; ++i) {
    const rdf::Term p = ex("p" + std::to_string(i));
    // -1 means no fault. Otherwise one of nine faults is drawn, from 0 for a missing name to 8 for
    // a second, non-integer age.
    const int kind = below(3) == 0 ? below(9) : -1;
    const std::string n = std::to_string(i);
    g.insert(p, type, ex("Person"));
    if (kind != 0) g.insert(p, ex("name"), rdf::Term::literal("Person " + n));
    if (kind == 1) g.insert(p, ex("name"), rdf::Term::literal("Alias " + n));
    g.insert(p, ex("email"), rdf::Term::literal(kind != 2 ? "p" + n + "@example.org" : "P " + n + " at"));
    // Fault 3 gives 200, above the maximum of 150; otherwise the age lies between 20 and 69.
    g.insert(p, ex("age"), typed(std::to_string(kind != 3 ? 20 + below(50) : 200), "integer"));
    // Up to two acquaintances, possibly the same one twice or the person itself; each is one of
    // the typed people, so sh:class holds.
    for (int k = below(3); k > 0; --k) g.insert(p, ex("knows"), ex("p" + std::to_string(below(people))));
    // The ghost node never gets a type, so it fails sh:class.
    if (kind == 4) g.insert(p, ex("knows"), ex("ghost" + n));
    g.insert(p, ex("worksFor"), ex("org" + std::to_string(below(orgs))));
    g.insert(p, ex("status"), rdf::Term::literal(kind != 5 ? "active" : "retired"));
    const int born = 1900 + below(100);
    g.insert(p, ex("born"), typed(std::to_string(born) + "-01-01", "date"));
    // below(5) stands first so that its draw happens for each person, whatever the fault. With
    // born 1950, died is 2010, or 1945 for fault 6, which breaks sh:lessThan.
    if (below(5) == 0 || kind == 6) {
      g.insert(p, ex("died"), typed(std::to_string(born + (kind != 6 ? 60 : -5)) + "-01-01", "date"));
    }
    g.insert(p, ex("label"), rdf::Term::lang_literal("Person " + n, "en"));
    // A second label with the language tag en breaks sh:uniqueLang.
    if (kind == 7) g.insert(p, ex("label"), rdf::Term::lang_literal("Personne " + n, "en"));
    // Two faults in one: a second age exceeds maxCount 1, and a plain string is not an
    // xsd:integer.
    if (kind == 8) g.insert(p, ex("age"), rdf::Term::literal("unknown"));
  }
  return g;
}

TEST(RepairWorkloadProperty, CompleteRepairsFixTheirViolation) {
  auto prep = prepare(kWorkloadShapes);
  // Counts the repairs that reach the gate, since a run that skipped each tree would otherwise
  // pass.
  std::size_t gated_repairs = 0;
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const rdf::Graph data = workload_graph(seed);
    auto s = open_on(prep, data);
    ASSERT_TRUE(s);
    auto found = repair::session_failures(*s);
    ASSERT_TRUE(found.ok()) << found.error().message;
    for (const evidence::FocusFailure& w : found->witnesses) {
      SCOPED_TRACE(w.focus.to_ntriples());
      RepairTree tree = repair_tree_for_failure(w, found->schema->arena);
      // A node offered for a shape is taken only when it conforms to it.
      auto conforms = [&](const Hole& h, const rdf::Term& node) {
        // Stays empty for other kinds of constraint, so the loop below does not run and the node
        // is accepted.
        std::vector<ShapeId> shapes;
        if (const auto* one = std::get_if<hole::ConformsTo>(&h.constraint.value)) shapes = {one->shape};
        if (const auto* all = std::get_if<hole::ConformsToAll>(&h.constraint.value)) shapes = all->shapes;
        for (ShapeId shape : shapes) {
          // Compared with true, so an answer that is not a definite yes rejects the node.
          if (s->prepared_validator().node_conforms_to_shape(node, shape) != true) return false;
        }
        return true;
      };
      auto driven = drive(tree, data, 0, conforms);
      ASSERT_TRUE(driven.ok()) << driven.error().message;
      // Trees that cannot be completed, such as blocked ones, are outside the property and are
      // skipped without failing.
      if (!driven->result.is_complete()) continue;
      repair::Gated gated = repair::gate_delta(*s, delta_of(driven->result));
      ASSERT_TRUE(gated.ok());
      ++gated_repairs;
      bool fixed = false;
      // Matching is by focus node, not by shape or constraint: one fixed violation at the focus
      // sets the flag, while a single remaining one there fails the test.
      for (const auto& v : gated.outcome.fixed) fixed = fixed || v.focus_node == w.focus;
      for (const auto& v : gated.outcome.remaining) {
        EXPECT_FALSE(v.focus_node == w.focus) << render_repair_node(tree.root);
      }
      EXPECT_TRUE(fixed) << render_repair_node(tree.root);
    }
  }
  // The seeds above are chosen so that the property is not vacuous.
  EXPECT_GT(gated_repairs, 0u);
}

}  // namespace
}  // namespace vezuzo::repair
