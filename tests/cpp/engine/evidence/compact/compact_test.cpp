// The compact encoding: the exact document of a small run, round trips of
// engine runs through value and text, the expansion's errors in their order,
// and hostile documents (exponential sharing, deep chains, long reference
// chains, deep input) refused or handled without deep recursion.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <variant>

#include "algebra/json/json_text.h"
#include "base/interrupt.h"
#include "engine/evidence/compact/compact.h"
#include "engine/evidence/compact/compact_table.h"
#include "engine/evidence/json/evidence_json.h"
#include "engine/evidence/samples.h"

namespace vezuzo::evidence {
namespace {

using namespace evidence::testing;

// On a parse failure the test is marked failed and a null value comes back, so the caller goes on
// to its own checks. The error message is streamed only when the check fails, so error() is not
// touched on a good result.
JsonValue parse(std::string_view text) {
  auto parsed = algebra::json::parse_json_text(text);
  EXPECT_TRUE(parsed.ok()) << text << ": " << parsed.error().message;
  return parsed.ok() ? std::move(*parsed) : JsonValue();
}

// Takes the catalog by value and moves it into the expansion, so a caller can pass a member of the
// document it is expanding. An unexpected error is reported with its text, and null is returned in
// place of the expanded run.
JsonValue expand_ok(const JsonValue& doc, JsonValue catalog, const ExpandOptions& options = {}) {
  auto out = compact_expand(doc, std::move(catalog), options);
  if (auto* e = std::get_if<CompactError>(&out)) {
    ADD_FAILURE() << e->text();
    return JsonValue();
  }
  return std::get<JsonValue>(std::move(out));
}

// The mirror of expand_ok: an unexpected success marks the test failed and gives a default
// CompactError, so the comparisons that follow still have something to read.
CompactError expand_error(const JsonValue& doc, JsonValue catalog,
                          const ExpandOptions& options = {}) {
  auto out = compact_expand(doc, std::move(catalog), options);
  EXPECT_TRUE(std::holds_alternative<CompactError>(out));
  return std::holds_alternative<CompactError>(out) ? std::get<CompactError>(out) : CompactError{};
}

// The run's JSON as the Python layer sees it: its text, parsed.
JsonValue run_value(const evidence::EvidenceRun& run) {
  std::string text;
  evidence::json::serialize_json(run, text);
  return parse(text);
}

TEST(CompactEncoding, SmallRunGivesTheExactDocument) {
  // Two equal failures share one node; terms inside a triple become
  // references while the triple stays; {"type": "empty"} stays; 1 and 1.0
  // are different values; an object with "details" is no term, and any
  // {"type", "details"} pair is a node.
  const char* run = R"({"conforms": false,
    "constraints": [{"type": "literal", "value": "c"}],
    "statements": [{
      "e": {"type": "all", "details": [
              {"type": "x", "details": {"node": {"type": "uri", "value": "a"}}},
              {"type": "x", "details": {"node": {"type": "uri", "value": "a"}}}]},
      "n": [{"type": "k", "details": 1}, {"type": "k", "details": 1.0}],
      "o": [{"type": "uri", "value": "x", "details": 1}, {"type": "literal"},
            {"type": 5, "details": []}],
      "s": {"type": "empty"},
      "t": {"subject": {"type": "bnode", "value": "b"}, "predicate": {"type": "uri", "value": "p"},
            "object": {"type": "uri", "value": "a"}}}]})";
  // The indices show the walk. Statements come before the catalog, and keys are taken in byte
  // order. "a" is met first inside "e" and becomes term 0; in "t", "object" finds it again, then
  // "predicate" adds 1 and "subject" adds 2. The catalog's "c" comes last as 3. Nodes are stored
  // from the inside out: both "x" failures become node 0 before the "all" around them becomes node
  // 1.
  JsonValue with = to_compact_value(parse(run), true);
  EXPECT_EQ(with.dump(),
            R"({"conforms":false,"constraints":[{"~":3}],)"
            R"("nodes":[{"details":{"node":{"~":0}},"type":"x"},{"details":[{"#":0},{"#":0}],"type":"all"},)"
            R"({"details":1,"type":"k"},{"details":1.0,"type":"k"},{"details":[],"type":5}],)"
            R"("statements":[{"e":{"#":1},"n":[{"#":2},{"#":3}],)"
            R"("o":[{"details":1,"type":"uri","value":"x"},{"type":"literal"},{"#":4}],"s":{"type":"empty"},)"
            R"("t":{"object":{"~":0},"predicate":{"~":1},"subject":{"~":2}}}],)"
            R"("terms":[{"type":"uri","value":"a"},{"type":"uri","value":"p"},{"type":"bnode","value":"b"},)"
            R"({"type":"literal","value":"c"}],"v":1})");
  // With the catalog left out its terms are not visited either, so "c" has no entry and three
  // terms remain. The indices used by the statements stay the same, because the catalog would have
  // been walked after them.
  JsonValue without = to_compact_value(parse(run), false);
  EXPECT_FALSE(without.contains("constraints"));
  EXPECT_EQ(without["terms"].size(), 3u);

