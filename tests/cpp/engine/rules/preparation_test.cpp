// Inference over a compiled preparation: the normalised schema's rules and
// plans, the shared source part and parse cache.

#include <gtest/gtest.h>

#include "engine/rules/infer_fixture.h"
#include "engine/rules/preparation_inference.h"

namespace vezuzo::rules::testing {
namespace {

// The same kind of run as infer_turtle, but the schema, rule plans and source part come ready-made
// from the compiled preparation. The second rule reads the type that the first one derives, so the
// result also shows that order and conditions survive compilation.
TEST(PreparationInference, RunsThePreparedRules) {
  shape_eval::CompileResult compiled = shape_eval::compile_preparation(turtle(
      "ex:S a sh:NodeShape ; sh:targetClass ex:Person ;\n"
      "  sh:rule [ a sh:TripleRule ; sh:condition ex:Adult ; sh:subject sh:this ; "
      "sh:predicate rdf:type ; sh:object ex:Adult ] ,\n"
      "    [ a sh:SPARQLRule ; sh:order 1 ; sh:construct \"CONSTRUCT { $this <http://example.org/vote> true } "
      "WHERE { $this a <http://example.org/Adult> }\" ] ,\n"
      "    [ a sh:TripleRule ; sh:deactivated true ; sh:subject sh:this ; sh:predicate ex:off ; "
      "sh:object ex:o ] .\n"
      "ex:Adult a sh:NodeShape ; sh:property [ sh:path ex:age ; sh:minCount 1 ; "
      "sh:minInclusive 18 ] .\n"));
  ASSERT_TRUE(compiled.ok()) << compiled.error->text();
  // Three rules are written, but the deactivated one gets no plan.
  EXPECT_EQ(compiled.preparation->rule_plans.size(), 2u);
  parse::ParsedRdf data = turtle("ex:a a ex:Person ; ex:age 20 . ex:b a ex:Person ; ex:age 3 .");
  auto outcome = infer_for_preparation(data.graph, *compiled.preparation, false, true);
  ASSERT_TRUE(outcome.ok()) << outcome.error().message;
  std::vector<std::string> triples;
  for (const rdf::Triple& t : outcome.value().inferred_triples) triples.push_back(short_text(t));
  // ex:a passes the age condition with 20, gains the type, and then gets its ex:vote in the order
  // 1 group. ex:b has age 3, fails the minimum of 18, and so receives neither triple.
  EXPECT_EQ(triples, (std::vector<std::string>{
                         "ex:a <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> ex:Adult",
                         "ex:a ex:vote \"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>"}));
  EXPECT_TRUE(outcome.value().diagnostics.empty());
}

}  // namespace
}  // namespace vezuzo::rules::testing
