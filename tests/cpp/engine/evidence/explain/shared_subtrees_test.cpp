// Subtrees shared between the foci of one run: each focus's tree equals the
// tree it gets alone, whether the subtree it meets was kept (organisations
// explained once for their people), tied to its place (an atom reading the
// support above it, a different path to the same node) or met on a cycle;
// and the verdicts settled at the root's node are the evaluation's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/evidence/explain/explain_runs.h"
#include "engine/evidence/explain/tree_builder.h"
#include "explain_fixture.h"

namespace vezuzo::evidence {
namespace {

using namespace testing;

constexpr const char* kOrg =
    "ex:O a sh:NodeShape ;\n"
    "  sh:property [ sh:path ex:name ; sh:minCount 1 ; sh:datatype xsd:string ; sh:minLength 1 ] ;\n"
    "  sh:property [ sh:path ( ex:address ex:city ) ; sh:minCount 1 ; sh:nodeKind sh:Literal ] .\n";

struct ShareCase {
  const char* name;
  std::string shapes;
  const char* data;
  std::vector<const char*> foci;  // local names under ex:, in run order
  const char* shape;
  bool keeps;  // some subtree is kept for later foci
};

const ShareCase kCases[] = {
    {"people_share_their_organisation",
     std::string("ex:P a sh:NodeShape ; sh:property [ sh:path ex:worksFor ; sh:node ex:O ] .\n") + kOrg,
     "ex:a ex:worksFor ex:o . ex:b ex:worksFor ex:o . ex:c ex:worksFor ex:o , ex:bad .\n"
     "ex:o ex:name \"O\" ; ex:address [ ex:city \"X\" ] . ex:bad ex:name \"\" .",
     {"a", "b", "c", "b"}, "P", true},
    {"one_organisation_by_two_paths",
     std::string("ex:P a sh:NodeShape ; sh:property [ sh:path ex:worksFor ; sh:node ex:O ] ;\n"
                 "  sh:property [ sh:path ex:partner ; sh:node ex:O ] .\n") + kOrg,
     "ex:a ex:worksFor ex:o . ex:b ex:partner ex:o ; ex:worksFor ex:o .\n"
     "ex:o ex:name \"O\" ; ex:address [ ex:city \"X\" ] .",
     {"a", "b", "a"}, "P", true},
    {"atom_reads_the_support_above_it",
     std::string("ex:P a sh:NodeShape ; sh:property [ sh:path ex:worksFor ; sh:node ex:Q ] .\n"
                 "ex:Q a sh:NodeShape ; sh:nodeKind sh:IRI ; sh:node ex:O .\n") + kOrg,
     "ex:a ex:worksFor ex:o . ex:b ex:worksFor ex:o .\n"
     "ex:o ex:name \"O\" ; ex:address [ ex:city \"X\" ] .",
     {"a", "b"}, "P", false},
    {"cycle_through_the_organisation",
     std::string("ex:P a sh:NodeShape ; sh:property [ sh:path ex:worksFor ; sh:node ex:R ] .\n"
                 "ex:R a sh:NodeShape ; sh:node ex:O ; sh:property [ sh:path ex:owner ; sh:node ex:P ] .\n") + kOrg,
     "ex:a ex:worksFor ex:o . ex:b ex:worksFor ex:o . ex:o ex:owner ex:b , ex:c . ex:c ex:worksFor ex:p .\n"
     "ex:o ex:name \"O\" ; ex:address [ ex:city \"X\" ] . ex:p ex:name \"P\" ; ex:address [ ex:city \"Y\" ] .",
     {"a", "b", "c", "a"}, "P", true},
    {"negated_organisation",
     std::string("ex:P a sh:NodeShape ; sh:property [ sh:path ex:worksFor ; sh:not ex:O ] .\n") + kOrg,
     "ex:a ex:worksFor ex:o . ex:b ex:worksFor ex:o .\n"
     "ex:o ex:name \"O\" ; ex:address [ ex:city \"X\" ] .",
     {"a", "b"}, "P", true},
};

TEST(SharedSubtrees, EachFocusGetsTheTreeItGetsAlone) {
  std::size_t checked = 0;
  for (const ShareCase& c : kCases) {
    SCOPED_TRACE(c.name);
    auto prep = compile(c.shapes);
    ASSERT_TRUE(prep);
    const algebra::Schema& schema = *prep->source_schema;
    auto shape = find_shape_by_name(schema, std::string("http://example.org/") + c.shape);
    ASSERT_TRUE(shape.has_value());
    parse::ParsedRdf data = turtle(c.data);
    auto sparql = prepare_explain_context(data.graph, schema);
    ASSERT_TRUE(sparql.ok()) << sparql.error().message;
    shape_eval::EvaluationContext shared_ctx((*sparql)->dataset(), schema.arena, schema.prefixes, sparql->get());
    SubtreeShare share;
    for (const char* focus : c.foci) {
      SCOPED_TRACE(focus);
      RootVerdicts verdicts;
      auto shared = evidence_of(shared_ctx, ex(focus), *shape, {}, &share, &verdicts);
      shape_eval::EvaluationContext alone_ctx((*sparql)->dataset(), schema.arena, schema.prefixes, sparql->get());
      auto alone = evidence_of(alone_ctx, ex(focus), *shape);
      ASSERT_TRUE(shared.ok() && alone.ok());
      EXPECT_EQ(json_of(*shared), json_of(*alone));
      EXPECT_TRUE(*shared == *alone);
      checked += verdicts.size();
      for (const auto& [part, held] : verdicts) {
        shape_eval::EvaluationContext fresh((*sparql)->dataset(), schema.arena, schema.prefixes, sparql->get());
        EXPECT_EQ(shape_eval::evaluate_shape_atom(fresh, ex(focus), part).holds, held) << "shape " << part;
      }
    }
    EXPECT_EQ(share.kept_subtrees() > 0, c.keeps);
  }
  // Verdicts were settled (a root on a cycle settles none of its own).
  EXPECT_GT(checked, 0u);
}

// A kept subtree counts against each tree's budget as if built again.
TEST(SharedSubtrees, KeptSubtreeStillCountsAgainstTheBudget) {
  auto prep = compile(std::string("ex:P a sh:NodeShape ; sh:property [ sh:path ex:worksFor ; sh:node ex:O ] .\n") + kOrg);
  ASSERT_TRUE(prep);
  const algebra::Schema& schema = *prep->source_schema;
  auto shape = find_shape_by_name(schema, "http://example.org/P");
  ASSERT_TRUE(shape.has_value());
  parse::ParsedRdf data = turtle("ex:a ex:worksFor ex:o . ex:b ex:worksFor ex:o .\n"
                                 "ex:o ex:name \"O\" ; ex:address [ ex:city \"X\" ] .");
  auto sparql = prepare_explain_context(data.graph, schema);
  ASSERT_TRUE(sparql.ok()) << sparql.error().message;
  shape_eval::EvaluationContext ctx((*sparql)->dataset(), schema.arena, schema.prefixes, sparql->get());
  SubtreeShare share;
  // Find the smallest budget a's tree fits in, alone.
  EvidenceLimits limits;
  limits.max_tree_nodes = 1;
  while (!evidence_of(ctx, ex("a"), *shape, limits).ok()) ++limits.max_tree_nodes;
  ASSERT_TRUE(evidence_of(ctx, ex("a"), *shape, {}, &share).ok());
  ASSERT_GT(share.kept_subtrees(), 0u);
  EXPECT_TRUE(evidence_of(ctx, ex("b"), *shape, limits, &share).ok());
  limits.max_tree_nodes -= 1;
  auto over = evidence_of(ctx, ex("b"), *shape, limits, &share);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, tree_budget_text(limits.max_tree_nodes));
}

}  // namespace
}  // namespace vezuzo::evidence
