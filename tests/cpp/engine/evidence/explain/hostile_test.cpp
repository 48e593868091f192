// Hostile inputs: data chains far deeper than the call stack, densely linked
// data under a recursive shape, a shape id from outside the schema and a
// schema that recurses through negation all end in a tree or an orderly
// error, never a crash or a hang.

#include <gtest/gtest.h>

#include <string>

#include "engine/evidence/tree_children.h"
#include "engine/evidence/explain/tree_builder.h"
#include "engine/evidence/explain/explain_runs.h"
#include "explain_fixture.h"

namespace vezuzo::evidence {
namespace {

using namespace testing;

// Each node's next values must conform to ex:S; ex:bad must be absent.
constexpr const char* kRecursive =
    "ex:S a sh:NodeShape ;\n"
    "  sh:property [ sh:path ex:next ; sh:node ex:S ] ;\n"
    "  sh:property [ sh:path ex:bad ; sh:maxCount 0 ] .\n";

// Depth of nested evidence below a tree's root, walked without recursion.
template <class Root>
std::size_t depth_of(const Root& root) {
  std::size_t deepest = 0;
  std::vector<std::pair<std::variant<const evidence::Failure*, const evidence::Satisfaction*>, std::size_t>> todo;
  todo.push_back({&root, 1});
  while (!todo.empty()) {
    auto [node, depth] = todo.back();
    todo.pop_back();
    deepest = std::max(deepest, depth);
    auto push = [&](const auto& child) {
      using C = std::decay_t<decltype(child)>;
      if constexpr (!std::is_same_v<C, evidence::PathSupport>) todo.push_back({&child, depth + 1});
    };
    std::visit([&](const auto* n) { evidence::for_each_child(*n, push); }, node);
  }
  return deepest;
}

#if defined(__SANITIZE_ADDRESS__)
// Still far past what a recursive evaluation survives on an instrumented
// stack, at a tenth of the unoptimised cost.
constexpr int kLength = 10000;
#else
constexpr int kLength = 100000;
#endif

TEST(WitnessHostile, HundredThousandNodeChainThroughARecursiveShape) {
  auto prep = compile(kRecursive);
  ASSERT_TRUE(prep);
  const algebra::Schema& schema = *prep->source_schema;
  auto shape = find_shape_by_name(schema, "http://example.org/S");
  ASSERT_TRUE(shape);
  rdf::Graph data;
  for (int i = 0; i < kLength; ++i) {
    data.insert({ex("n" + std::to_string(i)), ex("next"), ex("n" + std::to_string(i + 1))});
  }
  // Holds all the way down: a pass tree as deep as the chain.
  {
    auto sparql = prepare_explain_context(data, schema);
    ASSERT_TRUE(sparql.ok());
    shape_eval::EvaluationContext ctx((*sparql)->dataset(), schema.arena, schema.prefixes,
                                    sparql->get());
    auto holds = evidence_of(ctx, ex("n0"), *shape);
    ASSERT_TRUE(holds.ok()) << holds.error().message;
    ASSERT_EQ(holds->status(), evidence::EvaluationStatus::Pass);
    EXPECT_GT(depth_of(std::get<evidence::Satisfaction>(holds->verdict)), std::size_t{kLength});
  }

  // The one offence at the far end fails every node above it.
  data.insert({ex("n" + std::to_string(kLength)), ex("bad"), ex("x")});
  auto fails = failure_of_node_against(data, schema, ex("n0"), *shape);
  ASSERT_TRUE(fails.ok()) << fails.error().message;
  ASSERT_TRUE(fails->has_value());
  EXPECT_GT(depth_of((*fails)->failure), std::size_t{kLength});

}

TEST(WitnessHostile, DiamondLatticeEndsAtTheNodeBudget) {
  // 20 levels of two nodes, each linked to both nodes of the next level:
  // 2^20 routes to the bottom, each explained anew in a complete tree.
  auto prep = compile(kRecursive);
  ASSERT_TRUE(prep);
  const algebra::Schema& schema = *prep->source_schema;
  auto shape = find_shape_by_name(schema, "http://example.org/S");
  ASSERT_TRUE(shape);
  rdf::Graph data;
  for (int level = 0; level < 20; ++level) {
    for (int a = 0; a < 2; ++a) {
      for (int b = 0; b < 2; ++b) {
        data.insert({ex("l" + std::to_string(level) + "_" + std::to_string(a)), ex("next"),
                     ex("l" + std::to_string(level + 1) + "_" + std::to_string(b))});
      }
    }
  }
  EvidenceLimits limits;
  limits.max_tree_nodes = 20000;
  auto run = explain_failures_for_shape(data, data, schema, *shape, limits);
  // No statement selects a focus here; the node itself is asked directly.
  ASSERT_TRUE(run.ok());
  auto got = failure_of_node_against(data, schema, ex("l0_0"), *shape, limits);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message,
            "evidence tree exceeds the node budget of 20000 nodes (max_tree_nodes)");
  // A lattice of a few levels fits and holds.
  auto small = failure_of_node_against(data, schema, ex("l17_0"), *shape, limits);
  ASSERT_TRUE(small.ok()) << small.error().message;
  EXPECT_FALSE(small->has_value());
}

TEST(WitnessHostile, ShapeIdsOutsideTheSchemaAreRefused) {
  auto prep = compile(kRecursive);
  ASSERT_TRUE(prep);
  const algebra::Schema& schema = *prep->source_schema;
  rdf::Graph data;
  const auto size = static_cast<algebra::ShapeId>(schema.arena.size());
  const std::string expected =
      "shape id " + std::to_string(size) + " is not in the schema (" + std::to_string(size) + " shapes)";
  auto node = failure_of_node_against(data, schema, ex("n"), size);
  ASSERT_FALSE(node.ok());
  EXPECT_EQ(node.error().message, expected);
  auto run = explain_satisfactions_for_shape(data, data, schema, size);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().message, expected);
  auto sparql = prepare_explain_context(data, schema);
  ASSERT_TRUE(sparql.ok());
  shape_eval::EvaluationContext ctx((*sparql)->dataset(), schema.arena, schema.prefixes, sparql->get());
  auto direct = evidence_of(ctx, ex("n"), size);
  ASSERT_FALSE(direct.ok());
  EXPECT_EQ(direct.error().message, expected);
}

TEST(WitnessHostile, RecursionThroughNegationIsRefusedBeforeAnyRun) {
  algebra::Schema schema;
  algebra::ShapeId self = schema.arena.pending();
  schema.arena.set(self, algebra::shape::Not{self});
  rdf::Graph data;
  auto run = explain_failures(data, data, schema);
  ASSERT_FALSE(run.ok());
  EXPECT_NE(run.error().message.find("recursion through negation"), std::string::npos)
      << run.error().message;
  ASSERT_TRUE(stratification_error(schema).has_value());
  EXPECT_EQ(stratification_error(schema)->components,
            (std::vector<std::vector<algebra::ShapeId>>{{self}}));
}

}  // namespace
}  // namespace vezuzo::evidence
