// The validation run over Turtle: statement selection, result order,
// conformance by minimum severity, explanation texts for counts, xone,
// closed and not, recursion on a cycle versus a chain.

#include <gtest/gtest.h>

#include "engine/shape_eval/validate_fixture.h"

namespace vezuzo::shape_eval {
namespace {

using testing::ex;
using testing::validate_turtle;

// Flattens the top-level reasons in result order; reasons nested under alternatives are not
// included.
std::vector<std::string> messages(const ValidationRunOutcome& outcome) {
  std::vector<std::string> out;
  for (const Violation& v : outcome.violations)
    for (const Reason& r : v.reasons) out.push_back(r.message);
  return out;
}

// None of the targets has a type in the data, so every class check fails and only the order is in
// question. W comes first in the text, yet its warning sorts last because severity is compared
// first. Then focus text puts a before ab before b, and the two violations on a fall back to the
// statement id.
TEST(Executor, ResultOrderSeverityThenFocusThenStatement) {
  report::ReportOptions options;
  options.sort_results = true;
  testing::Run run = validate_turtle(
      "ex:W a sh:NodeShape ; sh:targetNode ex:a ; sh:severity sh:Warning ; sh:class ex:C .\n"
      "ex:V a sh:NodeShape ; sh:targetNode ex:ab, ex:b, ex:a ; sh:class ex:C .\n"
      "ex:V2 a sh:NodeShape ; sh:targetNode ex:a ; sh:class ex:D .\n",
      "ex:x ex:y ex:z .\n", options);
  std::vector<std::string> order;
  for (const Violation& v : run.outcome.violations) {
    order.push_back(std::string(v.focus_node.value().substr(19)) + ":" + v.severity.text());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a:Violation", "a:Violation", "ab:Violation", "b:Violation",
                                             "a:Warning"}));
  ASSERT_EQ(run.outcome.violations.size(), 5u);
  // The two results on a look the same in the list above, so their order by statement is checked
  // separately.
  EXPECT_LT(run.outcome.violations[0].statement_id, run.outcome.violations[1].statement_id);
  for (const Violation& v : run.outcome.violations)
    for (const Reason& r : v.reasons) EXPECT_EQ(r.statement_id, v.statement_id);
}

// Foci are checked in the order of their ids, where the data they read lies
// in sequence; unsorted results still follow the foci's text order.
TEST(Executor, UnsortedResultsFollowTheFociTextOrderNotTheirIds) {
  report::ReportOptions options;
  options.sort_results = false;
  testing::Run run = validate_turtle(
      "ex:S a sh:NodeShape ; sh:targetClass ex:C ; sh:property [ sh:path ex:p ; sh:minCount 1 ] .\n",
      "ex:z a ex:C .\nex:m a ex:C .\nex:b a ex:C .\nex:a a ex:C .\nex:b ex:p ex:x .\n", options);
  // b has a p value and conforms, which leaves a, m and z. The data names them in nearly the
  // opposite order.
  std::vector<std::string> order;
  for (const Violation& v : run.outcome.violations) order.push_back(std::string(v.focus_node.value().substr(19)));
  EXPECT_EQ(order, (std::vector<std::string>{"a", "m", "z"}));
  const dataset::TermDictionary& ids = run.sparql->dataset().dictionary();
  // Checks the premise: if the ids happened to follow the text, the order expected above would
  // prove nothing about sorting.
  EXPECT_GT(ids.find_term_id(ex("a")), ids.find_term_id(ex("z"))) << "the ids should run against the text";
}

