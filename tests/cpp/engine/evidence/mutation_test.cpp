// Seeded mutations of valid evidence documents, in text and in value trees,
// fed to every reader. Nothing may throw or crash; a refusal is one short
// lower-case message; anything accepted writes and reads back equal.

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "algebra/json/json_text.h"
#include "engine/evidence/json/evidence_json.h"
#include "samples.h"

namespace vezuzo::evidence::json {
namespace {

using namespace evidence::testing;

// Fixed, so a failing mutation comes back on the next run. The tests take rng() % n rather than a
// standard distribution, whose algorithm is left to the library, while mt19937's sequence is fixed
// by the standard.
constexpr unsigned kSeed = 20261216;
constexpr int kTextMutations = 2000;
constexpr int kTreeMutations = 2000;

// Fragments are spliced in at a byte offset, so one may land inside a string or a number as well
// as between values. The two long integers are 2^32 and 2^64, one past the largest unsigned 32-bit
// and 64-bit values.
const std::vector<std::string>& tokens() {
  static const std::vector<std::string> t = {
      "null", "true", "0", "-1", "4294967296", "18446744073709551616", "1.5", "\"x\"", "{}",
      "[]", "[", "{", "]", "}", ",", ":", "\"type\"", "\"details\"", "\"status\"", "\"atom\"",
      "\"empty\"", "{\"type\":\"empty\"}", "[0,null]", "[9,{}]", "\"\\u0000\"", "\"Atom\"",
      "{\"chain\":null}", "\"shape\":1,", "\"node\":{\"type\":\"bnode\",\"value\":\"b\"},"};
  return t;
}

// Replacements for a whole node: wrong types, a number just past 32 bits, an unknown name, and
// arrays and objects that resemble a tagged value but lack a part or carry a bad one.
std::vector<JsonValue> odd_values() {
  return {nullptr,
          true,
          JsonValue(-1),
          JsonValue(std::uint64_t{4294967296}),
          JsonValue(2.5),
          "",
          "empty",
          "Unsupported",
          JsonValue::array(),
          JsonValue::array({"chain", JsonValue::array()}),
          JsonValue::array({2, JsonValue::array()}),
          JsonValue::object(),
          JsonValue::object({{"type", "empty"}}),
          JsonValue::object({{"details", nullptr}, {"type", "atom"}}),
          JsonValue::object({{"type", "uri"}, {"value", "urn:x"}}),
          JsonValue::object({{"type", "literal"}, {"value", "v"}, {"language", "1bad"}})};
}

// The node itself goes in before its children, so even a scalar yields one pointer and index 0 is
// the root. Pointers are paths and not addresses, so they also resolve in a copy of the tree.
void collect_pointers(const JsonValue& node, const JsonValue::json_pointer& at,
                      std::vector<JsonValue::json_pointer>& out) {
  out.push_back(at);
  if (node.is_array()) {
    for (std::size_t i = 0; i < node.size(); ++i) collect_pointers(node[i], at / i, out);
  } else if (node.is_object()) {
    for (auto it = node.begin(); it != node.end(); ++it) collect_pointers(*it, at / it.key(), out);
  }
}

// Counts calls of check_reader, not documents: a run with a statement adds two, and the readings
// through buffered content add none.
struct Outcome {
  int accepted = 0;
  int refused = 0;
};

bool is_clear(const std::string& message) {
  // The emptiness test has to come before message[0]. The cast matters because std::islower is
  // undefined for a negative char.
  return !message.empty() && message.size() < 4096 &&
         std::islower(static_cast<unsigned char>(message[0]));
}

void expect_clear_error(const std::string& message, const JsonValue& document) {
  // The replace handler keeps dump from throwing on a string that is not valid UTF-8, so reporting
  // a failure cannot itself end the test.
  EXPECT_TRUE(is_clear(message))
      << message << "\n" << document.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

// Reads the document as T; an accepted value must write and read back equal.
template <class T>
void check_reader(const JsonValue& document, Outcome& outcome) {
  // The reader consumes its argument, so it gets a copy; the caller reads the document again and
  // the error report prints it.
  auto read = deserialize<T>(JsonValue(document));
  if (!read.ok()) {
    ++outcome.refused;
    expect_clear_error(read.error().message, document);
    return;
  }
  ++outcome.accepted;
  std::string text;
  serialize_json(*read, text);
  auto parsed = algebra::json::parse_json_text(text);
  // ASSERT leaves only this function. The tests look at HasFatalFailure after check_readers to
  // stop their own loops.
  ASSERT_TRUE(parsed.ok()) << text;
  auto again = deserialize<T>(std::move(*parsed));
  ASSERT_TRUE(again.ok()) << again.error().message << "\n" << text;
  // Compares values, not text, because the mutated input may spell an accepted value differently
  // from the writer.
  EXPECT_TRUE(*again == *read) << text;
}

// A run is read as a run; evidence as evidence and, through buffered
// content, its tree as the record its status names (and as the other one).
void check_readers(JsonValue&& document, bool is_run, Outcome& outcome) {
  if (is_run) {
    check_reader<EvidenceRun>(document, outcome);
    // The mutation may have changed the root's type or removed the member, so type and presence
    // are tested before indexing. Reading the first statement alone exercises its reader even when
    // the run around it is refused.
    if (document.is_object() && document.contains("statements") &&
        document["statements"].is_array() && !document["statements"].empty()) {
      check_reader<StatementEvaluation>(document["statements"][0], outcome);
    }
    return;
  }
  check_reader<Evidence>(document, outcome);
  if (!document.is_object() || !document.contains("evidence")) return;
  // Both readings below use this one tree: the first captures a copy, since its error report
  // prints the tree, and the second consumes it.
  JsonValue tree = std::move(document["evidence"]);
  auto as_failure =
      json::deserialize_content<Failure>(BufferedContent::capture(JsonValue(tree)));
  if (!as_failure.ok()) expect_clear_error(as_failure.error().message, tree);
  auto as_satisfaction =
      json::deserialize_content<Satisfaction>(BufferedContent::capture(std::move(tree)));
  if (!as_satisfaction.ok()) expect_clear_error(as_satisfaction.error().message, document);
}

// Small documents, so each mutation is cheap: every variant of Failure and
// Satisfaction as evidence of its own, and a run with one focus. Seed 0 is
// the run.
std::vector<JsonValue> seed_trees() {
  std::vector<JsonValue> seeds;
  EvidenceRun run;
  run.constraints.source.push_back(ConstraintRecord{0, algebra::ConstraintKind::Constant,
                                                    const_shape(iri("c"))});
  // A copy of the sample's first statement, which must exist. It is cut to one focus, then given a
  // failing atom and one evaluated child, so that mutations can land in those nested records too.
  StatementEvaluation statement = sample_run().statements[0];
  statement.selected_foci.resize(1);
  statement.selected_foci[0].evidence = Evidence::fail(sample_failure_atom(true));
  statement.selected_foci[0].progress = EvaluationProgress{
      {ChildEvaluation{2, 5, EvaluationStatus::Fail,
                       EvidenceSummary{5, algebra::ConstraintKind::Cardinality,
                                       EvaluationStatus::Fail}}}};
  run.statements.push_back(statement);
  seeds.push_back(serialize_value(run));
  // Held in a variable because the loop walks a reference into it. Written inside the range-for,
  // the temporary could be destroyed before the first pass.
  Failure failures = sample_failure();
  for (const Failure& f : std::get<failure::All>(failures.value).failed) {
    if (f.index() != 3) seeds.push_back(serialize_value(Evidence::fail(f)));
  }
  Satisfaction satisfactions = sample_satisfaction();
  for (const Satisfaction& s : std::get<satisfaction::AllHeld>(satisfactions.value).children) {
    seeds.push_back(serialize_value(Evidence::pass(s)));
  }
  return seeds;
}

// The same documents as compact text: tag keys before content keys.
std::vector<std::string> seed_texts() {
  std::vector<std::string> seeds;
  for (JsonValue& tree : seed_trees()) {
    std::string text;
    // Only the run has this member, so it picks the type to read. Each seed must read back, as the
    // result is dereferenced at once.
    if (tree.contains("conforms")) {
      serialize_json(*deserialize<EvidenceRun>(std::move(tree)), text);
    } else {
      serialize_json(*deserialize<Evidence>(std::move(tree)), text);
    }
    seeds.push_back(std::move(text));
  }
  return seeds;
}

TEST(EvidenceMutations, MutatedTextsAreReadOrRefusedClearly) {
  std::mt19937 rng(kSeed);
  std::vector<std::string> seeds = seed_texts();
  Outcome outcome;
  int unparsable = 0;
  for (int n = 0; n < kTextMutations; ++n) {
    std::size_t seed = rng() % seeds.size();
    std::string text = seeds[seed];
    int edits = 1 + static_cast<int>(rng() % 3);
    // Deletions can use up the text, and at size zero the modulo below would divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      std::size_t at = rng() % text.size();
      switch (rng() % 4) {
        case 0:  // delete a run
          // Removes 1 to 12 bytes; erase stops at the end of the text when fewer remain.
          text.erase(at, 1 + rng() % 12);
          break;
        case 1:  // insert a token
          text.insert(at, tokens()[rng() % tokens().size()]);
          break;
        case 2:  // change a byte
          text[at] = static_cast<char>(rng() % 128);
          break;
        default: {  // repeat a run elsewhere
          // Copies 1 to 40 bytes before the insertion shifts them. The target offset is below the
          // size, so the copy lands before some existing byte and not after the last.
          std::string run = text.substr(at, 1 + rng() % 40);
          text.insert(rng() % text.size(), run);
          break;
        }
      }
    }
    auto parsed = algebra::json::parse_json_text(text);
    if (!parsed.ok()) {
      // Text the parser refuses is counted apart from refusals by the readers, so the checks at
      // the end can tell that both stages were reached.
      ++unparsable;
      EXPECT_TRUE(is_clear(parsed.error().message)) << parsed.error().message << "\n" << text;
      continue;
    }
    // The seed's index, not the mutated content, decides which readers apply, so a run damaged
    // beyond recognition is still read as a run.
    check_readers(std::move(*parsed), seed == 0, outcome);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(outcome.refused, 0);
  EXPECT_GT(unparsable, 0);
}

TEST(EvidenceMutations, MutatedTreesAreReadOrRefusedClearly) {
  std::mt19937 rng(kSeed + 1);
  std::vector<JsonValue> seeds = seed_trees();
  std::vector<std::vector<JsonValue::json_pointer>> pointers(seeds.size());
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    collect_pointers(seeds[i], JsonValue::json_pointer(), pointers[i]);
  }
  std::vector<JsonValue> odd = odd_values();
  Outcome outcome;
  for (int n = 0; n < kTreeMutations; ++n) {
    std::size_t seed = rng() % seeds.size();
    JsonValue document = seeds[seed];
    // The pointer was made from the seed and the document is a fresh copy of it, so it resolves.
    // Pointer 0 is the root, so a mutation can replace the whole document.
    JsonValue& target = document[pointers[seed][rng() % pointers[seed].size()]];
    switch (rng() % 5) {
      case 0:
        target = odd[rng() % odd.size()];
        break;
      // This case and the next two leave a scalar as it is, so some documents reach the readers
      // unchanged.
      case 1:  // drop a member or element
        if (target.is_object() && !target.empty()) {
          auto it = target.begin();
          std::advance(it, rng() % target.size());
          target.erase(it);
        } else if (target.is_array() && !target.empty()) {
          target.erase(target.begin() + static_cast<long>(rng() % target.size()));
        }
        break;
      case 2:  // an object by position, or an array as an object
        if (target.is_object()) {
          // Built apart and then moved in, since assigning to target inside the loop would destroy
          // what is being walked. {"a":1,"b":2} becomes [1,2], and [x,y] becomes {"0":x,"1":y}.
          JsonValue values = JsonValue::array();
          for (auto& v : target) values.push_back(v);
          target = std::move(values);
        } else if (target.is_array()) {
          JsonValue members = JsonValue::object();
          for (std::size_t i = 0; i < target.size(); ++i) members[std::to_string(i)] = target[i];
          target = std::move(members);
        }
        break;
      case 3:  // rename a member to another case
        if (target.is_object() && !target.empty()) {
          auto it = target.begin();
          std::advance(it, rng() % target.size());
          // Key and value are copied out first because erase invalidates the iterator. "type"
          // comes back as "Type", a name that differs only in case.
          std::string key = it.key();
          JsonValue value = *it;
          target.erase(it);
          key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
          target[key] = std::move(value);
        }
        break;
      default:  // wrap in an array
        target = JsonValue::array({target});
        break;
    }
    check_readers(std::move(document), seed == 0, outcome);
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Both counts must be above zero, or the loop would have tested only one side of the promise.
  EXPECT_GT(outcome.refused, 0);
  EXPECT_GT(outcome.accepted, 0);
}

}  // namespace
}  // namespace vezuzo::evidence::json