  // The catalog is a separate argument of the expansion and may come in either form. The first
  // call passes the compact one, whose {"~":3} is resolved against the document's tables; the
  // second passes the plain one, which holds no references and comes through unchanged.
  JsonValue original = parse(run);
  EXPECT_TRUE(same_json_value(expand_ok(with, with["constraints"]), original));
  EXPECT_TRUE(same_json_value(expand_ok(without, original["constraints"]), original));
}

// Checks three things that must agree for entries to be shared: the equality, the hash and the
// insertion result.
TEST(CompactTable, EqualityKeepsNumberKindsApart) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Number kinds are compared at any depth, so [1] and [1.0] inside an object differ too. Key
  // order does not matter, array length does, and the two float zeros count as equal although
  // their signs differ.
  const Case cases[] = {
      {"1", "1.0", false},         {R"({"a": [1]})", R"({"a": [1.0]})", false},
      {"-1", "-1.0", false},       {R"({"b": 2, "a": [1, "x"]})", R"({"a": [1, "x"], "b": 2})", true},
      {"-0.0", "0.0", true},       {"[1, [2]]", "[1, [2], 3]", false},
      {R"({"a": 1})", R"({"b": 1})", false}, {"null", "false", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    JsonValue a = parse(c.a), b = parse(c.b);
    EXPECT_EQ(same_json_value(a, b), c.same);
    // Equal values must hash alike, or the table would miss an entry it already holds. The
    // opposite is not asserted, since different values may share a hash.
    if (c.same) {
      EXPECT_EQ(json_value_hash(a), json_value_hash(b));
    }
    CompactTable table;
    // Insertion returns the entry's index and whether it is new. The first value gets {0, true}.
    // An equal second value gets {0, false}, while a different one, such as 1.0 after 1, gets {1,
    // true}.
    EXPECT_EQ(compact_table_insert(table, a), std::make_pair(std::uint32_t{0}, true));
    EXPECT_EQ(compact_table_insert(table, b), std::make_pair(std::uint32_t{c.same ? 0u : 1u}, !c.same));
  }
}

TEST(CompactEncoding, EngineRunsRoundTripAsValues) {
  evidence::EvidenceRun run = sample_run();
  // The same evidence at a second focus: stored once, referred to twice.
  run.statements[0].selected_foci.push_back(run.statements[0].selected_foci[0]);
  // The focus is changed after the copy, so the two evaluations differ in their focus while their
  // evidence stays equal and can share its entries.
  run.statements[0].selected_foci.back().focus = iri("other");
  for (const evidence::EvidenceRun& r : {run, evidence::EvidenceRun{}}) {
    JsonValue original = run_value(r);
    JsonValue doc = to_compact_value(original, true);
    // Through text, as a caller keeps it.
    JsonValue reread = parse(doc.dump());
    JsonValue expanded = expand_ok(reread, reread["constraints"]);
    EXPECT_TRUE(same_json_value(expanded, original)) << expanded.dump();

    // A document without a catalog still expands to the full run, provided the caller hands over
    // the run's original constraints.
    JsonValue bare = to_compact_value(original, false);
    EXPECT_TRUE(same_json_value(expand_ok(bare, original["constraints"]), original));
    // The catalog's own terms and nodes are not in the tables without it.
    EXPECT_LE(bare["terms"].size(), doc["terms"].size());
  }
  JsonValue doc = to_compact_value(run_value(run), true);
  std::string text = doc.dump();
  // In the dump, keys are in byte order, so a URI term left in place under "node" would begin with
  // exactly this text. A term replaced by its reference begins with {"~": instead.
  EXPECT_EQ(text.find("\"node\":{\"type\":\"uri\""), std::string::npos) << "terms left inline";
  // The writer's value tree gives the same document as the parsed text.
  EXPECT_EQ(to_compact_value(evidence::json::serialize_value(run), true), doc);
}

