// Data-driven depth and sharing: a long chain through a recursive shape must
// not use the call stack per node, and a diamond lattice (also closed into a
// cycle) must cost linear time.

#include <gtest/gtest.h>

#include "engine/dataset/dataset_views.h"
#include "engine/shape_eval/validate_fixture.h"

namespace vezuzo::shape_eval {
namespace {

using testing::ex;

// The open chain checks depth; the closed one checks that a cycle through
// every node settles once, which a shorter ring shows as well.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kChain = 100000;
constexpr int kRing = 20000;
#else
constexpr int kChain = 1000000;
constexpr int kRing = 100000;
#endif

const char* kRecursive =
    "ex:S a sh:NodeShape ; sh:targetNode ex:n0 ;\n"
    "  sh:property [ sh:path ex:val ; sh:minCount 1 ] ;\n"
    "  sh:property [ sh:path ex:next ; sh:node ex:S ] .\n";

ValidationRunOutcome run_graph(const char* shapes, const rdf::Graph& data) {
  shape_eval::CompileResult compiled = shape_eval::compile_preparation(testing::turtle(shapes));
  EXPECT_TRUE(compiled.ok());
  auto sparql = testing::context_over(data, compiled.preparation.get());
  dataset::DatasetTargetAccess targets(sparql->dataset(), true);
  return execute_validation(targets, compiled.preparation->plan(), *sparql, {});
}

rdf::Graph chain(int length) {
  rdf::Graph data;
  rdf::Term next = ex("next"), val = ex("val"), one = rdf::Term::literal("1");
  for (int i = 0; i < length; ++i) {
    rdf::Term node = ex("n" + std::to_string(i));
    data.insert(node, next, ex("n" + std::to_string(i + 1)));
    data.insert(node, val, one);
  }
  return data;
}

TEST(Hostile, MillionNodeChainThroughRecursiveShape) {
  // The last node has no value: the whole chain fails back to n0.
  rdf::Graph data = chain(kChain);
  ValidationRunOutcome outcome = run_graph(kRecursive, data);
  ASSERT_EQ(outcome.violations.size(), 1u);
  EXPECT_FALSE(outcome.conforms);
  bool limited = false;
  for (const Reason& r : outcome.violations[0].reasons) {
    limited |= r.message == "explanation stopped at the depth limit of 400 nested shapes";
  }
  EXPECT_TRUE(limited) << "the explanation names the limit it stopped at";

  // Closing a chain into a ring makes every node conform.
  data = chain(kRing);
  data.insert(ex("n" + std::to_string(kRing)), ex("val"), rdf::Term::literal("1"));
  data.insert(ex("n" + std::to_string(kRing)), ex("next"), ex("n0"));
  outcome = run_graph(kRecursive, data);
  EXPECT_TRUE(outcome.conforms);
  EXPECT_TRUE(outcome.violations.empty());
}

// Entered from n0, outside the lattice, so the first pair met again is a
// negated one (each value must not fail S): it is assumed to fail, keeping
// the greatest fixed point. A node without a value fails everything above it.
TEST(Hostile, DiamondLatticeOpenAndClosed) {
  struct Case {
    bool closed;
    bool broken;
  };
  for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    bool closed = c.closed;
    rdf::Graph data;
    rdf::Term next = ex("next"), val = ex("val"), one = rdf::Term::literal("1");
    constexpr int kLevels = 30;
    auto node = [](int level, int side) { return ex("l" + std::to_string(level) + "_" + std::to_string(side)); };
    data.insert(ex("n0"), next, node(0, 0));
    data.insert(ex("n0"), next, node(0, 1));
    data.insert(ex("n0"), val, one);
    for (int level = 0; level < kLevels; ++level) {
      for (int side = 0; side < 2; ++side) {
        if (!(c.broken && level == kLevels - 1 && side == 1)) data.insert(node(level, side), val, one);
        if (level + 1 < kLevels) {
          data.insert(node(level, side), next, node(level + 1, 0));
          data.insert(node(level, side), next, node(level + 1, 1));
        } else if (closed) {
          data.insert(node(level, side), next, node(0, 0));
          data.insert(node(level, side), next, node(0, 1));
        }
      }
    }
    ValidationRunOutcome outcome = run_graph(kRecursive, data);
    EXPECT_EQ(outcome.conforms, !c.broken) << (closed ? "closed" : "open");
    EXPECT_EQ(outcome.violations.size(), c.broken ? 1u : 0u);
  }
}

}  // namespace
}  // namespace vezuzo::shape_eval
