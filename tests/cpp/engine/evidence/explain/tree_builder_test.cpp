// Whole evidence trees for small shapes and data, compared as their JSON
// text, and read back from that text unchanged.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <set>

#include "algebra/json/json_text.h"
#include "engine/evidence/explain/tree_builder.h"
#include "engine/evidence/explain/explain_runs.h"
#include "explain_fixture.h"

namespace vezuzo::evidence {
namespace {

using namespace testing;

// One golden case: Turtle for shapes and data, the focus and shape to explain, and the exact text
// wanted. The shape numbers in that text are ids handed out while the shapes are compiled, so a
// change to a case's shapes, or to the order in which they are compiled, can change the text even
// where the verdict stays the same.
struct TreeCase {
  const char* name;
  const char* shapes;
  const char* data;
  const char* focus;  // local name under ex:
  const char* shape;  // local name under ex:
  // Compared character by character, so key order and the lack of spaces count. The raw strings
  // keep JSON escapes as they are: a \n inside the query text is a backslash and an n, not a line
  // break.
  const char* expected;  // compact JSON of the evidence
};

// Lists are expected sorted, not in data order: 3 , 1 , 2 gives matched 1, 2, 3, and with max 1
// the excess is what follows the first value, 2 and 3. Closed offenders go by predicate and then
// by value, so ex:m comes before ex:z and "a" before "b". In the first case the count's own
// qualifier is irrefutable, and the datatype test shows up only as a sibling qualifier. On the
// cycle from ex:a to ex:b and back, the second visit to ex:a becomes a coinductive leaf, which
// keeps the tree finite.
const TreeCase kTrees[] = {
    {"count_low_with_sibling_qualifiers",
     "ex:S a sh:NodeShape ; sh:property [ sh:path ex:p ; sh:minCount 2 ; sh:datatype xsd:integer ] .",
     "ex:a ex:p 1 .", "a", "S", 
     R"json({"status":"fail","evidence":{"type":"all","details":{"shape":7,"node":{"type":"uri","value":"http://example.org/a"},"failed":[{"type":"count_low","details":{"shape":6,"node":{"type":"uri","value":"http://example.org/a"},"path":{"Pred":{"value":"http://example.org/p"}},"qualifier":5,"have":1,"min":2,"qualifying_matches":[{"value":{"type":"literal","value":"1","datatype":"http://www.w3.org/2001/XMLSchema#integer"},"path_support":{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/p"},"object":{"type":"literal","value":"1","datatype":"http://www.w3.org/2001/XMLSchema#integer"}}},"satisfaction":{"type":"irrefutable","details":{"shape":5}}}],"rejected_candidates":[],"sibling_qualifiers":[2]}}]}}})json"},
    {"count_high_excess_values",
     "ex:S a sh:NodeShape ; sh:property [ sh:path ex:p ; sh:maxCount 1 ] .",
     "ex:a ex:p 3 , 1 , 2 .", "a", "S", 
     R"json({"status":"fail","evidence":{"type":"count_high","details":{"shape":3,"node":{"type":"uri","value":"http://example.org/a"},"path":{"Pred":{"value":"http://example.org/p"}},"qualifier":2,"matched":[[{"type":"literal","value":"1","datatype":"http://www.w3.org/2001/XMLSchema#integer"},{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/p"},"object":{"type":"literal","value":"1","datatype":"http://www.w3.org/2001/XMLSchema#integer"}}}],[{"type":"literal","value":"2","datatype":"http://www.w3.org/2001/XMLSchema#integer"},{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/p"},"object":{"type":"literal","value":"2","datatype":"http://www.w3.org/2001/XMLSchema#integer"}}}],[{"type":"literal","value":"3","datatype":"http://www.w3.org/2001/XMLSchema#integer"},{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/p"},"object":{"type":"literal","value":"3","datatype":"http://www.w3.org/2001/XMLSchema#integer"}}}]],"max":1,"excess_values":[[{"type":"literal","value":"2","datatype":"http://www.w3.org/2001/XMLSchema#integer"},{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/p"},"object":{"type":"literal","value":"2","datatype":"http://www.w3.org/2001/XMLSchema#integer"}}}],[{"type":"literal","value":"3","datatype":"http://www.w3.org/2001/XMLSchema#integer"},{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/p"},"object":{"type":"literal","value":"3","datatype":"http://www.w3.org/2001/XMLSchema#integer"}}}]],"per_value":[]}}})json"},
    {"for_all_held",
     "ex:S a sh:NodeShape ; sh:property [ sh:path ex:p ; sh:nodeKind sh:Literal ] .",
     "ex:a ex:p 2 , 1 .", "a", "S", 
     R"json({"status":"pass","evidence":{"type":"for_all_held","details":{"shape":4,"node":{"type":"uri","value":"http://example.org/a"},"path":{"Pred":{"value":"http://example.org/p"}},"qualifier":2,"values":[[{"type":"literal","value":"1","datatype":"http://www.w3.org/2001/XMLSchema#integer"},{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/p"},"object":{"type":"literal","value":"1","datatype":"http://www.w3.org/2001/XMLSchema#integer"}}},{"type":"atom","details":{"shape":2,"node":{"type":"literal","value":"1","datatype":"http://www.w3.org/2001/XMLSchema#integer"},"observed":[{"type":"literal","value":"1","datatype":"http://www.w3.org/2001/XMLSchema#integer"}],"expected":{"TestKind":{"iri":false,"blank":false,"literal":true}},"reached_by":{"Pred":{"value":"http://example.org/p"}},"produced_by":{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/p"},"object":{"type":"literal","value":"1","datatype":"http://www.w3.org/2001/XMLSchema#integer"}}}}}],[{"type":"literal","value":"2","datatype":"http://www.w3.org/2001/XMLSchema#integer"},{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/p"},"object":{"type":"literal","value":"2","datatype":"http://www.w3.org/2001/XMLSchema#integer"}}},{"type":"atom","details":{"shape":2,"node":{"type":"literal","value":"2","datatype":"http://www.w3.org/2001/XMLSchema#integer"},"observed":[{"type":"literal","value":"2","datatype":"http://www.w3.org/2001/XMLSchema#integer"}],"expected":{"TestKind":{"iri":false,"blank":false,"literal":true}},"reached_by":{"Pred":{"value":"http://example.org/p"}},"produced_by":{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/p"},"object":{"type":"literal","value":"2","datatype":"http://www.w3.org/2001/XMLSchema#integer"}}}}}]]}}})json"},
    {"closed_offender_order",
     "ex:S a sh:NodeShape ; sh:closed true ; sh:property [ sh:path ex:p ] .",
     "ex:a ex:p 1 ; ex:z \"b\" , \"a\" ; ex:m ex:x .", "a", "S", 
     R"json({"status":"fail","evidence":{"type":"all","details":{"shape":4,"node":{"type":"uri","value":"http://example.org/a"},"failed":[{"type":"closed","details":{"shape":3,"node":{"type":"uri","value":"http://example.org/a"},"offenders":[[{"value":"http://example.org/m"},{"type":"uri","value":"http://example.org/x"}],[{"value":"http://example.org/z"},{"type":"literal","value":"a"}],[{"value":"http://example.org/z"},{"type":"literal","value":"b"}]]}}]}}})json"},
    {"equals_offending_pairs",
     "ex:S a sh:NodeShape ; sh:property [ sh:path ex:l ; sh:equals ex:r ] .",
     "ex:a ex:l ex:x , ex:y ; ex:r ex:y , ex:z .", "a", "S", 
     R"json({"status":"fail","evidence":{"type":"relational","details":{"shape":2,"node":{"type":"uri","value":"http://example.org/a"},"kind":"Eq","lhs":[[{"type":"uri","value":"http://example.org/x"},{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/l"},"object":{"type":"uri","value":"http://example.org/x"}}}],[{"type":"uri","value":"http://example.org/y"},{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/l"},"object":{"type":"uri","value":"http://example.org/y"}}}]],"rhs":[[{"type":"uri","value":"http://example.org/y"},{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/r"},"object":{"type":"uri","value":"http://example.org/y"}}}],[{"type":"uri","value":"http://example.org/z"},{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/r"},"object":{"type":"uri","value":"http://example.org/z"}}}]],"offending":[[{"type":"uri","value":"http://example.org/x"},{"type":"uri","value":"http://example.org/x"}],[{"type":"uri","value":"http://example.org/z"},{"type":"uri","value":"http://example.org/z"}]]}}})json"},
    {"unique_lang_offending_pairs",
     "ex:S a sh:NodeShape ; sh:property [ sh:path ex:l ; sh:uniqueLang true ] .",
     "ex:a ex:l \"a\"@en , \"b\"@EN , \"c\"@en-US .", "a", "S", 
     R"json({"status":"fail","evidence":{"type":"relational","details":{"shape":2,"node":{"type":"uri","value":"http://example.org/a"},"kind":"UniqueLang","lhs":[[{"type":"literal","value":"a","language":"en"},{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/l"},"object":{"type":"literal","value":"a","language":"en"}}}],[{"type":"literal","value":"b","language":"EN"},{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/l"},"object":{"type":"literal","value":"b","language":"EN"}}}],[{"type":"literal","value":"c","language":"en-US"},{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/l"},"object":{"type":"literal","value":"c","language":"en-US"}}}]],"rhs":[],"offending":[[{"type":"literal","value":"a","language":"en"},{"type":"literal","value":"b","language":"EN"}]]}}})json"},
    {"coinductive_leaf_on_a_cycle",
     "ex:S a sh:NodeShape ; sh:property [ sh:path ex:next ; sh:node ex:S ] .",
     "ex:a ex:next ex:b . ex:b ex:next ex:a .", "a", "S", 
     R"json({"status":"pass","evidence":{"type":"for_all_held","details":{"shape":3,"node":{"type":"uri","value":"http://example.org/a"},"path":{"Pred":{"value":"http://example.org/next"}},"qualifier":0,"values":[[{"type":"uri","value":"http://example.org/b"},{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/a"},"predicate":{"type":"uri","value":"http://example.org/next"},"object":{"type":"uri","value":"http://example.org/b"}}},{"type":"for_all_held","details":{"shape":3,"node":{"type":"uri","value":"http://example.org/b"},"path":{"Pred":{"value":"http://example.org/next"}},"qualifier":0,"values":[[{"type":"uri","value":"http://example.org/a"},{"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/b"},"predicate":{"type":"uri","value":"http://example.org/next"},"object":{"type":"uri","value":"http://example.org/a"}}},{"type":"coinductive","details":{"shape":0,"node":{"type":"uri","value":"http://example.org/a"}}}]]}}]]}}})json"},
    {"opaque_leaf_for_a_failing_query",
     "ex:S a sh:NodeShape ; sh:sparql [ sh:message \"never\" ;\n"
     "  sh:select \"SELECT $this ?failure WHERE { BIND(true AS ?failure) }\" ] .",
     "ex:a ex:p 1 .", "a", "S", 
     R"json({"status":"fail","evidence":{"type":"opaque","details":{"shape":1,"node":{"type":"uri","value":"http://example.org/a"},"messages":[{"type":"literal","value":"never"}],"diagnostic":{"query":"SELECT ?this (true AS ?failure)\nWHERE {\n}\n","bindings":[["this",{"type":"uri","value":"http://example.org/a"}],["currentShape",{"type":"uri","value":"http://example.org/S"}]],"results":[],"fallback_reason":null}}}})json"},
};

class WitnessTrees : public ::testing::TestWithParam<TreeCase> {};

// Checks each case in two directions: the tree must serialize to the golden text, and that text
// must read back to an equal tree. The second half catches what the first cannot, such as a field
// that the reader drops or fills differently.
TEST_P(WitnessTrees, GoldenEvidenceAndItsJson) {
  const TreeCase& c = GetParam();
  auto prep = compile(c.shapes);
  ASSERT_TRUE(prep);
  const algebra::Schema& schema = *prep->source_schema;
  auto shape = find_shape_by_name(schema, std::string("http://example.org/") + c.shape);
  ASSERT_TRUE(shape.has_value());
  parse::ParsedRdf data = turtle(c.data);
  auto sparql = prepare_explain_context(data.graph, schema);
  ASSERT_TRUE(sparql.ok()) << sparql.error().message;
  // The context is given a raw pointer to what sparql owns, so sparql has to stay alive for as
  // long as ctx is used.
  shape_eval::EvaluationContext ctx((*sparql)->dataset(), schema.arena, schema.prefixes, sparql->get());
  auto evidence = evidence_of(ctx, ex(c.focus), *shape);
  ASSERT_TRUE(evidence.ok()) << evidence.error().message;
  std::string text = json_of(*evidence);
  // Prints the actual text before it is compared, so a failing case still shows what to put in the
  // table after an intended change. Only the presence of the variable is tested, not its value.
  if (std::getenv("WITNESS_PRINT")) std::cout << c.name << "\n" << text << "\n";
  EXPECT_EQ(text, c.expected);
  auto parsed = algebra::json::parse_json_text(text);
  ASSERT_TRUE(parsed.ok());
  // The parsed document is moved into the reader, so it must not be used after this call; the
  // comparison below works on the two evidence values.
  auto back = evidence::json::deserialize<evidence::Evidence>(std::move(*parsed));
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_TRUE(*back == *evidence);
}

// The case name becomes part of the test name, so each name must be unique in the table and hold
// only letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, WitnessTrees, ::testing::ValuesIn(kTrees),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs the entry points that choose their own foci and compares which pairs of statement and focus
// they return. ex:a is targeted by both shapes and fails both, having no ex:p and one ex:q where
// none is allowed; ex:b is targeted by S alone and passes.
TEST(WitnessRuns, StatementsFociAndPositions) {
  auto prep = compile(
      "ex:S a sh:NodeShape ; sh:targetClass ex:C ; sh:property [ sh:path ex:p ; sh:minCount 1 ] .\n"
      "ex:T a sh:NodeShape ; sh:targetNode ex:a ; sh:property [ sh:path ex:q ; sh:maxCount 0 ] .\n");
  ASSERT_TRUE(prep);
  const algebra::Schema& schema = *prep->source_schema;
  auto s = find_shape_by_name(schema, "http://example.org/S");
  auto t = find_shape_by_name(schema, "http://example.org/T");
  ASSERT_TRUE(s && t);
  // Names are matched as bare IRIs, so the form in angle brackets finds nothing.
  EXPECT_FALSE(find_shape_by_name(schema, "<http://example.org/S>"));
  // Witnesses name a statement by its position in the schema, not by its shape id. The positions
  // are looked up here so that the test does not depend on the order in which the two shapes are
  // compiled.
  std::uint64_t is = 0, it = 0;
  for (std::uint64_t i = 0; i < schema.statements.size(); ++i) {
    if (schema.statements[i].shape == *s) is = i;
    if (schema.statements[i].shape == *t) it = i;
  }
  parse::ParsedRdf data = turtle("ex:a a ex:C ; ex:q 1 . ex:b a ex:C ; ex:p 1 .");
  // Reduces a run to a set of pairs, so the checks below do not depend on the order in which the
  // run returns its witnesses.
  auto pairs = [](const auto& list) {
    std::set<std::pair<std::uint64_t, rdf::Term>> out;
    for (const auto& w : list) out.insert({w.statement, w.focus});
    return out;
  };
  using Pairs = std::set<std::pair<std::uint64_t, rdf::Term>>;
  auto all = explain_failures(data.graph, data.graph, schema);
  ASSERT_TRUE(all.ok()) << all.error().message;
  EXPECT_EQ(pairs(*all), (Pairs{{is, ex("a")}, {it, ex("a")}}));
  auto of_t = explain_failures_for_shape(data.graph, data.graph, schema, *t);
  ASSERT_TRUE(of_t.ok());
  EXPECT_EQ(pairs(*of_t), (Pairs{{it, ex("a")}}));
  // ex:a is also a target of S, but it fails and so is left out: a run over satisfactions lists
  // only the foci that pass.
  auto passes = explain_satisfactions_for_shape(data.graph, data.graph, schema, *s);
  ASSERT_TRUE(passes.ok());
  EXPECT_EQ(pairs(*passes), (Pairs{{is, ex("b")}}));

  // A conforming node is a successful call with an empty optional, not an error, so callers have
  // to test both layers before they read a failure.
  auto conforming = failure_of_node_against(data.graph, schema, ex("b"), *s);
  ASSERT_TRUE(conforming.ok());
  EXPECT_FALSE(conforming->has_value());
  auto failing = failure_of_node_against(data.graph, schema, ex("a"), *s);
  ASSERT_TRUE(failing.ok());
  ASSERT_TRUE(failing->has_value());
  // The node was asked about directly and not through a target, so the witness carries the marker
  // for no statement instead of a position.
  EXPECT_EQ((*failing)->statement, evidence::kNoStatement);
  // The same tree as the run's, for the same pair.
  for (const auto& w : *all) {
    // The full run also holds T's failure at ex:a, which is a different tree, so only the witness
    // from S's statement is compared.
    if (w.statement == is) {
      EXPECT_TRUE(w.failure == (*failing)->failure);
    }
  }

  // A schema with no statements has nothing to explain and gives an empty list, not an error.
  algebra::Schema empty;
  auto none = explain_failures(data.graph, data.graph, empty);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
}

TEST(WitnessRecursion, ReenteredNegatedPairsAreNotAssumedToHold) {
  // u -> v -> v under "every p-value conforms to S": S holds at v and at u
  // (greatest fixed point). Re-entering the negated qualifier at v must not
  // assume that v fails S.
  auto prep = compile("ex:S a sh:NodeShape ; sh:property [ sh:path ex:p ; sh:node ex:S ] .");
  ASSERT_TRUE(prep);
  const algebra::Schema& schema = *prep->source_schema;
  auto shape = find_shape_by_name(schema, "http://example.org/S");
  ASSERT_TRUE(shape);
  // ex:w adds a mixed case: one of its values is itself, the other is ex:x, whose only value is
  // the literal 1. That literal has no ex:p values, so it conforms with nothing to check; ex:x
  // therefore passes, and ex:w passes once its own loop is taken to hold.
  parse::ParsedRdf data = turtle("ex:u ex:p ex:v . ex:v ex:p ex:v . ex:w ex:p ex:w , ex:x . ex:x ex:p 1 .");
  auto sparql = prepare_explain_context(data.graph, schema);
  ASSERT_TRUE(sparql.ok());
  shape_eval::EvaluationContext ctx((*sparql)->dataset(), schema.arena, schema.prefixes, sparql->get());
  // All four foci go through one context, so ex:v is asked about again after the tree for ex:u has
  // already passed through it, and the answer must not change.
  for (const char* focus : {"u", "v", "w", "x"}) {
    auto evidence = evidence_of(ctx, ex(focus), *shape);
    ASSERT_TRUE(evidence.ok());
    EXPECT_EQ(evidence->status(), evidence::EvaluationStatus::Pass) << focus;
  }
}

// The evidence with another shape id at its root.
Evidence with_root_shape(Evidence evidence, ShapeId shape) {
  // The outer visit picks the pass or fail side and the inner one the kind of root, so every kind
  // of root needs a shape member for this to compile. Only the root is renumbered; ids further
  // down stay and are still compared. The evidence is taken by value, which leaves the caller's
  // tree unchanged.
  std::visit([&](auto& verdict) { std::visit([&](auto& root) { root.shape = shape; }, verdict.value); },
             evidence.verdict);
  return evidence;
}

// The value constants of an Or (an sh:in list) and their negations in an
// And are looked up, not asked one by one; the trees stay those of the
// members asked one by one (behind annotation wrappers, which the look-up
// does not see through): a failing Or lists every allowed value, a held And
// every excluded one, and otherwise only the members that decide.
TEST(WitnessTrees, ConstantMembersGiveTheTreesOfTheMembersOneByOne) {
  // The six values probe how constants match. "chat"@EN must match the allowed "chat"@en, since
  // tags ignore case, while "chat"@de must not. "01" must not match 1, because terms are compared
  // and not numbers. ex:b is simply not in the list.
  parse::ParsedRdf data = turtle("ex:f ex:p ex:a , ex:b , \"chat\"@EN , \"chat\"@de , 1 , \"01\"^^xsd:integer .");
  // ex:a is listed twice on purpose of the check on list lengths: a look-up that merged equal
  // constants would return one branch too few for a failing Or.
  const std::vector<rdf::Term> allowed = {ex("a"), rdf::Term::lang_literal("chat", "en"),
                                          rdf::Term::typed_literal("1", "http://www.w3.org/2001/XMLSchema#integer"),
                                          ex("a")};
  algebra::Schema schema;
  algebra::ShapeArena& arena = schema.arena;
  // Puts an annotation around a member, which hides the constant from the look-up and so forces
  // the member-by-member route. The trees can only be equal if the wrapper adds no node of its own
  // and the evidence carries the id of the shape inside.
  auto wrapped = [&](ShapeId member) {
    return arena.push(algebra::Shape::Annotated{algebra::Severity::violation(), {}, member});
  };
  std::vector<ShapeId> tests, negations, wrapped_tests, wrapped_negations;
  // The wrapped members point at the very same constants and negations as the plain ones, so both
  // forms report the same member ids and need no renumbering below the root.
  for (const rdf::Term& t : allowed) {
    tests.push_back(arena.push(algebra::Shape::TestConst{t}));
    negations.push_back(arena.push(algebra::Shape::Not{tests.back()}));
    wrapped_tests.push_back(wrapped(tests.back()));
    wrapped_negations.push_back(wrapped(negations.back()));
  }
  // Members that are not constants: literals pass the Or's and fail the And's.
  ShapeId literal = arena.push(algebra::Shape::TestKind{{false, false, true}});
  // In the And this member fails for each literal, so "chat"@de and "01", which pass the plain
  // And, fail the mixed one, and of the six values only ex:b still passes.
  ShapeId not_literal = arena.push(algebra::Shape::Not{literal});
  // Puts the extra member in second place, between constants, so the mixed list becomes ex:a, the
  // kind test, "chat"@en, 1, ex:a. A look-up that treated the constants as one block could then
  // report members out of order. The list is copied, so the plain forms keep their four members;
  // it must not be empty, or the insert position would be past the end.
  auto with = [](std::vector<ShapeId> members, ShapeId extra) {
    members.insert(members.begin() + 1, extra);
    return members;
  };
  // Two shapes with the same meaning: indexed has bare constants that can be looked up, reference
  // has the wrapped ones. They are separate shapes in the arena with ids of their own, which is
  // why the root id is replaced before the trees are compared.
  struct Form {
    const char* name;
    ShapeId indexed, reference;
  };
  const std::vector<Form> forms = {
      {"or", arena.push(algebra::Shape::Or{tests}), arena.push(algebra::Shape::Or{wrapped_tests})},
      {"and", arena.push(algebra::Shape::And{negations}), arena.push(algebra::Shape::And{wrapped_negations})},
      {"or with a kind", arena.push(algebra::Shape::Or{with(tests, literal)}),
       arena.push(algebra::Shape::Or{with(wrapped_tests, literal)})},
      {"and with a kind", arena.push(algebra::Shape::And{with(negations, not_literal)}),
       arena.push(algebra::Shape::And{with(wrapped_negations, not_literal)})},
  };
  auto sparql = prepare_explain_context(data.graph, schema);
  ASSERT_TRUE(sparql.ok()) << sparql.error().message;
  shape_eval::EvaluationContext ctx((*sparql)->dataset(), arena, schema.prefixes, sparql->get());
  // The trees start at the value itself and not at ex:f, so the path and the edge that lead to it
  // are passed in. Atoms record both, as reached_by and produced_by, and the two builds must be
  // given the same ones to come out equal.
  const algebra::Path reached = algebra::Path::pred(ex("p"));
  std::size_t full_lists = 0;
  for (const Form& form : forms) {
    // Makes sure the look-up really applies to this form, mixed lists included. Without this check
    // both trees could be built member by member and the comparison would prove nothing.
    ASSERT_NE(ctx.constant_members(form.indexed), nullptr) << form.name;
    for (const rdf::Term& value : data.graph.objects(ex("f"), ex("p"))) {
      SCOPED_TRACE(std::string(form.name) + " at " + value.to_ntriples());
      const PathSupport support = PathSupport::make_edge({ex("f"), ex("p"), value});
      auto indexed = evidence_at(ctx, value, form.indexed, reached, &support, {});
      auto reference = evidence_at(ctx, value, form.reference, reached, &support, {});
      ASSERT_TRUE(indexed.ok() && reference.ok());
      EXPECT_EQ(json_of(*indexed), json_of(with_root_shape(*reference, form.indexed)));
      // Only a failing Or has an Any at its root; passing values and the And forms skip this
      // block. The branches must cover all members, repeats included: four for the plain Or and
      // five for the one with the kind test.
      if (const auto* any = std::get_if<Failure>(&indexed->verdict)) {
        if (const auto* branches = std::get_if<failure::Any>(&any->value)) {
          EXPECT_EQ(branches->branches.size(), arena.at(form.indexed).get<algebra::Shape::Or>()->members.size());
          ++full_lists;
        }
      }
    }
  }
  // Three values fail the plain Or and one fails the mixed Or, where the kind test lets the
  // literals through, so 3 + 1 = 4. The total also shows that the block above was reached, since
  // its checks sit behind conditions that could otherwise skip them silently.
  EXPECT_EQ(full_lists, 4u) << "ex:b, \"chat\"@de and \"01\" fail the Or, ex:b the one with a kind";
}

}  // namespace
}  // namespace vezuzo::evidence
