// Evidence trees are owned values: copies are deep and independent, equality
// looks at every level, and trees far deeper than the call stack allows for
// recursion are copied, compared, written and destroyed.

#include <gtest/gtest.h>

#include <string>

#include "algebra/json/json_value.h"
#include "engine/evidence/evidence.h"
#include "engine/evidence/json/evidence_json.h"
#include "samples.h"

namespace vezuzo::evidence {
namespace {

using namespace testing;

TEST(EvidenceTree, CopiesAreDeepAndIndependent) {
  Failure original = sample_failure();
  Failure copy = original;
  EXPECT_EQ(copy, original);

  // Change a leaf far down in the copy: the original keeps its value.
  auto& all = std::get<failure::All>(copy.value);
  auto& negation = std::get<failure::Not>(all.failed[4].value);
  auto& held = std::get<satisfaction::AllHeld>(negation.inner->value);
  std::get<satisfaction::Atom>(held.children[1].value).node = iri("other");
  EXPECT_NE(copy, original);
  EXPECT_EQ(sample_failure(), original);

  Satisfaction s = sample_satisfaction();
  Satisfaction assigned;
  assigned = s;
  EXPECT_EQ(assigned, s);
  assigned = std::move(s);
  EXPECT_EQ(assigned, sample_satisfaction());
}

TEST(EvidenceTree, EqualityLooksAtEveryLevelAndVariant) {
  PathSupport single_edge = edge("a", "p", iri("b"));
  PathSupport chain_of_edge = PathSupport::chain({edge("a", "p", iri("b"))});
  EXPECT_NE(single_edge, chain_of_edge);  // a chain of one edge is not the edge
  EXPECT_NE(PathSupport::chain({}), PathSupport::alt({}));
  EXPECT_EQ(PathSupport::chain({single_edge}), chain_of_edge);

  Failure with_support = sample_failure_atom(true);
  Failure without_support = sample_failure_atom(false);
  EXPECT_NE(with_support, without_support);

  Satisfaction a(satisfaction::Coinductive{1, iri("x")});
  Satisfaction b(satisfaction::Blocked{1, iri("x"), BlockReason::OpaqueSparql});
  EXPECT_NE(a, b);
  EXPECT_EQ(Evidence::pass(a), Evidence::pass(a));
  EXPECT_NE(Evidence::pass(a), Evidence::fail(with_support));
}

TEST(EvidenceTree, KindNumbersAndAccessors) {
  EXPECT_EQ(evidence_kind(Satisfaction(satisfaction::Irrefutable{4})), 0);
  EXPECT_EQ(evidence_kind(Satisfaction(satisfaction::Coinductive{})), 8);
  EXPECT_EQ(evidence_kind(sample_failure_atom(false)), 9);
  EXPECT_EQ(evidence_kind(Failure(failure::Opaque{})), 17);
  EXPECT_TRUE(evidence_kind_is_pass(8));
  EXPECT_FALSE(evidence_kind_is_pass(9));
  EXPECT_EQ(sample_failure().shape(), 22u);
  EXPECT_TRUE(Satisfaction(satisfaction::Irrefutable{4}).node().is_null());
  EXPECT_EQ(FocusFailure{}.statement, 0xFFFFFFFFFFFFFFFFull);
}

// 100,000 levels: every operation walks the tree with its own stack.
constexpr std::size_t kDeep = 100000;

TEST(EvidenceTree, DeepTreesCopyCompareWriteAndDestroy) {
  Failure deep = deep_failure(kDeep);
  Failure copy = deep;
  EXPECT_EQ(copy, deep);
  std::visit([](auto& top) { top.node = iri("changed"); }, copy.value);
  EXPECT_NE(copy, deep);

  std::string text;
  json::serialize_json(Evidence::fail(std::move(copy)), text);
  EXPECT_GT(text.size(), kDeep * 20);
  EXPECT_EQ(text.substr(0, 37), R"({"status":"fail","evidence":{"type":")");
}

TEST(EvidenceTree, DeepSupportsWriteAsTreesAndReadBackRefused) {
  PathSupport support = deep_support(kDeep);
  PathSupport copy = support;
  EXPECT_EQ(support, copy);

  // The value tree is built without recursion; reading it back stops at the
  // nesting limit with the reader's error.
  algebra::json::JsonValue tree = json::serialize_value(support);
  auto read = json::deserialize<PathSupport>(std::move(tree));
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message, "json nested deeper than 2048 levels");
}

TEST(EvidenceTree, TreesWithinTheReadLimitReadBack) {
  // About 500 evidence levels take the default nesting budget.
  Failure deep = deep_failure(500);
  auto read = json::deserialize<Failure>(json::serialize_value(deep));
  ASSERT_TRUE(read.ok()) << read.error().message;
  EXPECT_EQ(*read, deep);

  // Reading recurses up to the limit and no further, whatever the records.
  auto too_deep = json::deserialize<Failure>(json::serialize_value(deep_failure(3000)));
  ASSERT_FALSE(too_deep.ok());
  EXPECT_EQ(too_deep.error().message, "json nested deeper than 2048 levels");
  auto run_too_deep = json::deserialize<Evidence>(
      json::serialize_value(Evidence::pass(Satisfaction(satisfaction::NotHeld{
          0, iri("n"), std::make_unique<Failure>(deep_failure(3000))}))));
  ASSERT_FALSE(run_too_deep.ok());

  json::ReadOptions tight;
  tight.max_depth = 10;
  auto refused = json::deserialize<Failure>(json::serialize_value(deep), tight);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "json nested deeper than 10 levels");
}

}  // namespace
}  // namespace vezuzo::evidence
