// The evidence JSON: exact compact texts, the key order of value trees, a
// round trip of every record kind through text and tree, and the other forms
// the readers accept (details first, array forms, one-key tags, absent
// optional keys, unknown keys).

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "algebra/json/json_text.h"
#include "base/interrupt.h"
#include "engine/evidence/json/evidence_json.h"
#include "samples.h"

namespace vezuzo::evidence::json {
namespace {

using namespace evidence::testing;

// Starts from an empty string because serialize_json appends to its output. Other tests rely on
// that to join several records in one string.
template <class T>
std::string text_of(const T& value) {
  std::string out;
  serialize_json(value, out);
  return out;
}

JsonValue parse(std::string_view text) {
  auto parsed = algebra::json::parse_json_text(text);
  EXPECT_TRUE(parsed.ok()) << parsed.error().message;
  return parsed.ok() ? std::move(*parsed) : JsonValue();
}

// T must be default-constructible: on a read error the test is marked failed, with the input and
// the message, and an empty T is returned so that the remaining checks can run.
template <class T>
T read_ok(std::string_view text) {
  auto read = deserialize<T>(parse(text));
  EXPECT_TRUE(read.ok()) << text << " -> " << read.error().message;
  return read.ok() ? std::move(*read) : T();
}

// Writes the value both as text and as a tree, compares the two, then reads the value back from
// each. T needs an equality operator. A failed ASSERT returns from this helper alone, so the
// calling test goes on to its next record.
template <class T>
void expect_round_trip(const T& value) {
  std::string text = text_of(value);
  SCOPED_TRACE(text);
  // A line break inside a string must be written as an escape, so a raw one anywhere would mean
  // that the text is not compact.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  JsonValue tree = serialize_value(value);
  JsonValue parsed = parse(text);
  EXPECT_EQ(parsed, tree);  // same members; only their order differs

  // The readers consume their input, so the comparison of the two trees has to come before these
  // moves.
  auto from_text = deserialize<T>(std::move(parsed));
  ASSERT_TRUE(from_text.ok()) << from_text.error().message;
  EXPECT_TRUE(*from_text == value);
  auto from_tree = deserialize<T>(std::move(tree));
  ASSERT_TRUE(from_tree.ok()) << from_tree.error().message;
  EXPECT_TRUE(*from_tree == value);
}

TEST(EvidenceJson, EveryRecordKindRoundTrips) {
  expect_round_trip(sample_failure());
  expect_round_trip(sample_satisfaction());
  expect_round_trip(Evidence::fail(sample_failure()));
  expect_round_trip(Evidence::pass(sample_satisfaction()));
  expect_round_trip(PathSupport::empty());
  // The alternative without children and the records with empty lists make sure that an empty list
  // comes back as an empty list, not as a missing member.
  expect_round_trip(PathSupport::chain({PathSupport::alt({}), edge("a", "p", iri("b"))}));
  expect_round_trip(QualifiedMatch{iri("m"), PathSupport::empty(), sample_satisfaction()});
  expect_round_trip(RejectedCandidate{rdf::Term::blank("r"), edge("f", "p", rdf::Term::blank("r")),
                                      sample_failure()});
  expect_round_trip(sample_diagnostic());
  expect_round_trip(SparqlDiagnostic{"ASK {}", {}, {}, std::nullopt});
  EvidenceRun run = sample_run();
  expect_round_trip(run);
  expect_round_trip(EvidenceRun{});
  expect_round_trip(run.statements[0]);
  expect_round_trip(run.statements[0].selected_foci[1]);
  // Needs the sample's second focus to carry progress with at least two children. Both are checked
  // on their own, besides being part of the run.
  expect_round_trip(*run.statements[0].selected_foci[1].progress);
  expect_round_trip(run.statements[0].selected_foci[1].progress->evaluated_children[0]);
  expect_round_trip(run.statements[0].selected_foci[1].progress->evaluated_children[1]);
  expect_round_trip(run.statements[0].selected_foci[1].progress->evaluated_children[1].evidence_summary);
  expect_round_trip(run.constraints);
  expect_round_trip(run.constraints.normalized[0]);
  for (RelKind k : {RelKind::Eq, RelKind::Disj, RelKind::Lt, RelKind::Le, RelKind::UniqueLang}) {
    expect_round_trip(k);
  }
  for (BlockReason r :
       {BlockReason::OpaqueSparql, BlockReason::ClosedNeedsAdd, BlockReason::Unsupported}) {
    expect_round_trip(r);
  }
  expect_round_trip(EvaluationStatus::Pass);
  expect_round_trip(EvaluationStatus::Fail);

  JsonValue statements = serialize_value(run.statements);
  ASSERT_TRUE(statements.is_array());
  // This reader takes the bare array, not the value around it. The array is moved out, so the tree
  // is of no use afterwards, and the result is compared with the run's own statements.
  auto back = deserialize_statement_evaluations(
      std::move(statements.get_ref<JsonValue::array_t&>()));
  ASSERT_TRUE(back.ok()) << back.error().message;
  EXPECT_EQ(*back, run.statements);
}

TEST(EvidenceJson, CompactTextsAreExact) {
  // The empty support has no "details" member at all, whereas an alternative with no children
  // writes an empty list. A reader can thus tell the two apart by more than the tag.
  EXPECT_EQ(text_of(PathSupport::empty()), R"({"type":"empty"})");
  EXPECT_EQ(text_of(PathSupport::alt({})), R"({"type":"alt","details":[]})");
  // Inside an edge all three positions are written as full terms, so the predicate carries its
  // "type" as well. The closed failure below writes the predicates of its offenders without one.
  EXPECT_EQ(text_of(edge("s", "p", rdf::Term::lang_literal("o", "en"))),
            R"({"type":"edge","details":{"subject":{"type":"uri","value":"http://example.org/s"},)"
            R"("predicate":{"type":"uri","value":"http://example.org/p"},)"
            R"("object":{"type":"literal","value":"o","language":"en"}}})");
  // Control characters, quotes and backslashes are escaped, while the accented letter is written
  // as it is. An absent "produced_by" is written as null and not left out.
  EXPECT_EQ(text_of(sample_failure_atom(false)),
            R"({"type":"atom","details":{"shape":2,)"
            R"("node":{"type":"literal","value":"q\"uote\\ line\n\u0001 café"},)"
            R"("observed":[{"type":"literal","value":"q\"uote\\ line\n\u0001 café"}],)"
            R"("expected":{"TestConst":{"type":"literal","value":"5",)"
            R"("datatype":"http://www.w3.org/2001/XMLSchema#integer"}},)"
            R"("reached_by":{"Pred":{"value":"http://example.org/p"}},"produced_by":null}})");
  EXPECT_EQ(text_of(Failure(failure::Closed{1, rdf::Term::blank("b"), {{iri("p"), iri("o")}}})),
            R"({"type":"closed","details":{"shape":1,"node":{"type":"bnode","value":"b"},)"
            R"("offenders":[[{"value":"http://example.org/p"},)"
            R"({"type":"uri","value":"http://example.org/o"}]]}})");
  EXPECT_EQ(text_of(Failure(failure::All{0, iri("f"), {}})),
            R"({"type":"all","details":{"shape":0,"node":{"type":"uri",)"
            R"("value":"http://example.org/f"},"failed":[]}})");
  EXPECT_EQ(text_of(Failure(failure::Opaque{3, iri("f"), {}, std::nullopt})),
            R"({"type":"opaque","details":{"shape":3,"node":{"type":"uri",)"
            R"("value":"http://example.org/f"},"messages":[],"diagnostic":null}})");
  EXPECT_EQ(text_of(Satisfaction(satisfaction::Irrefutable{7})),
            R"({"type":"irrefutable","details":{"shape":7}})");
  // min and max show the difference between no bound and a bound of zero: the missing one is
  // written as null, the other as 0.
  EXPECT_EQ(text_of(Satisfaction(satisfaction::CountHeld{1, iri("f"), algebra::Path::id(), 2,
                                                         {}, 0, std::nullopt, 0})),
            R"({"type":"count_held","details":{"shape":1,"node":{"type":"uri",)"
            R"("value":"http://example.org/f"},"path":"Id","qualifier":2,"matches":[],)"
            R"("observed_count":0,"min":null,"max":0}})");
  // Evidence has its own tags, "status" and "evidence", around the "type" and "details" of the
  // record it holds.
  EXPECT_EQ(text_of(Evidence::pass(Satisfaction(satisfaction::Blocked{
                1, iri("f"), BlockReason::ClosedNeedsAdd}))),
            R"({"status":"pass","evidence":{"type":"blocked","details":{"shape":1,)"
            R"("node":{"type":"uri","value":"http://example.org/f"},"reason":"ClosedNeedsAdd"}}})");
  EXPECT_EQ(text_of(SparqlDiagnostic{"ASK {}", {}, {}, std::nullopt}),
            R"({"query":"ASK {}","bindings":[],"results":[],"fallback_reason":null})");
  EXPECT_EQ(text_of(EvidenceRun{}),
            R"({"conforms":true,"constraints":{"source":[],"normalized":[]},"statements":[]})");
  // Apart from the selector the members keep their defaults, which fixes the texts for those as
  // well: zero ids, null for the normalized ones, "Unknown" as the kind and "Top" as the
  // constraint.
  StatementEvaluation bare;
  bare.selector = algebra::Selector(algebra::Selector::HasIn{iri("q")});
  EXPECT_EQ(text_of(bare),
            R"({"source_statement_id":0,"normalized_statement_id":null,)"
            R"("source_constraint_id":0,"normalized_constraint_id":null,)"
            R"("constraint_kind":"Unknown","constraint":"Top",)"
            R"("selector":{"HasIn":{"value":"http://example.org/q"}},"selected_foci":[]})");
  // Progress that is present but has no children is written as an object with an empty list, not
  // as null.
  EXPECT_EQ(text_of(FocusEvaluation{iri("f"), Evidence::pass(Satisfaction()), EvaluationProgress{}}),
            R"({"focus":{"type":"uri","value":"http://example.org/f"},"evidence":{"status":"pass",)"
            R"("evidence":{"type":"irrefutable","details":{"shape":0}}},)"
            R"("progress":{"evaluated_children":[]}})");
  EXPECT_EQ(text_of(ChildEvaluation{}),
            R"({"source_constraint_ref":0,"normalized_constraint_ref":null,"status":"pass",)"
            R"("evidence_summary":{"constraint_id":0,"constraint_kind":"Unknown","status":"pass"}})");
}

TEST(EvidenceJson, RunOfHeldFociMatchesTheWholeRunAndStopsWhenInterrupted) {
  EvidenceRun run = sample_run();
  HeldRun held = held_run(run);
  std::string text;
  // The writer for split runs must give the same bytes as serialize_json gives for the whole run.
  // That text is the reference for the assembly by hand below.
  ASSERT_TRUE(serialize_run_json(run.conforms, run.constraints, held.headers, held.foci, text).ok());
  EXPECT_EQ(text, text_of(run));
  // The parts for callers that take a run piece by piece, headers (made of
  // statements that still hold their foci) and foci, give the whole run.
  std::string parts = R"({"conforms":false,"constraints":)" + text_of(run.constraints) + R"(,"statements":[)";
  for (std::size_t i = 0; i < held.foci.size(); ++i) {
    std::string foci;
    for (std::size_t k = 0; k < held.foci[i].size(); ++k) {
      if (k) foci += ',';
      // Appends to what is already in foci, so the separating commas are enough to make the list.
      serialize_json(held.foci[i][k], foci);
    }
    std::string header;
    // The statement passed here still holds its foci, yet the header must print an empty list, or
    // they would appear twice once the pieces are joined.
    serialize_statement_header(run.statements[i], header);
    const std::string empty = R"("selected_foci":[])";
    ASSERT_NE(header.find(empty), std::string::npos) << header;
    // The marker is 18 characters long and ends in []. Inserting at its start plus 17 puts the
    // joined foci between the two brackets.
    header.insert(header.find(empty) + empty.size() - 1, foci);
    parts += (i ? "," : "") + header;
  }
  EXPECT_EQ(parts + "]}", text);

  // A probe that says stop: the write ends at its first focus with the
  // probe's error, not after the whole run.
  bool (*stop)(void*) = [](void*) { return true; };
  // Opened only now because the scope lasts to the end of the test: the writes above must finish,
  // and this last one must be stopped.
  base::InterruptScope scope(stop, nullptr, std::chrono::milliseconds(0));
  std::string cut;
  base::Status written = serialize_run_json(run.conforms, run.constraints, held.headers, held.foci, cut);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "interrupted");
  // The output may already hold the text written before the stop, so it is not required to be
  // empty. The quotes in the search keep it from matching longer key names.
  EXPECT_EQ(cut.find("\"focus\""), std::string::npos) << cut;
}

TEST(EvidenceJson, ValueTreesListKeysInByteOrder) {
  // Same members as the text, but the tree's objects are ordered by key.
  EXPECT_EQ(serialize_value(sample_failure_atom(false)).dump(),
            R"({"details":{"expected":{"TestConst":{"datatype":)"
            R"("http://www.w3.org/2001/XMLSchema#integer","type":"literal","value":"5"}},)"
            R"("node":{"type":"literal","value":"q\"uote\\ line\n\u0001 café"},)"
            R"("observed":[{"type":"literal","value":"q\"uote\\ line\n\u0001 café"}],)"
            R"("produced_by":null,"reached_by":{"Pred":{"value":"http://example.org/p"}},)"
            R"("shape":2},"type":"atom"})");
  StatementEvaluation bare;
  std::string keys;
  JsonValue tree = serialize_value(bare);
  // Goes through the members in the order the tree holds them, which shows the order directly and
  // without the values.
  for (auto it = tree.begin(); it != tree.end(); ++it) keys += it.key() + " ";
  EXPECT_EQ(keys,
            "constraint constraint_kind normalized_constraint_id normalized_statement_id "
            "selected_foci selector source_constraint_id source_statement_id ");
}