TEST(CompactEncoding, TextEntriesForCallers) {
  evidence::EvidenceRun run = sample_run();
  std::string run_text;
  evidence::json::serialize_json(run, run_text);
  auto with = compact_run_text(run_text, true);
  ASSERT_TRUE(with.ok()) << with.error().message;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // same idiom checks the error messages below.
  EXPECT_EQ(with->rfind("{\"conforms\":false,\"constraints\":", 0), 0u);
  auto without = compact_run_text(run_text, false);
  ASSERT_TRUE(without.ok());

  // With no catalog argument the expansion uses the one stored in the document. The bare text
  // further down has none and needs it passed as text; both ways must give the same output, byte
  // for byte.
  auto expanded = expand_compact_text(*with, std::nullopt);
  ASSERT_TRUE(expanded.ok()) << expanded.error().message;
  EXPECT_TRUE(same_json_value(parse(*expanded), parse(run_text)));
  std::string catalog = parse(run_text)["constraints"].dump();
  auto from_bare = expand_compact_text(*without, catalog);
  ASSERT_TRUE(from_bare.ok()) << from_bare.error().message;
  EXPECT_EQ(*from_bare, *expanded);

  // The error field is a prefix of the expected message, because what follows it may be the
  // parser's own wording.
  struct Bad {
    std::string compact;
    std::optional<std::string> catalog;
    std::string error;
  };
  // The catalog is looked for before the version is checked: "[1, 2]" has neither and is reported
  // for the catalog. That is why the version 2 document carries "constraints": null, which counts
  // as present and lets the version check be reached. The 5000 brackets are well-formed JSON,
  // refused for their depth alone.
  const Bad bad[] = {
      {*without, std::nullopt, "compact evidence omits its constraint catalog; pass catalog="},
      {"[1, 2]", std::nullopt, "compact evidence omits its constraint catalog; pass catalog="},
      {*with + " x", std::nullopt, "cannot read compact evidence: "},
      {*without, "{\"source\": ", "cannot read catalog: "},
      {R"({"v": 2, "constraints": null})", std::nullopt, "compact evidence version Some(2), expected 1"},
      {std::string(5000, '[') + std::string(5000, ']'), std::nullopt,
       "cannot read compact evidence: json nested deeper than 2048 levels"},
      {"not json", std::nullopt, "cannot read compact evidence: "},
  };
  for (const Bad& b : bad) {
    // The trace is cut to 60 characters, since one of the inputs is 10000 characters long.
    SCOPED_TRACE(b.compact.substr(0, 60));
    auto out = expand_compact_text(b.compact, b.catalog);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().message.rfind(b.error, 0), 0u) << out.error().message;
  }
  auto bad_run = compact_run_text("{\"statements\": [", true);
  ASSERT_FALSE(bad_run.ok());
  EXPECT_EQ(bad_run.error().message.rfind("cannot read evidence run: ", 0), 0u);
}

// Builds a run of one statement with one failing focus and no progress. The nesting of its JSON
// grows with n, which the depth tests use to land on either side of the parser's limit.
evidence::EvidenceRun deep_run(std::size_t n) {
  evidence::EvidenceRun run;
  run.statements.emplace_back().selected_foci.push_back(
      evidence::FocusEvaluation{iri("f"), evidence::Evidence::fail(deep_failure(n)), {}});
  return run;
}

// An engine run written one focus at a time: the text compact_run_text
// makes of the run's whole JSON text, its errors included.
base::Result<std::string> compact_of_held(const evidence::EvidenceRun& run, bool include_catalog) {
  // The run is split into statement headers and lists of foci, the form in which compact_run_json
  // takes it, next to the verdict and the constraints.
  HeldRun held = held_run(run);
  return compact_run_json(run.conforms, run.constraints, held.headers, held.foci, include_catalog);
}

