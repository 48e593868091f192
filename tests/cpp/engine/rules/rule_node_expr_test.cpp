// Node expressions of triple rules evaluated directly, with a stand-in for
// shape conformance, and the profile label of each rule run.

#include <gtest/gtest.h>

#include "engine/dataset/profile.h"
#include "engine/rules/infer_fixture.h"

namespace vezuzo::rules::testing {
namespace {

using algebra::NodeExpr;

// Builds terms in the namespace that the Turtle snippets abbreviate as ex:, so ex("c") compares
// equal to the ex:c parsed from the data.
rdf::Term ex(std::string_view local) { return rdf::Term::iri("http://example.org/" + std::string(local)); }

// Conforms exactly for ex:c.
class OnlyC final : public ShapeConformance {
 public:
  // The shape id is ignored, so the filter below can name shape 0 with no schema behind it.
  bool conforms(const rdf::Term& node, algebra::ShapeId) override { return node == ex("c"); }
};

TEST(RuleNodeExpr, ListsFiltersAndUnknownFunctions) {
  // From ex:a, the path p reaches {ex:b, ex:c} and s reaches {ex:c, ex:d}. The one shared term is
  // what tells the set operations apart: the intersection has 1 member, and the union has 3 rather
  // than 4.
  parse::ParsedRdf data = turtle("ex:a ex:p ex:b , ex:c ; ex:s ex:c , ex:d .");
  auto frozen = dataset::FrozenDataset::freeze_data_graph(data.graph);
  ASSERT_TRUE(frozen.ok());
  // Stops the test here on failure, because the next line moves the value out. From then on the
  // dataset is reached through sparql.dataset().
  shacl_sparql::SparqlContext sparql(std::move(frozen).value(), true);
  OnlyC shapes;
  Diagnostics diagnostics;
  std::vector<parse::lower::SparqlFunctionDef> functions;
  // The function list stays empty, so any function call is to an unknown one, and what the
  // evaluation reports is read back from the local diagnostics.
  RuleExprScope scope{sparql.dataset(), shapes, sparql, functions, diagnostics, {}, {}};
  const rdf::Term a = ex("a");
  // A failed evaluation is recorded by the EXPECT and then stands as an empty set, so the checks
  // that expect emptiness cannot hide an error.
  auto eval = [&](const NodeExpr& e) {
    auto r = eval_rule_node_expr(scope, a, e);
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : TermSet{};
  };
  const NodeExpr p = NodeExpr::make_path(algebra::Path::pred(ex("p")));
  const NodeExpr s = NodeExpr::make_path(algebra::Path::pred(ex("s")));
  // An intersection of no operands is the empty set, not every term.
  EXPECT_TRUE(eval(NodeExpr::make_intersection({})).empty());
  EXPECT_TRUE(eval(NodeExpr::make_union({})).empty());
  EXPECT_EQ(eval(NodeExpr::make_intersection({p})), eval(p));
  EXPECT_EQ(eval(NodeExpr::make_intersection({p, s})), singleton_term_set(ex("c")));
  EXPECT_EQ(eval(NodeExpr::make_union({p, s})).size(), 3u);
  // The filter keeps the terms of p that conform: OnlyC rejects ex:b and accepts ex:c.
  EXPECT_EQ(eval(NodeExpr::make_filter(p, 0)), singleton_term_set(ex("c")));
  EXPECT_EQ(eval(NodeExpr::make_this()), singleton_term_set(a));
  // Checked before the first function call, so that the two messages compared below can come only
  // from ex:f and ex:g.
  EXPECT_TRUE(diagnostics.empty());
  // Unknown function: reported whatever its arguments, even none.
  EXPECT_TRUE(eval(NodeExpr::make_function(ex("f"), {})).empty());
  // The empty union already settles the result, yet ex:g must still be reported. An intersection
  // that stopped at its first empty operand would lose that message.
  EXPECT_TRUE(eval(NodeExpr::make_intersection({NodeExpr::make_union({}),
                                                NodeExpr::make_function(ex("g"), {p})}))
                  .empty());
  EXPECT_EQ(diagnostics, (Diagnostics{"function <http://example.org/f> has no sh:select",
                                      "function <http://example.org/g> has no sh:select"}));
  // Triples the data holds are not candidates.
  auto candidates = instantiate_triple_head(singleton_term_set(a), singleton_term_set(ex("p")),
                                            eval(NodeExpr::make_union({p, s})), sparql.dataset());
  // The union gives ex:b, ex:c and ex:d as objects. The data already holds the triples for the
  // first two, which leaves one candidate.
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(short_text(candidates[0]), "ex:a ex:p ex:d");
}

// A head term no writer could write drops its triples, as CONSTRUCT drops
// one with a literal subject.
TEST(RuleNodeExpr, HeadsKeepOnlyWellFormedTerms) {
  parse::ParsedRdf data = turtle("ex:a ex:p ex:b .");
  auto frozen = dataset::FrozenDataset::freeze_data_graph(data.graph);
  ASSERT_TRUE(frozen.ok());
  // The predicate is ex:q, which the data does not use, so no candidate can vanish merely for
  // being present already.
  const rdf::Term a = ex("a"), p = ex("q");
  TermSet objects;
  // Four of the five objects are malformed: a language tag with spaces, an IRI with a space, a
  // datatype IRI without a scheme and a blank node label with spaces. Only the en-US literal may
  // survive.
  for (const rdf::Term& o : {rdf::Term::lang_literal("v", "not a tag"), rdf::Term::iri("http://x/a b"),
                             rdf::Term::typed_literal("1", "no-scheme"), rdf::Term::blank("not a label"),
                             rdf::Term::lang_literal("v", "en-US")})
    objects.insert(o);
  auto candidates = instantiate_triple_head(singleton_term_set(a), singleton_term_set(p), objects,
                                            *frozen.value());
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0].object, rdf::Term::lang_literal("v", "en-US"));
  // The subject and, in the next check, the predicate are tested in the same way. The other two
  // terms are well formed, so the relative IRI or the braces alone cause the drop.
  EXPECT_TRUE(instantiate_triple_head(singleton_term_set(rdf::Term::iri("rel")), singleton_term_set(p),
                                      singleton_term_set(ex("o")), *frozen.value())
                  .empty());
  EXPECT_TRUE(instantiate_triple_head(singleton_term_set(a), singleton_term_set(rdf::Term::iri("http://x/{p}")),
                                      singleton_term_set(ex("o")), *frozen.value())
                  .empty());

