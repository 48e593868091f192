// Native plans of worked example queries, rendered, and the reason text of
// every construct that is not lowered.

#include <gtest/gtest.h>

#include "lowering_support.h"

namespace vezuzo::opt::sparql_native {
namespace {

using testing::lower_text;
using testing::parse;

struct PlanCase {
  const char* query;
  const char* plan;
};

TEST(NativeLowering, WorkedExamplesRenderAsExpected) {
  const PlanCase cases[] = {
      {"ASK {}", "0 Seed\nroot 0 ask"},
      // The blank node is one slot named "_:b" shared by both patterns.
      {"SELECT ?x { ?this ex:p _:b . _:b ex:q ?x }",
       "0 Seed\n"
       "1 TripleScan ?this <http://ex/p> _:b <- 0\n"
       "2 TripleScan _:b <http://ex/q> ?x <- 1\n"
       "3 Project ?x <- 2\n"
       "root 3 select"},
      {"SELECT ?v { ?this ex:a/ex:b/ex:c ?v }",
       "0 Seed\n"
       "1 TripleScan ?this <http://ex/a> ?path1 <- 0\n"
       "2 TripleScan ?path1 <http://ex/b> ?path0 <- 1\n"
       "3 TripleScan ?path0 <http://ex/c> ?v <- 2\n"
       "4 Project ?v <- 3\n"
       "root 4 select"},
      {"SELECT ?v { ?this (ex:a|ex:b) ?v }",
       "0 Seed\n"
       "1 TripleScan ?this <http://ex/a> ?v <- 0\n"
       "2 TripleScan ?this <http://ex/b> ?v <- 0\n"
       "3 Union 1 2\n"
       "4 Project ?v <- 3\n"
       "root 4 select"},
      {"ASK { ?this ex:a* ?v }",
       "0 Seed\n1 PathScan ?this (<http://ex/a>)* ?v <- 0\nroot 1 ask"},
      {"ASK { ?this (ex:a/ex:b)+ ?v }",
       "0 Seed\n1 PathScan ?this (<http://ex/a>/<http://ex/b>)+ ?v <- 0\nroot 1 ask"},
      // ^ over a closure swaps its ends.
      {"ASK { ?this ^ex:a? ?v }",
       "0 Seed\n1 PathScan ?v (<http://ex/a>)? ?this <- 0\nroot 1 ask"},
      {"ASK { ?this (^ex:a)? ?v }",
       "0 Seed\n1 PathScan ?this (^<http://ex/a>)? ?v <- 0\nroot 1 ask"},
      // A sub-select that is the whole pattern is the root projection.
      {"ASK { { SELECT DISTINCT ?y { ?this ex:q ?y } } }",
       "0 Seed\n1 TripleScan ?this <http://ex/q> ?y <- 0\n2 Project ?y <- 1\n"
       "3 Distinct <- 2\nroot 3 ask"},
      {"ASK { ?this ^ex:a ?v }", "0 Seed\n1 TripleScan ?v <http://ex/a> ?this <- 0\nroot 1 ask"},
      // Scans of the outer pattern and of the EXISTS carry the graph; the
      // nested GRAPH uses its own.
      {"SELECT * { GRAPH ex:g { ?this ex:p ?v "
       "FILTER EXISTS { ?v ex:q ?w GRAPH ex:h { ?w ex:r ?z } } } }",
       "0 Seed\n"
       "1 TripleScan ?this <http://ex/p> ?v @<http://ex/g> <- 0\n"
       "2 Seed\n"
       "3 TripleScan ?v <http://ex/q> ?w @<http://ex/g> <- 2\n"
       "4 TripleScan ?w <http://ex/r> ?z @<http://ex/h> <- 3\n"
       "5 Filter Exists(4) <- 1\n"
       "6 Project ?this ?v <- 5\n"
       "root 6 select"},
      {"SELECT DISTINCT ?v { ?this ex:p ?v "
       "FILTER(!BOUND(?w) || sameTerm(?v, ex:a) || ?v = \"x\" || STRSTARTS(STR(?v), \"ab\")) "
       "BIND(STR(?v) AS ?s) }",
       "0 Seed\n"
       "1 TripleScan ?this <http://ex/p> ?v <- 0\n"
       "2 Extend ?s := Str(?v) <- 1\n"
       "3 Filter Or(Or(Or(Not(Bound(?w)), SameTerm(?v, <http://ex/a>)), Equal(?v, \"x\")), "
       "StrStarts(Str(?v), \"ab\")) <- 2\n"
       "4 Project ?v <- 3\n"
       "5 Distinct <- 4\n"
       "root 5 select"},
      {"ASK { ?this ex:p ?x FILTER NOT EXISTS { ?x ex:q ?y FILTER(?y != ?this) } }",
       "0 Seed\n"
       "1 TripleScan ?this <http://ex/p> ?x <- 0\n"
       "2 Seed\n"
       "3 TripleScan ?x <http://ex/q> ?y <- 2\n"
       "4 Filter Not(Equal(?y, ?this)) <- 3\n"
       "5 Filter Not(Exists(4)) <- 1\n"
       "root 5 ask"},
      {"ASK { { ?this ex:p ?x } UNION { ?this ex:q ?x FILTER(?x = 1) } }",
       "0 Seed\n"
       "1 TripleScan ?this <http://ex/p> ?x <- 0\n"
       "2 TripleScan ?this <http://ex/q> ?x <- 0\n"
       "3 Filter Equal(?x, \"1\"^^<http://www.w3.org/2001/XMLSchema#integer>) <- 2\n"
       "4 Union 1 3\n"
       "root 4 ask"},
      // A group is a chain: its filter reads what the group itself binds.
      {"ASK { ?this ex:p ?x . { ?x ex:q ?y FILTER(?y != ?x) } }",
       "0 Seed\n"
       "1 TripleScan ?this <http://ex/p> ?x <- 0\n"
       "2 TripleScan ?x <http://ex/q> ?y <- 1\n"
       "3 Filter Not(Equal(?y, ?x)) <- 2\n"
       "root 3 ask"},
      // Zero-length steps from values that are nodes of the scanned graph.
      {"ASK { ?this ex:p ?x . ?x ex:q* ?y . ?y ex:r? ?z }",
       "0 Seed\n"
       "1 TripleScan ?this <http://ex/p> ?x <- 0\n"
       "2 PathScan ?x (<http://ex/q>)* ?y <- 1\n"
       "3 PathScan ?y (<http://ex/r>)? ?z <- 2\n"
       "root 3 ask"},
      {"ASK { ?this ex:a/ex:b* ?v }",
       "0 Seed\n"
       "1 TripleScan ?this <http://ex/a> ?path0 <- 0\n"
       "2 PathScan ?path0 (<http://ex/b>)* ?v <- 1\n"
       "root 2 ask"},
      {"ASK { GRAPH ex:g { ?this ex:p ?x FILTER(true) } }",
       "0 Seed\n"
       "1 TripleScan ?this <http://ex/p> ?x @<http://ex/g> <- 0\n"
       "2 Filter \"true\"^^<http://www.w3.org/2001/XMLSchema#boolean> <- 1\n"
       "root 2 ask"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(lower_text(c.query), c.plan);
  }
}

TEST(NativeLowering, SlotsFollowLoweringOrder) {
  Lowering l = lower_sparql_native(parse("SELECT ?x { ?this ex:p _:b . _:b ex:q ?x }"));
  ASSERT_TRUE(l.lowered());
  EXPECT_EQ(l.plan->variables, (std::vector<std::string>{"this", "_:b", "x"}));
  EXPECT_EQ(l.plan->var_index("this"), 0u);
  EXPECT_EQ(l.plan->var_index("x"), 2u);
  EXPECT_EQ(l.plan->var_index("y"), std::nullopt);
  EXPECT_EQ(l.plan->this_slot, 0u);
  EXPECT_FALSE(l.plan->is_ask);

  // "this" is slot 0 even when the query never names it; a filter's
  // variables come after the pattern's, a BIND target after both.
  l = lower_sparql_native(parse("SELECT * { ?a ex:p ?b FILTER(BOUND(?c)) BIND(?a AS ?d) }"));
  ASSERT_TRUE(l.lowered());
  EXPECT_EQ(l.plan->variables, (std::vector<std::string>{"this", "a", "b", "d", "c"}));
}

TEST(NativeLowering, SequenceNamesRestartForEveryQuery) {
  for (int run = 0; run < 2; ++run) {
    Lowering l = lower_sparql_native(parse("ASK { ?this ex:a/ex:b ?v . ?v ex:c/ex:d ?w }"));
    ASSERT_TRUE(l.lowered());
    EXPECT_EQ(l.plan->var_index("?path0"), 2u);
    EXPECT_EQ(l.plan->var_index("?path1"), 4u);
    EXPECT_EQ(l.plan->var_index("?path2"), std::nullopt);
  }
}

TEST(NativeLowering, EveryNodeReadsOnlyEarlierNodes) {
  Lowering l = lower_sparql_native(parse(
      "SELECT DISTINCT ?v { { ?this ex:a|ex:b/ex:c ?v } UNION { ?this ex:d* ?v } "
      "FILTER(EXISTS { ?v ex:e ?w FILTER(!EXISTS { ?w ex:f ?this }) }) }"));
  ASSERT_TRUE(l.lowered());
  const NativePlan& plan = *l.plan;
  EXPECT_TRUE(std::holds_alternative<Seed>(plan.nodes[0]));
  std::vector<NodeIndex> reads;
  for (std::size_t i = 0; i < plan.nodes.size(); ++i) {
    std::visit(
        [&](const auto& n) {
          using T = std::decay_t<decltype(n)>;
          if constexpr (std::is_same_v<T, Union>) {
            reads = {n.left, n.right};
          } else if constexpr (!std::is_same_v<T, Seed>) {
            reads = {n.input};
          } else {
            reads.clear();
          }
        },
        plan.nodes[i]);
    for (NodeIndex r : reads) EXPECT_LT(r, i) << "node " << i;
  }
  EXPECT_EQ(plan.root, plan.nodes.size() - 1);
}

struct ReasonCase {
  const char* query;
  std::string_view reason;
};

TEST(NativeLowering, RefusedConstructsGiveTheirReason) {
  const ReasonCase cases[] = {
      {"CONSTRUCT { ?s ?p ?o } WHERE { ?s ?p ?o }", reason::kConstruct},
      {"DESCRIBE ex:a", reason::kDescribe},
      {"ASK { ?this ex:p ?x OPTIONAL { ?x ex:q ?y } }", reason::kOptional},
      {"ASK { ?this ex:p ?x LATERAL { ?x ex:q ?y } }", reason::kLateral},
      {"ASK { GRAPH ?g { ?this ex:p ?x } }", reason::kVariableGraph},
      {"ASK { ?this ex:p ?x MINUS { ?x ex:q ?y } }", reason::kMinus},
      {"ASK { VALUES ?x { ex:a } ?this ex:p ?x }", reason::kValues},
      {"SELECT ?x { ?this ex:p ?x } ORDER BY ?x", reason::kOrderBy},
      {"SELECT REDUCED ?x { ?this ex:p ?x }", reason::kReduced},
      {"SELECT ?x { ?this ex:p ?x } LIMIT 1", reason::kSlice},
      {"SELECT ?x { ?this ex:p ?x } OFFSET 2", reason::kSlice},
      {"SELECT (COUNT(*) AS ?n) { ?this ex:p ?x }", reason::kGroup},
      {"SELECT ?x { ?this ex:p ?x } GROUP BY ?x", reason::kGroup},
      {"ASK { SERVICE ex:s { ?this ex:p ?x } }", reason::kService},
      {"ASK { ?this !ex:p ?x }", reason::kNegatedSet},
      {"ASK { ?this ^(!ex:p) ?x }", reason::kNegatedSet},
      {"ASK { ?this ex:a/!ex:p ?x }", reason::kNegatedSet},
      {"ASK { ?this ex:a|!(ex:p|^ex:q) ?x }", reason::kNegatedSet},
      {"ASK { ?this (ex:a|!ex:p)* ?x }", reason::kNegatedSetInClosure},
      {"ASK { ?this (!ex:p)+ ?x }", reason::kNegatedSetInClosure},
      {"ASK { ?this (ex:a/(!ex:b)*)? ?x }", reason::kNegatedSetInClosure},
      {"ASK { ?this ex:p ?x FILTER(?x > 1) }", reason::kOrderedComparison},
      {"ASK { ?this ex:p ?x FILTER(?x <= 1) }", reason::kOrderedComparison},
      {"ASK { ?this ex:p ?x FILTER(?x IN (1, 2)) }", reason::kIn},
      {"ASK { ?this ex:p ?x FILTER(?x NOT IN (1, 2)) }", reason::kIn},
      {"ASK { ?this ex:p ?x FILTER(IF(BOUND(?x), true, false)) }", reason::kIf},
      {"ASK { ?this ex:p ?x FILTER(COALESCE(?x, 1)) }", reason::kCoalesce},
      {"ASK { ?this ex:p ?x FILTER(STRLEN(?x) = 1) }", reason::kFunctionCall},
      {"ASK { ?this ex:p ?x FILTER(ex:f(?x)) }", reason::kFunctionCall},
      {"ASK { ?this ex:p ?x FILTER(xsd:string(?x) = \"a\") }", reason::kFunctionCall},
      {"ASK { ?this ex:p ?x FILTER(?x + 1 = 2) }", reason::kArithmetic},
      {"ASK { ?this ex:p ?x FILTER(-?x = 2) }", reason::kArithmetic},
      {"ASK { ?this ex:p ?x BIND(?x * 2 AS ?y) }", reason::kArithmetic},
      // The left branch is lowered first.
      {"ASK { { ?this ex:p ?x FILTER(?x < 1) } UNION { ?this ex:p ?x OPTIONAL { ?x ex:q ?y } } }",
       reason::kOrderedComparison},
      {"ASK { ?this ex:p ?x FILTER EXISTS { ?x ex:q ?y FILTER(?y > 2) } }",
       reason::kOrderedComparison},
      // A dataset clause changes what the evaluator reads as the default graph.
      {"ASK FROM ex:g { ?this ex:p ?x }", reason::kDatasetClause},
      {"ASK FROM NAMED ex:g { GRAPH ex:g { ?this ex:p ?x } }", reason::kDatasetClause},
      // Sub-selects anywhere but at the root.
      {"SELECT ?x { ?this ex:p ?y { SELECT ?x { ?y ex:q ?x } } }", reason::kSubquery},
      {"ASK { ?this ex:p ?z { SELECT ?this { ?this ex:p ?o } } }", reason::kSubquery},
      {"ASK { ?this ex:p ?x FILTER EXISTS { SELECT ?y { ?x ex:q ?y } } }", reason::kSubquery},
      {"ASK { { SELECT DISTINCT ?y { ?this ex:q ?y } } UNION { ?this ex:p ?y } }",
       reason::kSubquery},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(lower_text(c.query), "reason: " + std::string(c.reason));
  }
}

TEST(NativeLowering, DistinctNeedsTheRootProjection) {
  // The batch form of an ASK: distinct focus nodes of the pattern.
  sparql::Query rewritten = parse("SELECT ?this { ?this ex:p ?x }");
  rewritten.pattern = sparql::GraphPattern::distinct(std::move(rewritten.pattern));
  Lowering l = lower_sparql_native(rewritten);
  ASSERT_TRUE(l.lowered()) << l.reason;
  EXPECT_EQ(render_native_plan(*l.plan),
            "0 Seed\n1 TripleScan ?this <http://ex/p> ?x <- 0\n2 Project ?this <- 1\n"
            "3 Distinct <- 2\nroot 3 select");

  // Without a projection the rows would keep sequence-path slots that the
  // evaluator's rows do not have, and duplicates would differ.
  sparql::Query bare = parse("ASK { ?this ex:a/ex:b ?x }");
  bare.pattern = sparql::GraphPattern::distinct(std::move(bare.pattern));
  EXPECT_EQ(lower_sparql_native(bare).reason, reason::kDistinctWithoutProjection);
}

TEST(NativeLowering, DeepQueriesGetALimitReason) {
  LowerOptions options;
  options.max_depth = 6;
  EXPECT_EQ(lower_text("ASK { ?this ex:p ?x FILTER(!(!(!(!(!(!(?x))))))) }", options),
            "reason: query nested too deeply (more than 6 levels)");
  EXPECT_NE(lower_text("ASK { ?this ex:p ?x FILTER(!(!(?x))) }", options).substr(0, 7), "reason:");
  // The operand of a closure counts too, and is not mistaken for a negated set.
  EXPECT_EQ(lower_text("ASK { ?this (ex:a/(ex:b/(ex:c/(ex:d/(ex:e/ex:f)))))* ?x }", options),
            "reason: query nested too deeply (more than 6 levels)");

  // A long join chain lowers without nesting; deep unions stop at the default limit.
  std::string chain = "ASK { ?this ex:p ?x0 ";
  for (int i = 0; i < 500; ++i)
    chain += ". { ?x" + std::to_string(i) + " ex:p ?x" + std::to_string(i + 1) + " } ";
  EXPECT_EQ(lower_text(chain + "}").substr(0, 6), "0 Seed");
  std::string unions = "ASK { { ?this ex:p ?x }";
  for (int i = 0; i < 450; ++i) unions += " UNION { ?this ex:p ?x }";
  EXPECT_EQ(lower_text(unions + " }"), "reason: query nested too deeply (more than 400 levels)");
}

}  // namespace
}  // namespace vezuzo::opt::sparql_native