// Each entry of a text list, printed as the whole document prints it.
void expect_entries(const TextList& list, const JsonValue& entries) {
  // ends[i] is the offset just past entry i, and one separator byte stands between entries. For
  // the text {"a":1},[2] the ends are 7 and 11: entry 0 is bytes 0 to 6, the next start is 8, and
  // entry 1 is bytes 8 to 10. A failed ASSERT leaves this helper but not the test that called it.
  ASSERT_EQ(list.ends.size(), entries.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i < list.ends.size(); ++i) {
    EXPECT_EQ(list.text.substr(start, list.ends[i] - start), entries[i].dump());
    start = list.ends[i] + 1;
  }
  // After the last entry, start lies one past the end of the text, as if a separator followed (12
  // for a text of 11 bytes). This shows that nothing trails the last entry. An empty list has no
  // text and start is still 0.
  EXPECT_EQ(start, list.text.empty() ? 0 : list.text.size() + 1);
}

// The parts of a run cut where the document's lists and entries are.
void expect_parts_of(const evidence::EvidenceRun& run, bool include_catalog, JsonValue document) {
  // The document is taken by value because the checks below empty its lists one after another.
  // Each list must be compared with its part before it is cleared.
  HeldRun held = held_run(run);
  auto parts = compact_run_parts(run.conforms, run.constraints, held.headers, held.foci, include_catalog);
  ASSERT_TRUE(parts.ok()) << parts.error().message;
  expect_entries(parts->nodes, document["nodes"]);
  expect_entries(parts->terms, document["terms"]);
  ASSERT_EQ(parts->statements.size(), document["statements"].size());
  for (std::size_t i = 0; i < parts->statements.size(); ++i) {
    JsonValue& statement = document["statements"][i];
    expect_entries(parts->statements[i].foci, statement["selected_foci"]);
    // Once its foci are compared the list is emptied, so the statement prints with
    // "selected_foci":[]. The before and after parts must join to exactly that text, which puts
    // the cut between the two brackets.
    statement["selected_foci"] = JsonValue::array();
    EXPECT_EQ(parts->statements[i].before + parts->statements[i].after, statement.dump());
  }
  EXPECT_EQ(parts->catalog.has_value(), include_catalog);
  // The head is the document with its three lists empty. The other members stay, including
  // "constraints" when the catalog was asked for, so this runs after the entries have been
  // checked.
  for (const char* list : {"nodes", "statements", "terms"}) document[list] = JsonValue::array();
  EXPECT_EQ(parts->head(), document.dump());
}

TEST(CompactEncoding, RunsWrittenByFocusGiveTheTextOfTheWholeRun) {
  evidence::EvidenceRun shared = sample_run();
  // The same evidence at a second focus, and a second statement over the
  // same constraint: nodes and terms met again refer to the first entry.
  shared.statements[0].selected_foci.push_back(shared.statements[0].selected_foci[0]);
  shared.statements[0].selected_foci.back().focus = iri("other");
  shared.statements.push_back(shared.statements[0]);
  // The four runs cover the plain sample, repeated evidence, a run with no statements, and a
  // failure chain of 300 that is deep but still within the parser's limit.
  for (const evidence::EvidenceRun& run : {sample_run(), shared, evidence::EvidenceRun{}, deep_run(300)}) {
    std::string run_text;
    evidence::json::serialize_json(run, run_text);
    for (bool include_catalog : {true, false}) {
      SCOPED_TRACE(run_text.substr(0, 80) + (include_catalog ? " with catalog" : " without"));
      auto whole = compact_run_text(run_text, include_catalog);
      auto by_focus = compact_of_held(run, include_catalog);
      ASSERT_TRUE(whole.ok()) << whole.error().message;
      ASSERT_TRUE(by_focus.ok()) << by_focus.error().message;
      EXPECT_EQ(*by_focus, *whole);
      // The text of the whole run is the reference for the parts too: parsed again, it gives the
      // lists and entries they are compared with.
      expect_parts_of(run, include_catalog, parse(*whole));
    }
  }
}

