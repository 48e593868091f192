// The compiled preparation: failures with their texts, statement groups,
// rule plan order, the once-only plan.

#include <gtest/gtest.h>

#include <thread>

#include "engine/shape_eval/preparation.h"
#include "support/turtle_fixture.h"

namespace vezuzo::shape_eval {
namespace {

using test_support::turtle;

// Shapes are optional: an empty graph compiles successfully, and its shared parts are still
// present and can be dereferenced. The plan can be asked for too and has no statements.
TEST(CompiledPreparation, EmptyShapesGraphCompilesToNothing) {
  CompileResult r = compile_preparation(turtle(""));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.preparation->source_schema->statements.empty());
  EXPECT_TRUE(r.preparation->statement_groups->empty());
  EXPECT_TRUE(r.preparation->rule_plans.empty());
  EXPECT_TRUE(r.preparation->parse_cache->empty());
  EXPECT_TRUE(r.preparation->plan().statements.empty());
}

// S requires its own negation, so no consistent answer exists and compilation has to refuse it.
TEST(CompiledPreparation, NegationCycleRefusedWithSourceNames) {
  CompileResult r = compile_preparation(turtle(
      "ex:S a sh:NodeShape ; sh:targetNode ex:a ; sh:not ex:S .\n"));
  ASSERT_FALSE(r.ok());
  // An assertion and not an expectation, because std::get further down throws if the error holds
  // another alternative.
  ASSERT_TRUE(std::holds_alternative<NonStratifiable>(r.error->error));
  const std::string& text = r.error->text();
  EXPECT_TRUE(text.starts_with("non-stratifiable schema (recursion through negation): ")) << text;
  EXPECT_FALSE(std::get<NonStratifiable>(r.error->error).components.empty());
}

// The shapes hold a minCount that is no number and a query with an unclosed brace. Only the error
// kind and the text's prefix are checked, so the test does not depend on which one is reported
// first.
TEST(CompiledPreparation, ErrorDiagnosticRefusesTheGraph) {
  CompileResult r = compile_preparation(turtle(
      "ex:S a sh:NodeShape ; sh:targetNode ex:a ; sh:minCount \"x\" ; sh:path ex:p ;\n"
      "  sh:sparql [ sh:select \"SELECT $this WHERE { \" ] .\n"));
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(std::holds_alternative<InvalidShapesGraph>(r.error->error));
  EXPECT_TRUE(r.error->text().starts_with("invalid shapes graph: ")) << r.error->text();
}

// Position is the source statement and value is the group it went to. In {0, 1, 0, 2} statements 0
// and 2 share group 0, and each group lists its members in ascending order.
TEST(CompiledPreparation, StatementGroupsInvertTheMap) {
  auto groups = statement_groups_of({0, 1, 0, 2}, 3);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0], (std::vector<std::uint64_t>{0, 2}));
  EXPECT_EQ(groups[1], (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(groups[2], (std::vector<std::uint64_t>{3}));
}

// A rule without an order counts as 0. The orders 5, none, -1, none therefore sort as rule 2, then
// 1 and 3 tied at 0 in index order, then rule 0.
TEST(CompiledPreparation, RulePlansOrderedByKeyThenIndex) {
  algebra::Schema schema;
  using Order = std::optional<xsd::Decimal>;
  for (Order order : {Order(xsd::Integer(5)), Order(), Order(xsd::Integer(-1)), Order()}) {
    algebra::Rule rule;
    rule.selector = algebra::Selector(algebra::Selector::IsConst{rdf::Term::iri("http://example.org/a")});
    rule.order = order;
    schema.rules.push_back(rule);
  }
  std::vector<RulePlan> plans = plan_rules(schema);
  std::vector<std::uint64_t> indexes;
  for (const RulePlan& p : plans) indexes.push_back(p.rule_index);
  EXPECT_EQ(indexes, (std::vector<std::uint64_t>{2, 1, 3, 0}));
  EXPECT_EQ(plans[0].order_key, xsd::Decimal(xsd::Integer(-1)));
  EXPECT_EQ(plans[1].order_key, xsd::Decimal());

  // A deactivated rule is left out of the plans, while the others keep their indexes into
  // schema.rules.
  schema.rules[0].deactivated = true;
  plans = plan_rules(schema);
  ASSERT_EQ(plans.size(), 3u);
  for (const RulePlan& p : plans) EXPECT_NE(p.rule_index, 0u);
}

TEST(CompiledPreparation, PlanBuiltOnceAcrossThreads) {
  CompileResult r = compile_preparation(turtle(
      "ex:S a sh:NodeShape ; sh:targetClass ex:C ; sh:property [ sh:path ex:p ; sh:minCount 1 ] .\n"
      "ex:T a sh:NodeShape ; sh:targetNode ex:a ; sh:datatype xsd:string .\n"));
  ASSERT_TRUE(r.ok()) << r.error->text();
  // One slot per thread, so the threads share no written element; the slots are read only after
  // the joins. Equal addresses show that the callers got the same plan object, not equal copies.
  const opt::ExecutionPlan* seen[4] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&, i] { seen[i] = &r.preparation->plan(); });
  for (auto& t : threads) t.join();
  for (int i = 1; i < 4; ++i) EXPECT_EQ(seen[i], seen[0]);
  // The plan follows the normalized statements, whereas the map has one entry per source
  // statement. The two counts may differ when statements are merged.
  EXPECT_EQ(seen[0]->statements.size(), r.preparation->normalized_schema->statements.size());
  EXPECT_EQ(r.preparation->statement_map->size(), r.preparation->source_schema->statements.size());
  EXPECT_TRUE(r.preparation->source_part().ok());
}

}  // namespace
}  // namespace vezuzo::shape_eval