// A result breaks conformance when its severity reaches the minimum, equality included: a warning
// fails under warning but passes under violation. A custom severity counts as high as a violation.
TEST(Executor, ConformanceByMinimumSeverity) {
  // Sets the severity on the reason and on the violation alike, so the table holds whichever of
  // the two is consulted.
  auto with = [](algebra::Severity s) {
    Violation v;
    Reason r;
    r.severity = s;
    v.reasons.push_back(r);
    v.severity = s;
    return std::vector<Violation>{v};
  };
  struct Case {
    algebra::Severity reason, minimum;
    bool conforms;
  };
  std::vector<Case> cases = {
      {algebra::Severity::info(), algebra::Severity::info(), false},
      {algebra::Severity::info(), algebra::Severity::warning(), true},
      {algebra::Severity::warning(), algebra::Severity::violation(), true},
      {algebra::Severity::custom("http://example.org/sev"), algebra::Severity::violation(), false},
      {algebra::Severity::warning(), algebra::Severity::warning(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(violations_conform(with(c.reason), c.minimum), c.conforms)
        << c.reason.text() << " under " << c.minimum.text();
  }
  // Without results there is conformance, even under the lowest minimum.
  EXPECT_TRUE(violations_conform({}, algebra::Severity::info()));
}

// Covers how statements are chosen: by entry name, and by a mask that takes precedence over the
// names. A name may have surrounding whitespace and a pair of angle brackets, but a lone opening
// bracket is not stripped.
TEST(Executor, EntryNamesMasksAndSkippedPositions) {
  EXPECT_TRUE(entry_name_matches("  http://example.org/S\t", "http://example.org/S"));
  EXPECT_TRUE(entry_name_matches("<http://example.org/S>", "http://example.org/S"));
  EXPECT_FALSE(entry_name_matches("<http://example.org/S", "http://example.org/S"));
  // An empty entry list matches no name here. A run with default options still checks its
  // statements, as the other tests show, so the caller has to treat the empty list as no filter.
  EXPECT_FALSE(names_match_entries({"http://example.org/S"}, {}));

  // Distinct shapes: equal ones would share one normalised shape and its names.
  const char* shapes =
      "ex:A a sh:NodeShape ; sh:targetNode ex:a ; sh:class ex:C1 .\n"
      "ex:B a sh:NodeShape ; sh:targetNode ex:a ; sh:class ex:C2 .\n"
      "ex:D a sh:NodeShape ; sh:targetNode ex:a ; sh:class ex:C3 .\n";
  report::ReportOptions options;
  // The spaces and brackets are deliberate: the option goes through the same tolerant matching as
  // the direct calls above.
  options.entry_shape_names = {" <http://example.org/D> "};
  testing::Run run = validate_turtle(shapes, "ex:x ex:y ex:z .\n", options);
  ASSERT_EQ(run.outcome.violations.size(), 1u);
  // A statement id is a position in the plan's statements; from there the shape leads to its
  // source names. Skipped statements do not shift the ids.
  EXPECT_EQ(run.prep->plan().shape_names(
                run.prep->plan().statements[run.outcome.violations[0].statement_id].shape),
            (std::vector<std::string>{"http://example.org/D"}));
  EXPECT_FALSE(run.outcome.conforms);

  // One byte per plan statement. Only position 1 is selected, and the options still name D, so a
  // result for D would mean the mask was ignored.
  std::vector<std::uint8_t> mask = {0, 1, 0};
  run = validate_turtle(shapes, "ex:x ex:y ex:z .\n", options, &mask);
  ASSERT_EQ(run.outcome.violations.size(), 1u);
  EXPECT_EQ(run.outcome.violations[0].statement_id, 1u) << "a mask overrides the entry names";
  // Confirms that statement 1 is not the one the entry name would have picked.
  EXPECT_NE(run.prep->plan().shape_names(run.prep->plan().statements[1].shape),
            (std::vector<std::string>{"http://example.org/D"}));
}

// Each property fails in its own way: one p value where 2 are needed, two q values where 1 is
// allowed, two strings that are no integers, and a t value without the class. The first two are
// about a number of values, the others about single values.
TEST(Executor, CountTexts) {
  testing::Run run = validate_turtle(
      "ex:S a sh:NodeShape ; sh:targetNode ex:a ;\n"
      "  sh:property [ sh:path ex:p ; sh:minCount 2 ] ;\n"
      "  sh:property [ sh:path ex:q ; sh:maxCount 1 ] ;\n"
      "  sh:property [ sh:path ex:r ; sh:datatype xsd:integer ] ;\n"
      "  sh:property [ sh:path ex:t ; sh:class ex:C ] .\n",
      "ex:a ex:p ex:b ; ex:q ex:b, ex:c ; ex:r \"x\", \"y\" ; ex:t ex:u .\n");
  std::vector<std::string> got = messages(run.outcome);
  auto has = [&](const std::string& m) { return std::find(got.begin(), got.end(), m) != got.end(); };
  EXPECT_TRUE(has("at least 2 value(s) required along ex:p, found 1")) << ::testing::PrintToString(got);
  EXPECT_TRUE(has("at most 1 value(s) allowed along ex:q, found 2")) << ::testing::PrintToString(got);
  for (const Violation& v : run.outcome.violations) {
    for (const Reason& r : v.reasons) {
      // A count reason carries the number found. The per-value reasons for r below carry the
      // offending literal instead and leave the count empty.
      if (r.message.starts_with("at least")) {
        EXPECT_EQ(r.observed_count, std::optional<std::uint64_t>(1));
      }
      if (r.path == std::optional<std::string>("ex:r")) {
        EXPECT_FALSE(r.observed_count.has_value());
        EXPECT_TRUE(r.value.is_literal());
      }
    }
  }
  // Counts the messages about single values. The bound is a lower one because both r and t can
  // contribute, and the test does not fix how many.
  int per_value = 0;
  for (const std::string& m : got) per_value += m.find("not satisfied") != std::string::npos;
  EXPECT_GE(per_value, 2) << ::testing::PrintToString(got);
}

// Covers the three outcomes of an exclusive choice. With two classes too many alternatives hold,
// with no class none does, and with just one the shape is satisfied.
TEST(Executor, XoneTexts) {
  const char* shapes =
      "ex:S a sh:NodeShape ; sh:targetNode ex:a ;\n"
      "  sh:xone ( [ sh:class ex:A ] [ sh:class ex:B ] [ sh:class ex:C ] ) .\n";
  testing::Run two = validate_turtle(shapes, "ex:a a ex:A, ex:B .\n");
  ASSERT_EQ(two.outcome.violations.size(), 1u);
  ASSERT_EQ(two.outcome.violations[0].reasons.size(), 1u);
  const Reason& r = two.outcome.violations[0].reasons[0];
  // Only the fixed start is compared, since the alternatives' own descriptions follow it.
  EXPECT_TRUE(r.message.starts_with("exactly one alternative may hold; 2 of 3 do \u2014 holds: ")) << r.message;
  EXPECT_NE(r.message.find("; does not hold: "), std::string::npos) << r.message;
  // Too many alternatives hold, so the message names both groups and no nested explanations are
  // attached.
  EXPECT_TRUE(r.alternative_reasons.empty());

  testing::Run none = validate_turtle(shapes, "ex:a ex:p ex:b .\n");
  ASSERT_EQ(none.outcome.violations.size(), 1u);
  const Reason& n = none.outcome.violations[0].reasons[0];
  EXPECT_EQ(n.message, "none of the 3 alternatives hold; exactly one must");
  // When nothing holds, each of the three alternatives explains its own failure in a nested
  // reason.
  EXPECT_EQ(n.alternative_reasons.size(), 3u);
  for (const Reason& alt : n.alternative_reasons) EXPECT_EQ(alt.statement_id, 0u);

  testing::Run one = validate_turtle(shapes, "ex:a a ex:B .\n");
  EXPECT_TRUE(one.outcome.violations.empty());
  EXPECT_TRUE(one.outcome.conforms);
}

// Two statements fail on the same focus. The closed one ignores rdf:type, so ex:a and ex:b are
// left over; the negated one fails because the focus does have the class K.
TEST(Executor, ClosedNotAndAuthorMessages) {
  testing::Run run = validate_turtle(
      "ex:S a sh:NodeShape ; sh:targetNode ex:a ; sh:closed true ; sh:ignoredProperties ( rdf:type ) ;\n"
      "  sh:severity sh:Warning ; sh:message \"bad {$this}\", \"second\" .\n"
      "ex:N a sh:NodeShape ; sh:targetNode ex:a ; sh:not [ sh:class ex:K ] .\n",
      "ex:a a ex:K ; ex:b 1 ; ex:a 2 .\n");
  ASSERT_EQ(run.outcome.violations.size(), 2u);
  // The two results are told apart by their text and not by position, so this test does not depend
  // on the sort order.
  bool closed_first = run.outcome.violations[0].reasons.at(0).message.starts_with("closed");
  const Reason& closed = run.outcome.violations[closed_first ? 0 : 1].reasons.at(0);
  // The predicates are listed in text order, although the data gives ex:b first.
  EXPECT_EQ(closed.message, "closed: unexpected predicate(s) ex:a, ex:b");
  // {$this} is replaced by the focus in angle brackets, and several messages are joined with "; ".
  EXPECT_EQ(closed.author_message, std::optional<std::string>("bad <http://example.org/a>; second"));
  EXPECT_EQ(closed.severity, algebra::Severity::warning());
  EXPECT_EQ(run.outcome.violations[closed_first ? 0 : 1].severity, algebra::Severity::warning());
  const Reason& negated = run.outcome.violations[closed_first ? 1 : 0].reasons.at(0);
  EXPECT_TRUE(negated.message.starts_with("must satisfy `")) << negated.message;
}

// The same shape over a ring and over a chain. In the chain b has no p value and fails the
// minimum, so the p value of a does not conform. Only a is targeted, so b's failure gives no
// result of its own.
TEST(Executor, RecursionOnCycleConformsAndOnChainFails) {
  const char* shapes =
      "ex:S a sh:NodeShape ; sh:targetNode ex:a ;\n"
      "  sh:property [ sh:path ex:p ; sh:minCount 1 ; sh:node ex:S ] .\n";
  EXPECT_TRUE(validate_turtle(shapes, "ex:a ex:p ex:b . ex:b ex:p ex:a .\n").outcome.conforms);
  testing::Run chain = validate_turtle(shapes, "ex:a ex:p ex:b .\n");
  EXPECT_FALSE(chain.outcome.conforms);
  ASSERT_EQ(chain.outcome.violations.size(), 1u);
  EXPECT_EQ(chain.outcome.violations[0].focus_node, ex("a"));
}

// The ghost node appears in no triple and comes only from the VALUES clause. A target step that
// kept only terms of the data would drop it and the run would wrongly conform; kept, it fails the
// class check.
TEST(Executor, SparqlTargetKeepsBindingsOutsideTheData) {
  testing::Run run = validate_turtle(
      "ex:S a sh:NodeShape ; sh:class ex:C ;\n"
      "  sh:target [ a sh:SPARQLTarget ; sh:select \"SELECT ?this WHERE { VALUES ?this { <http://example.org/ghost> } }\" ] .\n",
      "ex:x ex:y ex:z .\n");
  ASSERT_EQ(run.outcome.violations.size(), 1u) << ::testing::PrintToString(run.outcome.errors);
  EXPECT_EQ(run.outcome.violations[0].focus_node, ex("ghost"));
}

// Class targets over a frozen dataset walk on ids; the term walk over the
// same graph (a context that sees only its GraphAccess) must select the same
// nodes in the same order: subclasses, blank instances, a node typed twice,
// and text order apart from the order of the data.
TEST(Executor, ClassTargetsOnIdsMatchTheTermWalk) {
  parse::ParsedRdf doc = testing::turtle(
      "ex:D rdfs:subClassOf ex:C . ex:E rdfs:subClassOf ex:D . ex:C rdfs:subClassOf ex:E .\n"
      "ex:zed a ex:C . ex:amy a ex:D . _:b2 a ex:E . _:b1 a ex:C . ex:bob a ex:E, ex:C .\n"
      "ex:amy2 a ex:F . ex:amy ex:knows ex:zed . <http://example.org/amy/x> a ex:D .\n"
      // One long shared prefix; texts that differ at, before and past its
      // eighth byte, and texts that run on where another ends.
      "<http://example.org/pp/123456789y> a ex:G . <http://example.org/pp/12345678> a ex:G .\n"
      "<http://example.org/pp/123456789x> a ex:G . <http://example.org/pp/12345678/> a ex:G .\n"
      "<http://example.org/pp/12345678a> a ex:G . <http://example.org/pp/1> a ex:G .\n"
      "<http://example.org/pp/1234567> a ex:G . <http://example.org/pp/1234> a ex:G .\n");
  auto frozen = dataset::FrozenDataset::freeze_data_graph(doc.graph);
  ASSERT_TRUE(frozen.ok()) << frozen.error().message;
  const dataset::FrozenDataset& ds = **frozen;
  dataset::DatasetTargetAccess targets(ds, true);
  algebra::ShapeArena arena;
  // "unknown" occurs in no triple, so both walks must also agree on a class term that the data
  // does not hold.
  for (const char* name : {"C", "D", "E", "F", "G", "unknown"}) {
    SCOPED_TRACE(name);
    algebra::Selector selector = algebra::selector::HasPath{
        algebra::class_membership_path(), arena.push(algebra::Shape::TestConst{ex(name)})};
    EvaluationContext on_ids(ds, arena, {}, nullptr);
    // The cast makes the context see the dataset only through the general graph interface, which
    // forces the walk over terms. Without it both contexts would take the id route and the
    // comparison would be empty.
    EvaluationContext on_terms(static_cast<const dataset::GraphAccess&>(ds), arena, {}, nullptr);
    std::vector<dataset::TermId> ids;
    // The optional last argument receives the ids beside the terms.
    std::vector<rdf::Term> by_ids = select_focus_nodes(targets, selector, on_ids, &ids);
    EXPECT_EQ(by_ids, select_focus_nodes(targets, selector, on_terms));
    // The ids handed back name the selected nodes, in their order.
    std::vector<rdf::Term> named;
    for (dataset::TermId id : ids) named.push_back(ds.term_of(id));
    EXPECT_EQ(named, by_ids);
    if (std::string_view(name) == "D") {
      // The cycle through the subclasses makes C, D and E one class; an IRI
      // orders by its text, so "<...amy/x>" before "<...amy>"; blank nodes
      // come last, whatever the reader named them.
      std::vector<std::string> texts;
      // Blank nodes are reduced to "_" because their labels depend on the reader; only their place
      // at the end is checked.
      for (const rdf::Term& t : by_ids) texts.push_back(t.is_blank() ? "_" : std::string(t.value().substr(19)));
      EXPECT_EQ(texts, (std::vector<std::string>{"amy/x", "amy", "bob", "zed", "_", "_"}));
    }
    if (std::string_view(name) == "G") {
      std::vector<std::string> texts;
      for (const rdf::Term& t : by_ids) texts.push_back(std::string(t.value().substr(22)));
      // The closing ">" takes part in the comparison: it sorts after "/" and the digits but before
      // letters. So "12345678/" and "123456789x" come before "12345678", "12345678a" comes after
      // it, and the short "1" ends up last.
      EXPECT_EQ(texts, (std::vector<std::string>{"12345678/", "123456789x", "123456789y", "12345678",
                                                 "12345678a", "1234567", "1234", "1"}));
    }
  }
}

// The keyed sort gives the comparator's order, ties kept as they came:
// IRIs against their run-ons ("<a>" after "<a!>"), blank labels of other
// lengths, blank against IRI, custom severities ranked as violations.
TEST(Executor, SortViolationsKeepsTheComparatorsOrder) {
  using algebra::Severity;
  const rdf::Term iris[] = {ex("a"), ex("a!"), ex("a/b"), ex("ab")};
  const rdf::Term blanks[] = {rdf::Term::blank("b2"), rdf::Term::blank("b10"), rdf::Term::blank("a")};
  const Severity severities[] = {Severity::warning(), Severity::violation(),
                                 Severity::custom("http://example.org/sev"), Severity::info()};
  std::vector<Violation> violations;
  // Runs on through both rounds. A round adds 4 * (4 * 2 + 3) = 44 violations, and 44 % 5 is 4, so
  // a violation and its twin from the other round get different numbers of reasons. This makes a
  // swap of equal keys visible.
  std::uint64_t tag = 0;
  for (int round = 0; round < 2; ++round) {
    for (const Severity& severity : severities) {
      for (const rdf::Term& focus : iris) {
        // Inserted as 3 before 1, so the input is not already in statement order.
        for (std::uint64_t statement : {3u, 1u}) {
          Violation v{focus, {}, severity, statement};
          v.reasons.resize(++tag % 5);  // tells equal keys apart
          violations.push_back(std::move(v));
        }
      }
      for (const rdf::Term& focus : blanks) {
        Violation v{focus, {}, severity, 2};
        v.reasons.resize(++tag % 5);
        violations.push_back(std::move(v));
      }
    }
  }
  // The copy must be taken before sort_violations reorders the vector in place. A stable sort with
  // the comparator then serves as the reference for both order and ties.
  std::vector<Violation> expected = violations;
  std::stable_sort(expected.begin(), expected.end(), compare_violations);
  sort_violations(violations);
  ASSERT_EQ(violations.size(), expected.size());
  for (std::size_t i = 0; i < violations.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(violations[i].focus_node, expected[i].focus_node);
    EXPECT_EQ(violations[i].severity.text(), expected[i].severity.text());
    EXPECT_EQ(violations[i].statement_id, expected[i].statement_id);
    // The number of reasons is the tag set above, so this line is the one that checks that ties
    // kept their input order.
    EXPECT_EQ(violations[i].reasons.size(), expected[i].reasons.size());
  }
}

}  // namespace
}  // namespace vezuzo::shape_eval