TEST(CompactEncoding, RunsWrittenByFocusRefuseWhatTheWholeTextNestsTooDeep) {
  // The shallowest chain whose run text passes the limit, then the runs
  // around it: refused exactly when the whole text is, with or without the
  // catalog (which the whole text holds either way).
  auto too_deep = [](std::size_t n) {
    // Measures the whole run's text with the parser itself, so the test need not know how many
    // JSON levels one link of the chain adds.
    std::string run_text;
    evidence::json::serialize_json(deep_run(n), run_text);
    return !algebra::json::parse_json_text(run_text).ok();
  };
  std::size_t first_too_deep = 64;
  while (!too_deep(first_too_deep) && first_too_deep < 4096) first_too_deep += 64;
  // The search goes up in steps of 64, then back down by one. If 500 were the first length
  // refused, it would stop at 512 and walk back to 500. The bound of 4096 ends the climb if the
  // limit is not met, and this assertion then fails before the walk down begins.
  ASSERT_TRUE(too_deep(first_too_deep));
  while (too_deep(first_too_deep - 1)) --first_too_deep;
  // Two lengths below the limit and two from it upwards, so a difference of one level between the
  // two writers would show.
  for (std::size_t n = first_too_deep - 2; n <= first_too_deep + 1; ++n) {
    evidence::EvidenceRun run = deep_run(n);
    std::string run_text;
    evidence::json::serialize_json(run, run_text);
    for (bool include_catalog : {true, false}) {
      SCOPED_TRACE(std::to_string(n) + (include_catalog ? " with catalog" : " without"));
      auto by_focus = compact_of_held(run, include_catalog);
      ASSERT_EQ(by_focus.ok(), n < first_too_deep);
      if (by_focus.ok()) {
        EXPECT_EQ(*by_focus, *compact_run_text(run_text, include_catalog));
      } else {
        EXPECT_EQ(by_focus.error().message, "cannot read evidence: json nested deeper than 2048 levels");
      }
    }
  }
}

TEST(CompactEncoding, RunsWrittenByFocusStopWhenInterrupted) {
  // A lambda without captures converts to a plain function pointer, and the null passed beside it
  // is the argument it ignores. It asks for a stop at its first call, so even the small sample run
  // must come back as an error instead of a text.
  bool (*stop)(void*) = [](void*) { return true; };
  base::InterruptScope scope(stop, nullptr, std::chrono::milliseconds(0));
  auto cut = compact_of_held(sample_run(), true);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().message, "interrupted");
}

TEST(CompactEncoding, MissingMembersTakeDefaults) {
  // An array or null as the run is treated like an object with no members. "conforms" then
  // defaults to false, the lists to empty and, if the catalog is asked for, "constraints" to null.
  for (const char* run : {"{}", "[1]", "null"}) {
    SCOPED_TRACE(run);
    EXPECT_EQ(to_compact_value(parse(run), false).dump(),
              R"({"conforms":false,"nodes":[],"statements":[],"terms":[],"v":1})");
    JsonValue doc = to_compact_value(parse(run), true);
    EXPECT_EQ(doc["constraints"], nullptr);
    EXPECT_EQ(expand_ok(doc, doc["constraints"]).dump(),
              R"({"conforms":false,"constraints":null,"statements":[]})");
  }
  // Expansion leaves out every member but the three of a run.
  JsonValue doc = parse(R"({"v": 1, "terms": [], "nodes": [], "statements": [{"~": "a"}],
                            "extra": [1], "conforms": true})");
  // {"~":"a"} and {"#":-1} look like references, but a string or a negative number is no index.
  // Both pass through as plain data instead of raising a reference error.
  EXPECT_EQ(expand_ok(doc, parse("{\"#\": -1}")).dump(),
            R"({"conforms":true,"constraints":{"#":-1},"statements":[{"~":"a"}]})");
}

