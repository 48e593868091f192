// Blank nodes that rules put into the data: a triple rule's function calls
// mint them as a function of the rule, the focus and the call, so runs over
// the same data make the same nodes under the same labels; SPARQL rules keep
// refusing blank nodes the data does not hold, but not the ones a triple
// rule derived. Functions a SPARQL rule calls mint as the rule does.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/rules/infer_fixture.h"

namespace vezuzo::rules::testing {
namespace {

const std::string kFresh(kFreshBlankNodeDiagnostic);

std::string point_rule(std::string_view rule) {
  return "ex:S a sh:NodeShape ; sh:targetClass ex:Point ;\n" + std::string(rule) + " .\n";
}

const std::string kPoints = "ex:a a ex:Point . ex:b a ex:Point .";

// Functions whose bodies mint: a node per call, a node per text, one with
// no parameter at all.
const std::string kMinting =
    "ex:mk a sh:SPARQLFunction ; sh:parameter [ sh:path ex:x ; sh:order 0 ] ;\n"
    "  sh:select \"SELECT ?result WHERE { BIND(BNODE() AS ?result) }\" .\n"
    "ex:mkText a sh:SPARQLFunction ; sh:parameter [ sh:path ex:x ; sh:order 0 ] ;\n"
    "  sh:select \"SELECT ?result WHERE { BIND(BNODE(STR($x)) AS ?result) }\" .\n"
    "ex:mkNone a sh:SPARQLFunction ;\n"
    "  sh:select \"SELECT ?result WHERE { BIND(BNODE() AS ?result) }\" .\n";

std::string link_rule(std::string_view object) {
  return "sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:link ; sh:object " +
         std::string(object) + " ]";
}

// The blank nodes the inferred triples name.
std::set<std::string> blank_texts(const std::vector<std::string>& triples) {
  std::set<std::string> out;
  for (const std::string& t : triples)
    for (std::size_t at = t.find("_:"); at != std::string::npos; at = t.find("_:", at + 2))
      out.insert(t.substr(at, t.find(' ', at) - at));
  return out;
}

TEST(RuleBlankNodes, TripleRulesMintTheSameNodesInEveryRun) {
  struct Case {
    std::string name;
    std::string rule;
  };
  const std::vector<Case> cases = {
      {"a node per focus", link_rule("[ ex:mk ( sh:this ) ]")},
      {"a node per text", link_rule("[ ex:mkText ( sh:this ) ]")},
      {"no arguments: still a node per focus", link_rule("[ ex:mkNone ( ) ]")},
      {"inside a union", link_rule("[ sh:union ( [ ex:mk ( sh:this ) ] [ sh:path ex:none ] ) ]")},
      {"the same call twice is the same node",
       link_rule("[ sh:intersection ( [ ex:mk ( sh:this ) ] [ ex:mk ( sh:this ) ] ) ]")},
      {"through a filter",
       link_rule("[ sh:filterShape [ sh:nodeKind sh:BlankNode ] ; sh:nodes [ ex:mk ( sh:this ) ] ]")},
      {"as the subject",
       "sh:rule [ a sh:TripleRule ; sh:subject [ ex:mk ( sh:this ) ] ; sh:predicate ex:of ; "
       "sh:object sh:this ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shapes = point_rule(c.rule) + kMinting;
    auto first = infer_turtle(shapes, kPoints);
    ASSERT_TRUE(first->outcome.ok()) << first->outcome.error().message;
    EXPECT_EQ(first->triples.size(), 2u);
    EXPECT_TRUE(first->outcome.value().diagnostics.empty());
    EXPECT_EQ(blank_texts(first->triples).size(), 2u) << "one node per focus";
    // Another run, another dataset: the same labels.
    auto second = infer_turtle(shapes, kPoints);
    ASSERT_TRUE(second->outcome.ok());
    EXPECT_EQ(second->triple_set, first->triple_set);
  }
}

TEST(RuleBlankNodes, SparqlRulesMayUseNodesATripleRuleMade) {
  const std::string shapes =
      point_rule(link_rule("[ ex:mk ( sh:this ) ]") + " ;\n" +
                 "sh:rule [ a sh:SPARQLRule ; sh:order 1 ; sh:construct "
                 "\"CONSTRUCT { ?n <http://example.org/made> true } WHERE { $this <http://example.org/link> ?n }\" ]") +
      kMinting;
  auto run = infer_turtle(shapes, kPoints);
  ASSERT_TRUE(run->outcome.ok()) << run->outcome.error().message;
  EXPECT_TRUE(run->outcome.value().diagnostics.empty());
  std::size_t made = 0;
  for (const std::string& t : run->triples) made += t.find("ex:made") != std::string::npos;
  EXPECT_EQ(made, 2u);
}

// A SPARQL rule may join what it makes back into its own pattern, so it
// derives no blank node the data lacks, minted or not.
TEST(RuleBlankNodes, SparqlRulesRefuseTheNodesTheyMake) {
  for (const std::string bnode : {"BNODE()", "BNODE(STR($this))"}) {
    SCOPED_TRACE(bnode);
    auto run = infer_turtle(point_rule("sh:rule [ a sh:SPARQLRule ; sh:construct "
                                       "\"CONSTRUCT { $this <http://example.org/link> ?n } WHERE { BIND(" +
                                       bnode + " AS ?n) }\" ]"),
                            kPoints);
    ASSERT_TRUE(run->outcome.ok()) << run->outcome.error().message;
    EXPECT_TRUE(run->triples.empty());
    EXPECT_EQ(run->outcome.value().diagnostics, std::vector<std::string>{kFresh});
  }
}

// A function a SPARQL rule calls mints from the function and its arguments:
// the same values in every run, one per focus.
TEST(RuleBlankNodes, FunctionsASparqlRuleCallsMintAsTheRuleDoes) {
  const std::string shapes =
      point_rule("sh:rule [ a sh:SPARQLRule ; sh:construct "
                 "\"CONSTRUCT { $this <http://example.org/id> ?u } WHERE { BIND(<http://example.org/uuid>($this) AS ?u) }\" ]") +
      "ex:uuid a sh:SPARQLFunction ; sh:parameter [ sh:path ex:x ; sh:order 0 ] ;\n"
      "  sh:select \"SELECT ?result WHERE { BIND(STRUUID() AS ?result) }\" .\n";
  auto first = infer_turtle(shapes, kPoints);
  ASSERT_TRUE(first->outcome.ok()) << first->outcome.error().message;
  ASSERT_EQ(first->triple_set.size(), 2u);
  std::set<std::string> values;
  for (const rdf::Triple& t : first->outcome.value().inferred_triples) values.insert(t.object.to_ntriples());
  EXPECT_EQ(values.size(), 2u);
  EXPECT_EQ(infer_turtle(shapes, kPoints)->triple_set, first->triple_set);
}

// A data graph whose blank node takes the label of a shapes-graph node: the
// data node is interned under a random label in each run, yet what rules
// mint from it stays the same.
TEST(RuleBlankNodes, MintedValuesNameDataNodesByTheirOwnLabel) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"UUID() in a SPARQL rule",
       "sh:rule [ a sh:SPARQLRule ; sh:construct "
       "\"CONSTRUCT { $this <http://example.org/id> ?u } WHERE { $this <http://example.org/p> ?b . "
       "BIND(UUID() AS ?u) }\" ]"},
      {"BNODE() in a triple rule", link_rule("[ ex:mk ( [ sh:path ex:p ] ) ]")},
  };
  for (const auto& [name, rule] : cases) {
    SCOPED_TRACE(name);
    parse::ParsedRdf shapes = turtle(point_rule(rule) + kMinting);
    std::optional<rdf::Term> taken;
    for (const rdf::Triple& t : shapes.graph)
      if (t.subject.is_blank()) taken = t.subject;
    ASSERT_TRUE(taken);
    auto run_once = [&] {
      rdf::Graph data;
      data.insert(test_support::ex("a"), rdf::Term::iri("http://www.w3.org/1999/02/22-rdf-syntax-ns#type"),
                  test_support::ex("Point"));
      data.insert(test_support::ex("a"), test_support::ex("p"), *taken);
      auto lowered = parse::lower::lower_shapes(shapes);
      auto source = dataset::build_source_layer(shapes.graph, dataset::SourceDemand{});
      EXPECT_TRUE(source.ok());
      auto outcome = infer_fixpoint(data, lowered.schema, false, parse::lower::lower_sparql_functions(shapes),
                                    plan_rules(lowered.schema), source.value(), true, nullptr);
      EXPECT_TRUE(outcome.ok()) << outcome.error().message;
      EXPECT_FALSE(outcome.value().dataset->dictionary().fresh_blank_nodes().empty());
      std::set<std::string> objects;
      for (const rdf::Triple& t : outcome.value().inferred_triples) objects.insert(t.object.to_ntriples());
      return objects;
    };
    const std::set<std::string> first = run_once();
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(run_once(), first);
  }
}

}  // namespace
}  // namespace vezuzo::rules::testing
