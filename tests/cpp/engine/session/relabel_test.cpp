// Blank-node relabelling: a data graph and a shapes graph that both use the
// label "b0", round trips in and out, violation keys across sessions, JSON
// rewriting, reasons with SPARQL diagnostics, order after relabelling.

#include <gtest/gtest.h>

#include "algebra/json/serialize.h"
#include "engine/dataset/dataset_views.h"
#include "engine/shape_eval/validation_run.h"
#include "session_fixtures.h"

namespace vezuzo::session {
namespace {

using testing::iri;
using testing::open_session;
using testing::prepare;
using Json = algebra::json::JsonValue;

// Both graphs spell a blank node "b0". Here it is the property shape that ex:S points to; in kData
// it is a subject of ex:p and so a focus node. That focus has no ex:q, so sh:minCount 1 yields
// exactly one violation.
constexpr std::string_view kShapes =
    "ex:S a sh:NodeShape ; sh:targetSubjectsOf ex:p ; sh:property _:b0 .\n"
    "_:b0 sh:path ex:q ; sh:minCount 1 .\n";
constexpr std::string_view kData = "_:b0 ex:p ex:o .\n";

// A label Term::fresh_blank draws: "vzb" and digits.
bool is_fresh_label(std::string_view label) {
  // The length test demands at least one character after "vzb". Without it the bare prefix would
  // pass, because the loop below would find no character to reject.
  if (label.size() < 4 || !label.starts_with("vzb")) return false;
  for (char c : label.substr(3))
    if (c < '0' || c > '9') return false;
  return true;
}

// Follows the label in both directions. Inward, the caller's b0 becomes held and fresh becomes b0;
// outward, held becomes b0 and b0 becomes fresh. The same Term value b0 thus means the data node
// outside the session and the shapes node inside it.
TEST(Relabel, SharedLabelKeepsTheDataNodeAndRenamesTheShapesNode) {
  auto prep = prepare(kShapes);
  auto s = open_session(prep, kData);
  const rdf::Term b0 = rdf::Term::blank("b0");
  const BlankNodeIdentity& id = s->identity();
  ASSERT_TRUE(has_entries(id));

  // In: the caller's b0 is the data node as the dataset holds it.
  rdf::Term held = s->internal_term(b0);
  ASSERT_TRUE(held.is_blank());
  EXPECT_NE(held, b0);
  // Finding held in the dictionary shows that it names a term the dataset really has, so lookups
  // with it can match data.
  EXPECT_TRUE(s->prepared_validator().dataset().dictionary().find_term_id(held).has_value());
  // Out: that node is shown as b0 again; the shapes node under a fresh label.
  EXPECT_EQ(s->external_term(held), b0);
  // Passed outward, b0 is the shapes node. The data node already takes the label b0 on that side,
  // so the shapes node needs a third label to stay distinct.
  rdf::Term fresh = s->external_term(b0);
  EXPECT_TRUE(is_fresh_label(fresh.value())) << fresh.value();
  EXPECT_EQ(s->internal_term(fresh), b0);
  // Other terms pass unchanged both ways.
  for (const rdf::Term& t : {iri("o"), rdf::Term::literal("b0"), rdf::Term::blank("other")}) {
    EXPECT_EQ(s->external_term(t), t);
    EXPECT_EQ(s->internal_term(t), t);
  }
  // Each position is mapped by one step: the subject held stops at b0, while the object b0 goes on
  // to fresh. Mapping twice would turn both into fresh and merge two nodes.
  rdf::Triple out = s->external_triple({held, iri("p"), b0});
  EXPECT_EQ(out, (rdf::Triple{b0, iri("p"), fresh}));

  // The shapes graph as the caller sees it: b0 renamed, nothing else.
  auto shapes = s->relabelled_shapes_graph();
  ASSERT_TRUE(shapes.has_value());
  // An equal size shows that the renaming merged no triples and dropped none.
  EXPECT_EQ(shapes->size(), prep->shapes_graph->graph.size());
  EXPECT_TRUE(shapes->contains({fresh, rdf::Term::iri("http://www.w3.org/ns/shacl#path"), iri("q")}));
  EXPECT_TRUE(shapes->with_subject(b0).empty());
}

TEST(Relabel, ViolationsShowTheDataLabelAndKeysMatchAcrossSessions) {
  auto prep = prepare(kShapes);
  auto first = open_session(prep, kData);
  auto second = open_session(prep, kData);
  std::vector<ViolationKey> keys;
  // Both sessions share one preparation and the same data text, so differences between them come
  // only from the labels each session draws.
  for (EvaluationSession* s : {first.get(), second.get()}) {
    PreparedEvidenceValidator& data = s->prepared_validator();
    dataset::DatasetTargetAccess targets(data.dataset(), data.quad_scan_targets());
    report::ReportOptions options;
    options.sort_results = true;
    auto outcome = shape_eval::execute_validation(targets, prep->plan(), data.sparql(), options);
    ASSERT_EQ(outcome.violations.size(), 1u);
    // The focus is copied, and its key taken, while it still has its internal name.
    // relabel_violations rewrites the outcome in place, and afterwards the focus reads b0, which
    // violation_key would take for the shapes node.
    rdf::Term held = outcome.violations[0].focus_node;
    keys.push_back(s->violation_key(held));
    relabel_violations(s->identity(), outcome.violations, options.sort_results);
    EXPECT_EQ(outcome.violations[0].focus_node, rdf::Term::blank("b0"));
    EXPECT_EQ(keys.back().kind, ViolationKey::Kind::SeparatedDataNode);
  }
  // The internal names differ between the sessions, so the equal keys checked next cannot come
  // from equal labels.
  EXPECT_NE(first->internal_term(rdf::Term::blank("b0")), second->internal_term(rdf::Term::blank("b0")));
  EXPECT_EQ(keys[0], keys[1]);
  // The shapes node: drawn anew per session, but keyed by itself.
  rdf::Term b0 = rdf::Term::blank("b0");
  EXPECT_NE(first->external_term(b0), second->external_term(b0));
  EXPECT_EQ(first->violation_key(b0), second->violation_key(b0));
  EXPECT_EQ(first->violation_key(b0).kind, ViolationKey::Kind::CollidingShapesNode);
  // A separated node and the same-labelled plain term are different findings.
  EXPECT_NE(keys[0], (ViolationKey{ViolationKey::Kind::PlainBlank, b0}));
  EXPECT_EQ(first->violation_key(iri("o")), (ViolationKey{ViolationKey::Kind::Iri, iri("o")}));
  EXPECT_EQ(first->violation_key(rdf::Term::blank("zz")).kind, ViolationKey::Kind::PlainBlank);
}

TEST(Relabel, SchemaThroughJsonWithCollisionsAndUnchangedWithout) {
  auto prep = prepare(kShapes);
  auto s = open_session(prep, kData);
  std::string before;
  algebra::json::serialize_json(*prep->source_schema, before);
  auto relabelled = s->relabelled_preparation(prep->source_schema).value();
  // Pointers are compared here: with a collision a separate schema object comes back, and the one
  // shared through prep is not handed out under changed labels.
  ASSERT_NE(relabelled, prep->source_schema);
  std::string after;
  algebra::json::serialize_json(*relabelled, after);
  const std::string fresh(s->external_term(rdf::Term::blank("b0")).value());
  // The absence of "b0" afterwards means something only if the schema's JSON mentioned it before,
  // so these checks depend on that.
  if (before.find("\"b0\"") != std::string::npos) {
    EXPECT_EQ(after.find("\"b0\""), std::string::npos);
    EXPECT_NE(after.find(fresh), std::string::npos);
  }
  EXPECT_EQ(relabelled->statements.size(), prep->source_schema->statements.size());

  // The data label x does not occur in the shapes graph, so the identity has no entries and the
  // calls below hand back their input, for the schema even the same pointer.
  auto plain = open_session(prep, "_:x ex:p ex:o .\n");
  EXPECT_FALSE(has_entries(plain->identity()));
  EXPECT_FALSE(plain->relabelled_shapes_graph().has_value());
  EXPECT_EQ(plain->relabelled_preparation(prep->source_schema).value(), prep->source_schema);
  std::vector<evidence::StatementEvaluation> none(2);
  EXPECT_EQ(relabel_evidence_blank_nodes(plain->identity(), none).value(), none);
}

// The copy goes through the JSON form, whose reader refuses deep nesting: a
// path nested past it comes back as an error, not a stopped process.
TEST(Relabel, SchemaTooDeepForItsJsonFormIsAnError) {
  auto prep = prepare(kShapes);
  auto s = open_session(prep, kData);
  algebra::Path deep = algebra::Path::pred(iri("q"));
  // Each turn wraps the path in one more inverse, so 3000 turns go past the 2048 levels named in
  // the expected message.
  for (int i = 0; i < 3000; ++i) deep = algebra::Path::make_inverse(std::move(deep));
  // The statement is added to a copy, which leaves the schema held by prep as it was.
  auto schema = std::make_shared<algebra::Schema>(*prep->source_schema);
  schema->statements.push_back({algebra::selector::HasPath{std::move(deep), 0}, 0});
  auto relabelled = s->relabelled_preparation(schema);
  ASSERT_FALSE(relabelled.ok());
  EXPECT_EQ(relabelled.error().message, "schema relabelling failed: json nested deeper than 2048 levels");
}

TEST(Relabel, JsonRewriteTable) {
  // The target of v1 is itself a key. A rewrite that looked up its own result would carry v1
  // through k1 to f1; one lookup per node must stop at k1.
  LabelMap labels{{"v1", "k1"}, {"k1", "f1"}};
  struct Case {
    const char* name;
    Json in;
    Json want;
  };
  const Case cases[] = {
      {"mapped bnode", Json{{"type", "bnode"}, {"value", "k1"}},
       Json{{"type", "bnode"}, {"value", "f1"}}},
      {"rewritten once, not chained", Json{{"type", "bnode"}, {"value", "v1"}},
       Json{{"type", "bnode"}, {"value", "k1"}}},
      {"unmapped label", Json{{"type", "bnode"}, {"value", "zz"}},
       Json{{"type", "bnode"}, {"value", "zz"}}},
      {"iri with that text", Json{{"type", "uri"}, {"value", "k1"}},
       Json{{"type", "uri"}, {"value", "k1"}}},
      {"uri object searched member by member",
       Json{{"type", "uri"}, {"value", "x"}, {"inner", {{"type", "bnode"}, {"value", "v1"}}}},
       Json{{"type", "uri"}, {"value", "x"}, {"inner", {{"type", "bnode"}, {"value", "k1"}}}}},
      {"arrays and plain values",
       Json::array({1, "v1", nullptr, Json{{"type", "bnode"}, {"value", "v1"}}}),
       Json::array({1, "v1", nullptr, Json{{"type", "bnode"}, {"value", "k1"}}})},
      {"value not a string", Json{{"type", "bnode"}, {"value", 3}},
       Json{{"type", "bnode"}, {"value", 3}}},
  };
  // The table entries are const and the rewrite works in place, so each case runs on a copy.
  for (const Case& c : cases) {
    Json value = c.in;
    relabel_json_blank_nodes(value, labels);
    EXPECT_EQ(value, c.want) << c.name;
  }
}

TEST(Relabel, JsonRewriteReachesAnyDepth) {
  Json root = Json{{"type", "bnode"}, {"value", "v1"}};
  // Wraps the node in 100000 arrays, a depth at which a rewrite that recursed once per level could
  // exhaust the call stack. Moving root avoids copying the growing nest on every turn.
  for (int i = 0; i < 100000; ++i) root = Json::array({std::move(root)});
  relabel_json_blank_nodes(root, LabelMap{{"v1", "k1"}});
  const Json* at = &root;
  while (at->is_array()) at = &(*at)[0];
  EXPECT_EQ((*at)["value"], "k1");
  // nlohmann destroys nested values without recursion.
}

// Builds by hand the maps for one collision. With held a1, own z9 and fresh c0, outgoing takes a1
// to z9 and z9 to c0, and incoming reverses both. Following outgoing twice would take a1 to c0,
// the wrong node.
BlankNodeIdentity identity_of(const rdf::Term& held, const rdf::Term& own, const rdf::Term& fresh) {
  BlankNodeIdentity id;
  id.outgoing = {{held, own}, {own, fresh}};
  id.incoming = {{own, held}, {fresh, own}};
  id.fresh_to_own = {{held, own}};
  id.restored_labels = {own};
  return id;
}

TEST(Relabel, ReasonsDiagnosticsAndNestedReasons) {
  const rdf::Term held = rdf::Term::blank("a1"), own = rdf::Term::blank("z9");
  BlankNodeIdentity id = identity_of(held, own, rdf::Term::blank("c0"));
  shape_eval::Reason reason;
  reason.value = held;
  shacl_sparql::SparqlDiagnostic diagnostic;
  diagnostic.bindings = {{"this", held}, {"x", iri("i")}};
  // The second row holds a literal with the text "a1", the same as the held label. It must stay,
  // since terms are matched by kind as well as by text.
  diagnostic.results = {{{"v", held}}, {{"v", rdf::Term::literal("a1")}}};
  reason.sparql_diagnostic = diagnostic;
  shape_eval::Reason nested;
  nested.value = held;
  // Puts a copy of nested inside itself, so reason ends up with two levels of alternatives, each
  // holding the internal term.
  nested.alternative_reasons.push_back(nested);
  reason.alternative_reasons.push_back(nested);
  relabel_reason(id, reason);
  EXPECT_EQ(reason.value, own);
  EXPECT_EQ(reason.sparql_diagnostic->bindings[0].second, own);
  EXPECT_EQ(reason.sparql_diagnostic->bindings[1].second, iri("i"));
  EXPECT_EQ(reason.sparql_diagnostic->results[0][0].second, own);
  EXPECT_EQ(reason.sparql_diagnostic->results[1][0].second, rdf::Term::literal("a1"));
  EXPECT_EQ(reason.alternative_reasons[0].value, own);
  EXPECT_EQ(reason.alternative_reasons[0].alternative_reasons[0].value, own);
}

TEST(Relabel, EvidenceThroughJsonChangesOnlyLabels) {
  const rdf::Term held = rdf::Term::blank("a1"), own = rdf::Term::blank("z9");
  BlankNodeIdentity id = identity_of(held, own, rdf::Term::blank("c0"));
  std::vector<evidence::StatementEvaluation> statements(1);
  // A value other than zero, so that losing the field on the way through JSON would show in the
  // comparison.
  statements[0].source_statement_id = 3;
  statements[0].selector = algebra::Selector(algebra::Selector::IsConst{held});
  statements[0].selected_foci.resize(3);
  statements[0].selected_foci[0].focus = held;
  statements[0].selected_foci[1].focus = own;
  statements[0].selected_foci[2].focus = iri("a1");
  // Starting from a full copy makes the final comparison cover the fields that must not change,
  // such as the statement id and the IRI focus whose name ends in a1.
  auto want = statements;
  want[0].selected_foci[0].focus = own;  // not carried on to c0
  want[0].selected_foci[1].focus = rdf::Term::blank("c0");
  want[0].selector = algebra::Selector(algebra::Selector::IsConst{own});
  EXPECT_EQ(relabel_evidence_blank_nodes(id, statements).value(), want);
}

TEST(Relabel, EvidenceTooDeepToReadBackIsAnError) {
  const rdf::Term held = rdf::Term::blank("a1"), own = rdf::Term::blank("z9");
  BlankNodeIdentity id = identity_of(held, own, rdf::Term::blank("c0"));
  // Negations nested far past the JSON reader's depth, as a recursive shape
  // over a long chain in the data would give.
  evidence::Failure tree = evidence::Failure::Atom{0, held, {}, algebra::Shape(), algebra::Path(), {}};
  // Each turn adds a NotHeld and a Not around the tree, so 3000 turns give 6000 nested nodes.
  for (int i = 0; i < 3000; ++i) {
    evidence::Satisfaction inner = evidence::Satisfaction::NotHeld{
        0, held, std::make_unique<evidence::Failure>(std::move(tree))};
    tree = evidence::Failure::Not{0, held, std::make_unique<evidence::Satisfaction>(std::move(inner))};
  }
  std::vector<evidence::StatementEvaluation> statements(1);
  statements[0].selected_foci.push_back({held, evidence::Evidence::fail(std::move(tree)), std::nullopt});
  auto out = relabel_evidence_blank_nodes(id, std::move(statements));
  ASSERT_FALSE(out.ok());
  EXPECT_NE(out.error().message.find("deeper than"), std::string::npos) << out.error().message;
  // A shallow run through relabel_evidence_run succeeds with the same identity, so the error above
  // is due to depth and not to the labels.
  evidence::EvidenceRun run;
  run.statements.resize(1);
  run.statements[0].selector = algebra::Selector(algebra::Selector::IsConst{held});
  run.statements[0].selected_foci.push_back(
      {held, evidence::Evidence::fail(evidence::Failure::Any{0, held, {}}), std::nullopt});
  auto relabelled = relabel_evidence_run(id, run);
  ASSERT_TRUE(relabelled.ok()) << relabelled.error().message;
  EXPECT_EQ(relabelled.value().statements[0].selected_foci[0].focus, own);
}

TEST(Relabel, ViolationsSortedByTheLabelsShown) {
  // Internally a1 sorts before b5; shown as z9 it sorts after.
  BlankNodeIdentity id =
      identity_of(rdf::Term::blank("a1"), rdf::Term::blank("z9"), rdf::Term::blank("c0"));
  std::vector<shape_eval::Violation> violations(2);
  violations[0].focus_node = rdf::Term::blank("a1");
  violations[1].focus_node = rdf::Term::blank("b5");
  // Renaming has to come before sorting. Sorting a1 and b5 first and renaming afterwards would
  // leave z9 ahead of b5.
  relabel_violations(id, violations, true);
  EXPECT_EQ(violations[0].focus_node, rdf::Term::blank("b5"));
  EXPECT_EQ(violations[1].focus_node, rdf::Term::blank("z9"));
  // Unsorted runs keep their order.
  std::vector<shape_eval::Violation> kept(2);
  kept[0].focus_node = rdf::Term::blank("a1");
  kept[1].focus_node = rdf::Term::blank("b5");
  relabel_violations(id, kept, false);
  // Finding z9 first tells the cases apart, because a sort would have put b5 here.
  EXPECT_EQ(kept[0].focus_node, rdf::Term::blank("z9"));
}

}  // namespace
}  // namespace vezuzo::session
