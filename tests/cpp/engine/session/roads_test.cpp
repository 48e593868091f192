// The validation roads of a session: the algebra path and the W3C report
// path agree on what fails in every graph mode, embedded and separate, with
// rules and strict; results come out in the caller's labels, sorted by the
// texts shown; errors of the W3C path reach the caller.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "engine/dataset/dataset_views.h"
#include "session_fixtures.h"

namespace vezuzo::session {
namespace {

using testing::iri;
using testing::open_session;
using testing::prepare;
using testing::turtle;

SessionOptions with(GraphMode mode, bool infer = false, bool strict = false) {
  SessionOptions o;
  o.graph_mode = mode;
  o.run_infer = infer;
  o.strict = strict;
  return o;
}

ValidationOptions sorted(algebra::Severity minimum = algebra::Severity::violation()) {
  ValidationOptions o;
  o.sort_results = true;
  o.minimum_severity = std::move(minimum);
  return o;
}

std::set<rdf::Term> algebra_foci(const shape_eval::ValidationRunOutcome& outcome) {
  std::set<rdf::Term> out;
  for (const auto& v : outcome.violations) out.insert(v.focus_node);
  return out;
}

std::set<rdf::Term> w3c_foci(const report::ReportOutcome& outcome) {
  std::set<rdf::Term> out;
  for (const auto& r : outcome.results) out.insert(r.focus);
  return out;
}

// Both roads over one session; they must agree on the failing foci and on
// conformance.
std::set<rdf::Term> failing_foci(EvaluationSession& s, const ValidationOptions& options = sorted()) {
  shape_eval::ValidationRunOutcome algebra = s.validate_algebra(options);
  auto w3c = s.validate_w3c(options);
  EXPECT_TRUE(w3c.ok()) << (w3c.ok() ? "" : w3c.error().message);
  if (!w3c.ok()) return {};
  EXPECT_EQ(algebra_foci(algebra), w3c_foci(w3c.value()));
  EXPECT_EQ(algebra.conforms, w3c.value().conforms);
  return algebra_foci(algebra);
}

// Subjects of ex:p need ex:q; ex:d needs ex:r. The shapes graph holds a
// subject of ex:p of its own and an ex:r value for ex:d.
constexpr std::string_view kModeShapes =
    "ex:S a sh:NodeShape ; sh:targetSubjectsOf ex:p ;\n"
    "  sh:property [ sh:path ex:q ; sh:minCount 1 ] .\n"
    "ex:R a sh:NodeShape ; sh:targetNode ex:d ;\n"
    "  sh:property [ sh:path ex:r ; sh:minCount 1 ] .\n"
    "ex:inShapes ex:p ex:x .\n"
    "ex:d ex:r ex:v .\n";

TEST(SessionRoads, GraphModesAgreeOnBothRoads) {
  auto prep = prepare(kModeShapes);
  struct Case {
    GraphMode mode;
    std::set<rdf::Term> failing;
  };
  const Case cases[] = {
      // Data alone: ex:d lacks ex:r.
      {GraphMode::Data, {iri("d")}},
      // Lookups see the shapes graph's ex:r; focus scans do not see ex:inShapes.
      {GraphMode::Union, {iri("d")}},
      {GraphMode::UnionAll, {iri("d"), iri("inShapes")}},
  };
  for (const Case& c : cases) {
    auto s = open_session(prep, "ex:d ex:p ex:o .\n", with(c.mode));
    EXPECT_EQ(failing_foci(*s), c.failing) << static_cast<int>(c.mode);
    // Which shapes ex:d fails tells data from union.
    auto outcome = s->validate_algebra(sorted());
    std::size_t reasons = 0;
    for (const auto& v : outcome.violations)
      if (v.focus_node == iri("d")) reasons += v.reasons.size();
    EXPECT_EQ(reasons, c.mode == GraphMode::Data ? 2u : 1u) << static_cast<int>(c.mode);
  }
  // Embedded: the shapes graph is the data, so every mode sees all of it.
  for (GraphMode mode : {GraphMode::Data, GraphMode::Union, GraphMode::UnionAll}) {
    Opened opened = EvaluationSession::open(prep, SessionInput::embedded(), with(mode));
    ASSERT_TRUE(opened.ok());
    EXPECT_EQ(failing_foci(*opened.session), (std::set<rdf::Term>{iri("inShapes")}));
  }
}

TEST(SessionRoads, RulesAndStrictOnBothRoads) {
  // The rule gives every subject of ex:p the ex:tag the shape asks for.
  auto prep = prepare(
      "ex:T a sh:NodeShape ; sh:targetSubjectsOf ex:p ;\n"
      "  sh:property [ sh:path ex:tag ; sh:minCount 1 ] ;\n"
      "  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:tag ; sh:object ex:t ] .\n");
  for (GraphMode mode : {GraphMode::Data, GraphMode::Union, GraphMode::UnionAll}) {
    for (bool strict : {false, true}) {
      auto plain = open_session(prep, "ex:a ex:p ex:o .\n", with(mode, false, strict));
      EXPECT_EQ(failing_foci(*plain), (std::set<rdf::Term>{iri("a")}));
      auto ruled = open_session(prep, "ex:a ex:p ex:o .\n", with(mode, true, strict));
      ASSERT_TRUE(ruled->inferred());
      EXPECT_TRUE(failing_foci(*ruled).empty());
    }
    Opened embedded = EvaluationSession::open(prep, SessionInput::embedded(), with(mode, true));
    ASSERT_TRUE(embedded.ok());
    EXPECT_TRUE(failing_foci(*embedded.session).empty());
  }
}

TEST(SessionRoads, SharedLabelShownAsTheCallerKnowsIt) {
  // Data and shapes graph both use _:b0; the shapes one is a property shape.
  auto prep = prepare(
      "ex:S a sh:NodeShape ; sh:targetSubjectsOf ex:p ; sh:property _:b0 .\n"
      "_:b0 sh:path ex:q ; sh:minCount 1 .\n");
  const rdf::Term b0 = rdf::Term::blank("b0");
  auto s = open_session(prep, "_:b0 ex:p ex:o . _:a1 ex:p ex:o . ex:z ex:p ex:o .\n");
  ASSERT_TRUE(has_entries(s->identity()));
  const rdf::Term fresh = s->external_term(b0);

  shape_eval::ValidationRunOutcome held = s->algebra_violations(sorted());
  shape_eval::ValidationRunOutcome shown = s->validate_algebra(sorted());
  ASSERT_EQ(shown.violations.size(), 3u);
  EXPECT_EQ(algebra_foci(shown), (std::set<rdf::Term>{b0, rdf::Term::blank("a1"), iri("z")}));
  // The held outcome names the data node by its internal name.
  EXPECT_TRUE(algebra_foci(held).contains(s->internal_term(b0)));
  EXPECT_FALSE(algebra_foci(held).contains(b0));
  // Sorted by the texts shown, not by the internal labels.
  EXPECT_TRUE(std::is_sorted(shown.violations.begin(), shown.violations.end(),
                             shape_eval::compare_violations));

  auto w3c = s->validate_w3c(sorted());
  ASSERT_TRUE(w3c.ok()) << w3c.error().message;
  ASSERT_EQ(w3c.value().results.size(), 3u);
  for (const report::ReportResult& r : w3c.value().results) {
    EXPECT_EQ(r.source_shape, fresh);  // the shapes node under its fresh label
    EXPECT_NE(r.focus, s->internal_term(b0));
  }
  EXPECT_EQ(w3c_foci(w3c.value()), algebra_foci(shown));
  std::vector<std::string> texts;
  for (const auto& r : w3c.value().results) texts.push_back(r.focus.to_ntriples());
  EXPECT_TRUE(std::is_sorted(texts.begin(), texts.end()));

  // A second session over the same graphs: other internal names, other
  // fresh label, the same violation keys.
  auto again = open_session(prep, "_:b0 ex:p ex:o . _:a1 ex:p ex:o . ex:z ex:p ex:o .\n");
  EXPECT_NE(again->internal_term(b0), s->internal_term(b0));
  auto keys_of = [](EvaluationSession& session) {
    std::vector<ViolationKey> keys;
    for (const auto& v : session.algebra_violations(sorted()).violations)
      keys.push_back(session.violation_key(v.focus_node));
    return keys;
  };
  std::vector<ViolationKey> first = keys_of(*s), second = keys_of(*again);
  ASSERT_EQ(first.size(), 3u);
  for (const ViolationKey& k : first)
    EXPECT_EQ(std::count(second.begin(), second.end(), k), 1);
}

TEST(SessionRoads, WithoutCollisionsTheShownOutcomeIsTheHeldOne) {
  auto prep = prepare(kModeShapes);
  auto s = open_session(prep, "_:x ex:p ex:o . ex:d ex:p ex:o .\n");
  ASSERT_FALSE(has_entries(s->identity()));
  shape_eval::ValidationRunOutcome held = s->algebra_violations(sorted());
  shape_eval::ValidationRunOutcome shown = s->validate_algebra(sorted());
  ASSERT_EQ(held.violations.size(), shown.violations.size());
  for (std::size_t i = 0; i < held.violations.size(); ++i) {
    EXPECT_EQ(held.violations[i].focus_node, shown.violations[i].focus_node);
    EXPECT_EQ(held.violations[i].statement_id, shown.violations[i].statement_id);
    ASSERT_EQ(held.violations[i].reasons.size(), shown.violations[i].reasons.size());
    for (std::size_t j = 0; j < held.violations[i].reasons.size(); ++j)
      EXPECT_EQ(held.violations[i].reasons[j].value, shown.violations[i].reasons[j].value);
  }
  EXPECT_EQ(held.conforms, shown.conforms);
}

TEST(SessionRoads, EntryNamesAndMinimumSeverity) {
  auto prep = prepare(
      "ex:W a sh:NodeShape ; sh:targetNode ex:a ;\n"
      "  sh:property [ sh:path ex:q ; sh:minCount 1 ; sh:severity sh:Warning ] .\n"
      "ex:V a sh:NodeShape ; sh:targetNode ex:b ;\n"
      "  sh:property [ sh:path ex:q ; sh:minCount 1 ] .\n");
  auto s = open_session(prep, "ex:a ex:p ex:o . ex:b ex:p ex:o .\n");
  struct Case {
    std::vector<std::string> names;
    algebra::Severity minimum;
    std::set<rdf::Term> failing;
    bool conforms;
  };
  const Case cases[] = {
      {{}, algebra::Severity::violation(), {iri("a"), iri("b")}, false},
      {{"http://example.org/W"}, algebra::Severity::violation(), {iri("a")}, true},
      {{" <http://example.org/W>\t"}, algebra::Severity::warning(), {iri("a")}, false},
      {{"http://example.org/V"}, algebra::Severity::custom("http://example.org/sev"), {iri("b")}, false},
  };
  for (const Case& c : cases) {
    ValidationOptions o = sorted(c.minimum);
    o.entry_shape_names = c.names;
    EXPECT_EQ(failing_foci(*s, o), c.failing) << (c.names.empty() ? "" : c.names[0]);
    EXPECT_EQ(s->validate_algebra(o).conforms, c.conforms) << (c.names.empty() ? "" : c.names[0]);
  }
}

TEST(SessionRoads, PlanBuiltOnceAndSharedBySessions) {
  auto prep = prepare(kModeShapes);
  EXPECT_FALSE(prep->plan_built());
  auto first = open_session(prep, "ex:d ex:p ex:o .\n");
  first->validate_algebra(sorted());
  ASSERT_TRUE(prep->plan_built());
  const opt::ExecutionPlan* plan = &prep->plan();
  auto second = open_session(prep, "ex:d ex:p ex:o .\n");
  second->validate_algebra(sorted());
  first->validate_algebra(sorted());
  EXPECT_EQ(&prep->plan(), plan);
}

TEST(SessionRoads, PropertyWitnessesInTheCallersLabels) {
  // The property shape is _:b0 in the shapes graph; the data has its own _:b0.
  auto prep = prepare(
      "ex:S a sh:NodeShape ; sh:targetSubjectsOf ex:p ; sh:property _:b0 .\n"
      "_:b0 sh:path ex:q ; sh:minCount 1 ; sh:name \"q values\" .\n");
  const rdf::Term b0 = rdf::Term::blank("b0");
  auto s = open_session(prep, "_:b0 ex:p ex:o ; ex:q _:b0 . ex:a ex:p ex:o .\n");
  ValidationOptions options = sorted(algebra::Severity::info());
  auto found = s->property_witnesses(std::nullopt, options);
  ASSERT_TRUE(found.ok()) << found.error().message;
  // ex:a lacks ex:q and does not conform: only the data's b0 is a witness.
  ASSERT_EQ(found.value().size(), 1u);
  const evidence::PropertyWitness& w = found.value()[0];
  EXPECT_EQ(w.focus, b0);
  EXPECT_EQ(w.shape, iri("S"));
  EXPECT_EQ(w.key, s->external_term(b0));  // the shapes node, under its fresh label
  EXPECT_NE(w.key, b0);
  EXPECT_EQ(w.values, std::vector<rdf::Term>{b0});

  // A key path from the property shape: its sh:name.
  auto named = s->property_witnesses(
      algebra::Path::pred(rdf::Term::iri("http://www.w3.org/ns/shacl#name")), options);
  ASSERT_TRUE(named.ok()) << named.error().message;
  ASSERT_EQ(named.value().size(), 1u);
  EXPECT_EQ(named.value()[0].key, rdf::Term::literal("q values"));

  // Errors of the W3C path come back here too.
  options.max_validation_depth = 0;
  EXPECT_FALSE(s->property_witnesses(std::nullopt, options).ok());
}

TEST(SessionRoads, W3cErrorsReachTheCaller) {
  // Nested node shapes along a chain: past the nesting bound the W3C path
  // stops with an error, which the road returns instead of a verdict.
  auto prep = prepare(
      "ex:N a sh:NodeShape ; sh:targetNode ex:a ;\n"
      "  sh:property [ sh:path ex:next ; sh:node ex:N ] .\n");
  auto s = open_session(prep, "ex:a ex:next ex:b . ex:b ex:next ex:c . ex:c ex:next ex:d .\n");
  ValidationOptions o = sorted();
  o.max_validation_depth = 2;
  auto outcome = s->validate_w3c(o);
  ASSERT_FALSE(outcome.ok());
  EXPECT_NE(outcome.error().message.find("2"), std::string::npos) << outcome.error().message;
  o.max_validation_depth = 100;
  auto fine = s->validate_w3c(o);
  ASSERT_TRUE(fine.ok()) << fine.error().message;
  EXPECT_TRUE(fine.value().conforms);
}

// The data graph as a reader hands it to DataGraphSink: terms numbered as
// met, triples in order.
dataset::InternedGraph interned_of(const rdf::Graph& graph) {
  dataset::InternedGraph out;
  for (const rdf::Triple& t : graph)
    out.triples.push_back({*out.dictionary.intern_term(t.subject), *out.dictionary.intern_term(t.predicate),
                           *out.dictionary.intern_term(t.object)});
  return out;
}

std::vector<std::string> shown(const shape_eval::ValidationRunOutcome& outcome) {
  std::vector<std::string> out;
  for (const auto& v : outcome.violations) {
    std::string line = v.focus_node.to_ntriples() + " " + std::to_string(v.statement_id);
    for (const auto& r : v.reasons) line += " " + (r.value.is_null() ? std::string("-") : r.value.to_ntriples());
    out.push_back(std::move(line));
  }
  return out;
}

std::vector<std::string> shown(const report::ReportOutcome& outcome) {
  std::vector<std::string> out;
  for (const auto& r : outcome.results) {
    out.push_back(r.focus.to_ntriples() + " " + (r.result_path ? r.result_path->to_ntriples() : "-") + " " +
                  (r.value ? r.value->to_ntriples() : "-") + " " + std::string(r.component));
  }
  return out;
}

// A data graph handed over as identifiers gives what the same graph handed
// over as an RDF graph gives: the same outcomes on both roads, and the same
// asserted graph, in the same order, asked for before or after the freeze.
TEST(SessionRoads, InternedDataGivesTheGraphsOutcomes) {
  struct Case {
    const char* name;
    std::string_view shapes;
    std::string_view data;
    SessionOptions options;
  };
  constexpr std::string_view kSharedLabel =
      "ex:S a sh:NodeShape ; sh:targetSubjectsOf ex:p ; sh:property _:b0 .\n"
      "_:b0 sh:path ex:q ; sh:minCount 1 .\n";
  constexpr std::string_view kRule =
      "ex:T a sh:NodeShape ; sh:targetSubjectsOf ex:p ;\n"
      "  sh:property [ sh:path ex:tag ; sh:minCount 1 ] ;\n"
      "  sh:rule [ a sh:TripleRule ; sh:subject sh:this ; sh:predicate ex:tag ; sh:object ex:t ] .\n";
  const std::string kRuleAndSharedLabel = std::string(kRule) + std::string(kSharedLabel);
  const Case cases[] = {
      {"data mode", kModeShapes, "ex:d ex:p ex:o . ex:inShapes ex:p ex:x .\n", with(GraphMode::Data)},
      {"union mode", kModeShapes, "ex:d ex:p ex:o . ex:a ex:q \"x\"@EN, \"x\"@en .\n", with(GraphMode::Union)},
      {"union-all mode", kModeShapes, "ex:d ex:p ex:o .\n", with(GraphMode::UnionAll)},
      {"a data blank node shares a shapes label", kSharedLabel,
       "_:b0 ex:p ex:o . _:a1 ex:p ex:o . ex:z ex:p ex:o . ex:z ex:r _:b0 .\n", with(GraphMode::Union)},
      {"rules", kRule, "ex:a ex:p ex:o . ex:b ex:p ex:o .\n", with(GraphMode::Union, true)},
      {"rules asked, none present", kModeShapes, "ex:d ex:p ex:o .\n", with(GraphMode::Union, true)},
      {"rules over a data blank node that shares a shapes label", kRuleAndSharedLabel,
       "_:b0 ex:p ex:o . ex:z ex:p ex:o . ex:z ex:r _:b0 .\n", with(GraphMode::Union, true)},
      {"rules in data mode", kRule, "ex:a ex:p ex:o .\n", with(GraphMode::Data, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto prep = prepare(c.shapes);
    const rdf::Graph data = turtle(c.data).graph;
    auto by_graph = open_session(prep, c.data, c.options);
    Opened early = EvaluationSession::open(prep, SessionInput::separate(interned_of(data)), c.options);
    Opened late = EvaluationSession::open(prep, SessionInput::separate(interned_of(data)), c.options);
    Opened unordered = EvaluationSession::open(prep, SessionInput::separate(interned_of(data), false), c.options);
    ASSERT_TRUE(early.ok() && late.ok() && unordered.ok());
    EXPECT_EQ(early.session->asserted_graph()->triples(), data.triples());
    for (EvaluationSession* s : {early.session.get(), late.session.get(), unordered.session.get()}) {
      EXPECT_EQ(shown(s->validate_algebra(sorted())), shown(by_graph->validate_algebra(sorted())));
      auto w3c = s->validate_w3c(sorted());
      auto expected = by_graph->validate_w3c(sorted());
      ASSERT_TRUE(w3c.ok() && expected.ok());
      EXPECT_EQ(shown(w3c.value()), shown(expected.value()));
      EXPECT_EQ(w3c.value().conforms, expected.value().conforms);
      EXPECT_EQ(s->inferred(), by_graph->inferred());
      EXPECT_EQ(s->inferred_triples(), by_graph->inferred_triples());
      EXPECT_EQ(s->identity().outgoing.size(), by_graph->identity().outgoing.size());
    }
    EXPECT_EQ(late.session->asserted_graph()->triples(), data.triples());
    // Without the document order the same triples come back, in another order.
    std::vector<rdf::Triple> given = data.triples(), held = unordered.session->asserted_graph()->triples();
    std::sort(given.begin(), given.end());
    std::sort(held.begin(), held.end());
    EXPECT_EQ(held, given);
    EXPECT_EQ(late.session->evaluated_graph()->triples(), by_graph->evaluated_graph()->triples());
  }
  // An empty shapes graph is refused as for a graph.
  Opened empty = EvaluationSession::open(prepare(""), SessionInput::separate(interned_of(turtle("ex:a ex:p ex:o .").graph)), {});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error->text(), EvaluationSession::open(prepare(""), SessionInput::separate(turtle("ex:a ex:p ex:o .").graph), {}).error->text());
}

}  // namespace
}  // namespace vezuzo::session