  // The same rule through a whole inference run, on two roads: a CONSTRUCT rule and a triple rule
  // that calls a SPARQL function. Both build a literal tagged with the node's ex:code, and of "not
  // a tag", "en_US" and "en-US" only the last is a well-formed tag.
  auto run = infer_turtle(
      "ex:S a sh:NodeShape ; sh:targetSubjectsOf ex:code ;\n"
      "  sh:rule [ a sh:SPARQLRule ; sh:construct \"\"\"CONSTRUCT { $this <http://example.org/t> ?t } "
      "WHERE { $this <http://example.org/code> ?c BIND (STRLANG(\"v\", ?c) AS ?t) }\"\"\" ] ;\n"
      "  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:f ; "
      "sh:object [ ex:tag ( [ sh:path ex:code ] ) ] ] .\n"
      "ex:tag a sh:SPARQLFunction ; sh:parameter [ sh:path ex:c ] ;\n"
      "  sh:select \"SELECT ?r WHERE { BIND (STRLANG(\\\"v\\\", $c) AS ?r) }\" .\n",
      "ex:a ex:code \"not a tag\" . ex:b ex:code \"en_US\" . ex:c ex:code \"en-US\" .");
  ASSERT_TRUE(run->outcome.ok()) << run->outcome.error().message;
  EXPECT_EQ(run->triple_set, (std::set<std::string>{"ex:c ex:f \"v\"@en-US", "ex:c ex:t \"v\"@en-US"}));
  // Dropping a malformed term is silent, unlike a function call that fails.
  EXPECT_TRUE(run->outcome.value().diagnostics.empty());
}

TEST(RuleNodeExpr, FailingFunctionCallsAreDiagnostics) {
  auto run = infer_turtle(
      "ex:S a sh:NodeShape ; sh:targetSubjectsOf ex:p ;\n"
      "  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:q ; "
      "sh:object [ ex:bad ( sh:this ) ] ] .\n"
      "ex:bad a sh:SPARQLFunction ; sh:parameter [ sh:path ex:x ] ;\n"
      "  sh:select \"SELECT ?result WHERE { SERVICE <http://example.org/svc> { $x ?p ?result } }\" .\n",
      "ex:a ex:p ex:b .");
  // The SERVICE call inside ex:bad fails, but the run itself succeeds: the rule adds no triples
  // and the failure becomes one diagnostic.
  ASSERT_TRUE(run->outcome.ok()) << run->outcome.error().message;
  EXPECT_TRUE(run->triples.empty());
  const auto& diagnostics = run->outcome.value().diagnostics;
  ASSERT_EQ(diagnostics.size(), 1u);
  // rfind with position 0 is a prefix test. The rest of the message is left open and printed if
  // the test fails.
  EXPECT_EQ(diagnostics[0].rfind("function <http://example.org/bad> error: ", 0), 0u) << diagnostics[0];
}

TEST(RuleNodeExpr, ProfileNamesRulesByPosition) {
  // Profiling has to be started before the run and taken after it, on the same thread, for the
  // rule scopes to be in the profile.
  dataset::start_thread_profile();
  // The sh:order values 3, 1, 2 differ from the positions 0, 1, 2, so labels taken from the order
  // would show.
  auto run = infer_turtle(
      "ex:S a sh:NodeShape ; sh:targetSubjectsOf ex:p ;\n"
      "  sh:rule [ a sh:TripleRule ; sh:order 3 ; sh:subject sh:this ; sh:predicate ex:q1 ; sh:object ex:o ] ,\n"
      "    [ a sh:TripleRule ; sh:order 1 ; sh:subject sh:this ; sh:predicate ex:q2 ; sh:object ex:o ] ,\n"
      "    [ a sh:TripleRule ; sh:order 2 ; sh:subject sh:this ; sh:predicate ex:q3 ; sh:object ex:o ] .\n",
      "ex:a ex:p ex:b .");
  auto profile = dataset::take_thread_profile();
  ASSERT_TRUE(run->outcome.ok());
  ASSERT_TRUE(profile.has_value());
  std::set<std::string> labels;
  for (const auto& scope : profile->scopes) labels.insert(scope.label);
  for (const char* label : {"rule[0]", "rule[1]", "rule[2]"}) EXPECT_TRUE(labels.contains(label)) << label;
  // Positions count from 0, so three rules end at rule[2]; a label made from sh:order 3 would
  // appear here.
  EXPECT_FALSE(labels.contains("rule[3]"));
  // The vector keeps the sequence of the run, which follows sh:order: q2 (1), q3 (2), q1 (3).
  EXPECT_EQ(run->triples, (std::vector<std::string>{"ex:a ex:q2 ex:o", "ex:a ex:q3 ex:o", "ex:a ex:q1 ex:o"}));
}

}  // namespace
}  // namespace vezuzo::rules::testing