TEST(CompactExpansion, ErrorsInTheirOrder) {
  struct Case {
    const char* doc;
    const char* catalog;
    CompactError::Kind kind;
    const char* text;
  };
  // The version must be an unsigned integer: 1.0, "1" and -1 all read as None. It is checked
  // before the tables, as {"v": "1"} has none and still gives the version error. An object in
  // place of the "terms" list counts as a missing table. With five terms the last valid index is
  // 4, so 5 is refused. A node's references are checked against its own position: entry 0 may not
  // refer to 1, although the table has two entries.
  const Case cases[] = {
      {R"({"v": 2, "terms": [], "nodes": [], "statements": []})", "null",
       CompactError::Kind::UnsupportedVersion, "compact evidence version Some(2), expected 1"},
      {R"({"v": 1.0, "terms": [], "nodes": [], "statements": []})", "null",
       CompactError::Kind::UnsupportedVersion, "compact evidence version None, expected 1"},
      {R"({"v": "1"})", "null", CompactError::Kind::UnsupportedVersion,
       "compact evidence version None, expected 1"},
      {R"({"v": -1})", "null", CompactError::Kind::UnsupportedVersion,
       "compact evidence version None, expected 1"},
      {R"({"terms": [], "nodes": [], "statements": []})", "null",
       CompactError::Kind::UnsupportedVersion, "compact evidence version None, expected 1"},
      {R"([{"v": 1}])", "null", CompactError::Kind::UnsupportedVersion,
       "compact evidence version None, expected 1"},
      {R"({"v": 1, "terms": [], "statements": []})", "null", CompactError::Kind::MissingTables,
       "compact evidence is missing its tables"},
      {R"({"v": 1, "terms": {}, "nodes": [], "statements": []})", "null",
       CompactError::Kind::MissingTables, "compact evidence is missing its tables"},
      {R"({"v": 1, "terms": [], "nodes": []})", "null", CompactError::Kind::MissingTables,
       "compact evidence is missing its tables"},
      {R"({"v": 1, "terms": [1, 2, 3, 4, 5], "nodes": [], "statements": [{"~": 5}]})", "null",
       CompactError::Kind::InvalidReference, "compact evidence has invalid term reference 5"},
      // A node may refer only to nodes stored before it: no cycles.
      {R"({"v": 1, "terms": [], "nodes": [{"details": {"#": 0}, "type": "t"}], "statements": []})",
       "null", CompactError::Kind::InvalidReference, "compact evidence has invalid node reference 0"},
      {R"({"v": 1, "terms": [], "nodes": [{"#": 1}, {"#": 0}], "statements": []})", "null",
       CompactError::Kind::InvalidReference, "compact evidence has invalid node reference 1"},
      // The catalog is checked before the statements.
      {R"({"v": 1, "terms": [], "nodes": [0], "statements": {"~": 9}})", R"([{"#": 7}])",
       CompactError::Kind::InvalidReference, "compact evidence has invalid node reference 7"},
      {R"({"v": 1, "terms": [], "nodes": [0], "statements": {"~": 9}})", R"([{"#": 0}])",
       CompactError::Kind::InvalidReference, "compact evidence has invalid term reference 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    CompactError e = expand_error(parse(c.doc), parse(c.catalog));
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.text(), c.text);
  }
}

// Node i holds node i-1 twice: the expansion doubles with every entry.
JsonValue doubling_document(std::size_t n) {
  // n must be at least 1, since the statement refers to entry n-1. Entry i expands to 2 to the
  // power i leaves, so with n = 4 the statement holds 8 of them.
  JsonValue nodes = JsonValue::array();
  nodes.push_back(parse(R"({"details": "leaf", "type": "t"})"));
  for (std::size_t i = 1; i < n; ++i) {
    JsonValue ref = JsonValue::object();
    // The cast keeps the index an unsigned JSON number, the kind the expansion accepts as a
    // reference.
    ref["#"] = static_cast<std::uint64_t>(i - 1);
    JsonValue node = JsonValue::object();
    node["type"] = "t";
    node["details"] = JsonValue::array({ref, ref});
    nodes.push_back(std::move(node));
  }
  JsonValue doc = parse(R"({"v": 1, "terms": [], "statements": []})");
  JsonValue top = JsonValue::object();
  top["#"] = static_cast<std::uint64_t>(n - 1);
  doc["statements"].push_back(top);
  doc["nodes"] = std::move(nodes);
  return doc;
}

// Node i holds node i-1 inside its details: the expansion nests 2n deep.
// With bare, node i is {"#": i-1} itself: the expansion stays one leaf.
JsonValue chain_document(std::size_t n, bool bare) {
  // A doubling document of length 1 is a single leaf node with a statement referring to it. The
  // chain is appended after that leaf, and the statement is pointed at the last entry at the end.
  JsonValue doc = doubling_document(1);
  for (std::size_t i = 1; i < n; ++i) {
    JsonValue ref = JsonValue::object();
    ref["#"] = static_cast<std::uint64_t>(i - 1);
    JsonValue node = ref;
    if (!bare) {
      node = JsonValue::object();
      node["type"] = "t";
      node["details"] = ref;
    }
    doc["nodes"].push_back(std::move(node));
  }
  doc["statements"][0]["#"] = static_cast<std::uint64_t>(n - 1);
  return doc;
}