TEST(EvidenceJson, ReadersAcceptTheOtherForms) {
  const std::string node = R"({"type":"uri","value":"urn:n"})";
  // The value that all four spellings below must read as.
  Failure closed(failure::Closed{1, rdf::Term::iri("urn:n"), {}});
  // Details first or last, keys in any order, unknown members anywhere.
  for (std::string text : {
           R"({"type":"closed","details":{"shape":1,"node":)" + node + R"(,"offenders":[]}})",
           R"({"details":{"offenders":[],"node":)" + node + R"(,"shape":1},"type":"closed"})",
           R"({"note":{"x":[1]},"details":{"offenders":[],"Shape":"?","node":)" + node +
               R"(,"shape":1},"type":{"closed":null}})",
           R"(["closed",{"shape":1,"node":)" + node + R"(,"offenders":[]}])",
       }) {
    // Keys are matched with their case, so "Shape" is an unknown member and its odd value is
    // ignored. In the same text the tag is an object whose one key names the variant. The last
    // text gives the tag and the details as a two-element array.
    EXPECT_EQ(read_ok<Failure>(text), closed) << text;
  }

  // Absent optionals read as null ones; a bare Irrefutable ignores "node".
  Failure atom = read_ok<Failure>(R"({"type":"atom","details":{"shape":0,"node":)" + node +
                                  R"(,"observed":[],"expected":"Top","reached_by":"Id"}})");
  EXPECT_FALSE(std::get<failure::Atom>(atom.value).produced_by.has_value());
  EXPECT_EQ(read_ok<Satisfaction>(
                R"({"details":{"shape":3,"node":"whatever"},"type":"irrefutable"})"),
            Satisfaction(satisfaction::Irrefutable{3}));
  Satisfaction held = read_ok<Satisfaction>(
      R"({"type":"count_held","details":{"shape":1,"node":)" + node +
      R"(,"path":"Id","qualifier":2,"matches":[],"observed_count":0,"max":0}})");
  // The input has no "min" and a "max" of 0. They must come back as no bound and as a bound of
  // zero, the same distinction the writer makes with null.
  EXPECT_EQ(std::get<satisfaction::CountHeld>(held.value).min, std::nullopt);
  EXPECT_EQ(std::get<satisfaction::CountHeld>(held.value).max, 0u);

  // Plain enumerations as one-key objects; array forms of path supports.
  Satisfaction blocked = read_ok<Satisfaction>(
      R"({"type":"blocked","details":{"shape":1,"node":)" + node +
      R"(,"reason":{"Unsupported":null}}})");
  EXPECT_EQ(std::get<satisfaction::Blocked>(blocked.value).reason, BlockReason::Unsupported);
  // The array form keeps a second element even for a variant without content, and there it is
  // null.
  EXPECT_EQ(read_ok<PathSupport>(R"(["empty",null])"), PathSupport::empty());
  EXPECT_EQ(read_ok<PathSupport>(R"({"details":null,"type":"empty"})"), PathSupport::empty());
  EXPECT_EQ(read_ok<PathSupport>(R"({"details":[],"note":1,"type":"alt"})"), PathSupport::alt({}));
  EXPECT_EQ(read_ok<PathSupport>(
                R"(["edge",[{"type":"uri","value":"urn:s"},{"type":"uri","value":"urn:p"},)"
                R"({"type":"uri","value":"urn:o"}]])")
                .kind,
            PathSupport::Kind::Edge);

  // Inside buffered content (the details of a tagged record), a tag may be
  // a variant index and units may be {}.
  Failure low = read_ok<Failure>(
      R"({"details":{"shape":1,"node":)" + node +
      R"(,"path":"Id","qualifier":2,"have":0,"min":1,"qualifying_matches":[],)"
      R"("rejected_candidates":[[)" + node +
      R"(,[2,[[0,null]]],[2,{"shape":3,"node":)" + node +
      R"(,"offenders":[]}]]],"sibling_qualifiers":[]},"type":"count_low"})");
  // The candidate is given by position: its term, its path support and its failure. In the support
  // [2,[[0,null]]], 2 selects the chain and 0 the empty support inside it. In the failure, 2
  // selects the closed record, which is also its index in the variant.
  const auto& candidate = std::get<failure::CountLow>(low.value).rejected_candidates.at(0);
  EXPECT_EQ(candidate.path_support, PathSupport::chain({PathSupport::empty()}));
  EXPECT_EQ(candidate.failure.index(), 2u);
  Failure relational = read_ok<Failure>(
      R"({"details":{"shape":1,"node":)" + node +
      R"(,"kind":{"Disj":{}},"lhs":[],"rhs":[],"offending":[]},"type":"relational"})");
  // In buffered content an empty object can stand for the missing value of a plain enumeration,
  // where the blocked record above uses null.
  EXPECT_EQ(std::get<failure::Relational>(relational.value).kind, RelKind::Disj);

  // Records by position; an optional's element must be there, null or not.
  ChildEvaluation child = read_ok<ChildEvaluation>(R"([7,null,"fail",[7,"Top","fail"]])");
  // Positions follow the order in which the members are written: source reference, normalized
  // reference, status and summary. The null in second place cannot be dropped, because the
  // elements after it would shift.
  EXPECT_EQ(child.source_constraint_ref, 7u);
  EXPECT_FALSE(child.normalized_constraint_ref.has_value());
  EXPECT_EQ(child.status, EvaluationStatus::Fail);
  // The constraints are positional as well: [[],[]] stands for an empty source list and an empty
  // normalized list.
  EvidenceRun run = read_ok<EvidenceRun>(R"([true,[[],[]],[]])");
  EXPECT_TRUE(run.conforms);
  SparqlDiagnostic diagnostic =
      read_ok<SparqlDiagnostic>(R"({"results":[],"query":"ASK {}","bindings":[],"x":1})");
  EXPECT_EQ(diagnostic, (SparqlDiagnostic{"ASK {}", {}, {}, std::nullopt}));
  // A binding is a pair of a name and a term. The results hold one row without entries, and the
  // closing null fills the position of the fallback reason.
  EXPECT_EQ(read_ok<SparqlDiagnostic>(R"(["q",[["this",{"type":"bnode","value":"b"}]],[[]],null])")
                .bindings.size(),
            1u);
  StatementEvaluation statement = read_ok<StatementEvaluation>(
      R"({"source_statement_id":4,"source_constraint_id":1,"constraint_kind":"Top",)"
      R"("constraint":"Top","selector":{"HasOut":{"value":"urn:p"}},"selected_foci":[]})");
  EXPECT_EQ(statement.source_statement_id, 4u);
  // The normalized ids are missing from the input and read as absent, although the writer prints
  // them as null.
  EXPECT_FALSE(statement.normalized_statement_id.has_value());

  // The buffered-content entry points read the same forms.
  auto content = json::deserialize_content<PathSupport>(BufferedContent::capture(parse(R"([1,[)"
      R"({"type":"uri","value":"urn:s"},{"type":"uri","value":"urn:p"},{"type":"uri","value":"urn:o"}]])")));
  // The variant index 1 is accepted as the outermost tag here because the whole value was captured
  // as buffered content first. It selects the edge, whose three terms follow by position.
  ASSERT_TRUE(content.ok()) << content.error().message;
  EXPECT_EQ(content->kind, PathSupport::Kind::Edge);
}

}  // namespace
}  // namespace vezuzo::evidence::json
