// Chained nodes must give the evaluator's answers: filters and binds see
// only their own group, zero-length path steps start only from nodes of the
// graph, a GRAPH pattern reads its graph, and pre-bound values are constants.

#include <gtest/gtest.h>

#include "lowering_support.h"

namespace vezuzo::opt::sparql_native {
namespace {

using testing::lower_text;

struct ScopeCase {
  const char* query;
  std::string_view reason;  // empty: the query lowers
};

void check(const ScopeCase& c, const LowerOptions& options = {}) {
  SCOPED_TRACE(c.query);
  const std::string text = lower_text(c.query, options);
  if (c.reason.empty()) {
    EXPECT_EQ(text.substr(0, 6), "0 Seed") << text;
  } else {
    EXPECT_EQ(text, "reason: " + std::string(c.reason));
  }
}

TEST(NativeScope, FiltersSeeOnlyTheirGroup) {
  const ScopeCase cases[] = {
      // ?x is bound outside the group: the evaluator's filter sees it unbound.
      {"ASK { ?this ex:p ?x . { ?z ex:q ?y FILTER(?y != ?x) } }", reason::kFilterScope},
      {"ASK { ?this ex:p ?x . { ?this ex:q ?y FILTER(!BOUND(?x)) } }", reason::kFilterScope},
      {"ASK { ?this ex:p ?x . { ?this ex:q ?y FILTER NOT EXISTS { ?x ex:r ?y } } }",
       reason::kFilterScope},
      {"ASK { ?this ex:p ?x . { { ?x ex:q ?y } UNION { ?z ex:q ?y } FILTER(?x != ?y) } }",
       reason::kFilterScope},
      {"ASK { ?this ex:p ?x FILTER EXISTS { ?x ex:q ?y . { ?z ex:r ?w FILTER(?w = ?y) } } }",
       reason::kFilterScope},
      // The group binds what it reads, the focus is bound everywhere, and an
      // EXISTS starts from the row under test.
      {"ASK { ?this ex:p ?x . { ?x ex:q ?y FILTER(?y != ?x) } }", {}},
      {"ASK { ?this ex:p ?x . { ?z ex:q ?y FILTER(?y != ?this) } }", {}},
      {"ASK { ?this ex:p ?x FILTER EXISTS { ?z ex:r ?w FILTER(?w = ?x) } }", {}},
      {"ASK { ?this ex:p ?x . { ?x ex:q ?y } UNION { ?x ex:r ?y } FILTER(?x != ?y) }", {}},
  };
  for (const auto& c : cases) check(c);
}

TEST(NativeScope, BindsNeitherReadOutsideNorOverwrite) {
  const ScopeCase cases[] = {
      {"ASK { ?this ex:p ?x . { BIND(?x AS ?y) } }", reason::kBindScope},
      // The evaluator keeps a value already bound; an Extend would replace it.
      {"ASK { ?this ex:p ?x . { BIND(ex:a AS ?x) } }", reason::kBindBound},
      {"ASK { BIND(ex:a AS ?this) }", reason::kBindBound},
      {"ASK { ?this ex:p ?x BIND(STR(?x) AS ?s) }", {}},
      {"ASK { ?this ex:p ?x BIND(?x = ?this AS ?same) }", {}},
  };
  for (const auto& c : cases) check(c);
}

TEST(NativeScope, ZeroLengthStepsStartFromNodesOfTheGraph) {
  const ScopeCase cases[] = {
      // The focus itself may lie outside the data, so ?y may too.
      {"ASK { ?this ex:p* ?y . ?y ex:q* ?z }", reason::kZeroLengthJoin},
      {"ASK { GRAPH ex:g { ?this ex:p ?x } ?x ex:q* ?y }", reason::kZeroLengthJoin},
      {"ASK { ?this ?x ?o . ?x ex:q* ?y }", reason::kZeroLengthJoin},
      {"ASK { ?this ?x ?o . ?x (ex:q?)+ ?y }", reason::kZeroLengthJoin},
      {"ASK { ?this ?x ?o . ?x (ex:a|ex:b*) ?y }", reason::kZeroLengthJoin},
      {"ASK { ?this ex:p ?x BIND(?x AS ?y) ?y ex:q? ?z }", reason::kZeroLengthJoin},
      {"ASK { { ?this ex:p ?x } UNION { BIND(ex:a AS ?x) } ?x ex:q* ?y }", reason::kZeroLengthJoin},
      {"ASK { ?this ex:p ?x . ?x ex:q* ?y }", {}},
      {"ASK { ?this ex:p ?x . ?x ex:q* ?x }", {}},
      {"ASK { ?this ?x ?o . ?x ex:q+ ?y }", {}},
      {"ASK { ?this ex:p+ ?y . ?y ex:q* ?z }", {}},
      {"ASK { ?a ex:q* ?b . ?b ex:r* ?c }", {}},
      {"ASK { { ?this ex:p ?x } UNION { ?this ex:q ?x } ?x ex:r* ?y }", {}},
      {"ASK { GRAPH ex:g { ?this ex:p ?x . ?x ex:q* ?y } }", {}},
  };
  for (const auto& c : cases) check(c);
}

TEST(NativeScope, GraphPatternsReadTheirGraph) {
  const ScopeCase cases[] = {
      // The evaluator yields nothing for a graph the dataset lacks.
      {"ASK { GRAPH ex:g { } }", reason::kGraphWithoutTriples},
      {"ASK { GRAPH ex:g { ?this ex:p* ?x } }", reason::kGraphWithoutTriples},
      {"ASK { GRAPH ex:g { BIND(ex:a AS ?x) } }", reason::kGraphWithoutTriples},
      {"ASK { GRAPH ex:g { { ?this ex:p ?x } UNION { FILTER(true) } } }",
       reason::kGraphWithoutTriples},
      {"ASK { GRAPH ex:g { GRAPH ex:h { ?this ex:p ?x } } }", reason::kGraphWithoutTriples},
      {"ASK { GRAPH ex:g { { ?this ex:p ?x } UNION { ?this ex:q ?x } } }", {}},
      {"ASK { GRAPH ex:g { ?this ex:p ?x GRAPH ex:h { ?x ex:q ?y } } }", {}},
      {"ASK { GRAPH ex:g { ?this ex:a/ex:b* ?x } }", reason::kGraphWithoutTriples},
  };
  for (const auto& c : cases) check(c);
}

TEST(NativeScope, PreboundValuesAreConstants) {
  LowerOptions options;
  options.prebound = {{"value", rdf::Term::blank("v1")}, {"shape", rdf::Term::iri("http://ex/S")}};
  EXPECT_EQ(lower_text("SELECT ?value ?z { ?this ex:p $value . $shape ex:q ?z "
                       "FILTER(?value != ex:a && BOUND(?value)) }",
                       options),
            "0 Seed\n"
            "1 TripleScan ?this <http://ex/p> const(_:v1) <- 0\n"
            "2 TripleScan <http://ex/S> <http://ex/q> ?z <- 1\n"
            "3 Filter And(Not(Equal(const(_:v1), <http://ex/a>)), "
            "\"true\"^^<http://www.w3.org/2001/XMLSchema#boolean>) <- 2\n"
            "4 Extend ?value := const(_:v1) <- 3\n"
            "5 Project ?value ?z <- 4\n"
            "root 5 select");
  // A blank node written in the query stays a slot beside an equal constant.
  Lowering l = lower_sparql_native(testing::parse("ASK { ?this ex:p _:v1 . _:v1 ex:q $value }"),
                                   options);
  ASSERT_TRUE(l.lowered());
  const auto& second = std::get<TripleScan>(l.plan->nodes[2]);
  EXPECT_TRUE(second.subject.is_slot());
  ASSERT_FALSE(second.object.is_slot());
  EXPECT_EQ(second.object.term(), rdf::Term::blank("v1"));
  EXPECT_EQ(l.plan->var_index("value"), std::nullopt);

  options.prebound.push_back({"g", rdf::Term::iri("http://ex/g")});
  options.prebound.push_back({"b", rdf::Term::blank("b0")});
  EXPECT_EQ(lower_text("ASK { GRAPH $g { ?this ex:p ?x } }", options),
            "0 Seed\n1 TripleScan ?this <http://ex/p> ?x @<http://ex/g> <- 0\nroot 1 ask");
  const ScopeCase cases[] = {
      {"ASK { ?this ex:p ?x BIND(?x AS ?value) }", reason::kBindBound},
      {"ASK { GRAPH $b { ?this ex:p ?x } }", reason::kGraphNotIri},
      {"ASK { $value ex:q* ?y }", {}},
  };
  for (const auto& c : cases) check(c, options);

  LowerOptions focus;
  focus.prebound = {{"this", rdf::Term::iri("http://ex/a")}};
  EXPECT_EQ(lower_text("ASK { ?this ex:p ?x }", focus), "reason: " + std::string(reason::kPreboundThis));
}

}  // namespace
}  // namespace vezuzo::opt::sparql_native