TEST(CompactExpansion, HostileDocumentsAreRefusedOrStayFlat) {
  // Fully expanded, this would hold 2 to the power 63 leaves, so the size has to be counted before
  // any output is built. The tables themselves have just 64 entries.
  CompactError big = expand_error(doubling_document(64), nullptr);
  EXPECT_EQ(big.kind, CompactError::Kind::OutputTooLarge);
  EXPECT_EQ(big.text(), "compact evidence expands past the output limit of 268435456 bytes");
  // Twelve doublings fit the default budget, not a small one set by the caller.
  EXPECT_EQ(expand_ok(doubling_document(12), nullptr)["statements"][0]["details"].size(), 2u);
  // Entry 11 holds 2048 leaves of 29 bytes each as text, about 59000 bytes before the nodes around
  // them are counted. That is far below the default limit and well over 10000.
  ExpandOptions small;
  small.max_output_bytes = 10000;
  EXPECT_EQ(expand_error(doubling_document(12), nullptr, small).text(),
            "compact evidence expands past the output limit of 10000 bytes");

  // Each entry adds one object around the entry before it, so 3000 of them pass the default limit
  // of 2048 levels, and the raised limit of 4000 has room for them.
  CompactError deep = expand_error(chain_document(3000, false), nullptr);
  EXPECT_EQ(deep.text(), "compact evidence expands deeper than the nesting limit of 2048 levels");
  ExpandOptions deeper;
  deeper.max_depth = 4000;
  JsonValue nested = expand_ok(chain_document(3000, false), nullptr, deeper);
  // Walks down with a pointer in a loop, so the test itself does not recurse. It ends at the
  // string "leaf", having counted one "details" for each of the 3000 entries.
  const JsonValue* at = &nested["statements"][0];
  std::size_t levels = 0;
  while (at->is_object() && at->contains("details")) {
    at = &(*at)["details"];
    ++levels;
  }
  EXPECT_EQ(levels, 3000u);

  // References that lead straight to other references add no output level. The 50000 entries are
  // far past the depth limit, yet they resolve to one leaf, and following them must not use a
  // stack frame per link.
  EXPECT_EQ(expand_ok(chain_document(50000, true), nullptr)["statements"][0]["details"], "leaf");

  // A caller's value tree of any depth is measured without recursion.
  JsonValue deep_input = JsonValue::array();
  // Each round moves the array so far into a new one, so the nesting grows by one without copying
  // what is already there.
  for (int i = 0; i < 50000; ++i) {
    JsonValue outer = JsonValue::array();
    outer.push_back(std::move(deep_input));
    deep_input = std::move(outer);
  }
  JsonValue doc = parse(R"({"v": 1, "terms": [], "nodes": []})");
  doc["statements"] = JsonValue::array();
  doc["conforms"] = std::move(deep_input);
  // The nested value sits under "conforms" first and under "statements" next. Both members are
  // copied into the output, so the depth limit has to hold for either of them.
  EXPECT_EQ(expand_error(doc, nullptr).kind, CompactError::Kind::TooDeep);
  doc["statements"] = std::move(doc["conforms"]);
  doc["conforms"] = true;
  EXPECT_EQ(expand_error(doc, nullptr).kind, CompactError::Kind::TooDeep);
}

TEST(CompactEncoding, DeepEvidenceEncodesWithoutRecursion) {
  evidence::EvidenceRun run;
  evidence::StatementEvaluation s;
  s.selected_foci.push_back(
      evidence::FocusEvaluation{iri("f"), evidence::Evidence::fail(deep_failure(8000)), {}});
  run.statements.push_back(std::move(s));
  // The value tree is passed directly, because the run's text would be refused by the parser for
  // its depth. Encoding sets no such limit: the links of the chain become separate entries, and
  // the document stays shallow.
  JsonValue doc = to_compact_value(evidence::json::serialize_value(run), false);
  EXPECT_GT(doc["nodes"].size(), 8000u);
  // Its expansion nests past the default limit and is refused as such.
  EXPECT_EQ(expand_error(doc, nullptr).kind, CompactError::Kind::TooDeep);
}

}  // namespace
}  // namespace vezuzo::evidence
