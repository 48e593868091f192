// One table of the readers' refusals: each row a reader, a document and the
// exact message. Rows inside "details" are read as buffered content.

#include <gtest/gtest.h>

#include <string>

#include "algebra/json/json_text.h"
#include "engine/evidence/json/evidence_json.h"

namespace vezuzo::evidence::json {
namespace {

// Names the type that a table row reads its document as. An enumerator works only through its case
// in read_error, so a new one needs a case there too. Some names are shorter than their type:
// Support reads a PathSupport, Run an EvidenceRun and Diagnostic a SparqlDiagnostic.
enum class Reader {
  Failure,
  Satisfaction,
  Support,
  Evidence,
  Run,
  Statement,
  Focus,
  Child,
  Diagnostic,
  RelKind,
  Status,
};

// Reads value as a T and reduces the outcome to one string, so refusals and successes can be
// compared alike. A successful read gives "<read>", which no row expects as a message: a document
// that is wrongly accepted shows up as a mismatch. T appears in no parameter, so each caller has
// to name it.
template <class T>
std::string error_of(JsonValue&& value) {
  // The value is handed over as an rvalue and is not used again here; only the result is looked
  // at.
  auto read = deserialize<T>(std::move(value));
  return read.ok() ? std::string("<read>") : read.error().message;
}

// Runs a document through both stages, text to JsonValue and then JsonValue to the chosen type,
// and returns the message of the first stage that refuses. The result does not tell which stage
// spoke, so a row can expect a parser message as well as a reader message.
std::string read_error(Reader reader, std::string_view text) {
  auto parsed = algebra::json::parse_json_text(text);
  // Malformed text ends here, before the reader is chosen. The row that gives "type" twice names
  // Reader::Failure, but its message is about the json text.
  if (!parsed.ok()) return parsed.error().message;
  // Takes the tree out of the parse result so that the chosen case can pass it on. Just one case
  // runs, so v is moved from once.
  JsonValue v = std::move(*parsed);
  // There is no default label, so compilers that warn about unhandled enumerators can point out a
  // Reader without a case.
  switch (reader) {
    // Variant names are matched with their case: the table has "Atom" refused as an unknown
    // variant just like "atomic".
    case Reader::Failure: return error_of<Failure>(std::move(v));
    case Reader::Satisfaction: return error_of<Satisfaction>(std::move(v));
    // The variant "empty" carries no content: it reads without "details" and refuses a map there,
    // while "edge" without "details" is a missing field.
    case Reader::Support: return error_of<PathSupport>(std::move(v));
    // Tagged by "status" and "evidence" instead of "type" and "details". The status picks the type
    // of the content even when it comes second: under "pass" the content is a Satisfaction, so
    // "relational", a Failure variant, is unknown there.
    case Reader::Evidence: return error_of<Evidence>(std::move(v));
    // Plain records can also be written as arrays with the fields in order. Too few and too many
    // elements have different messages: [true] is "invalid length 1" against a struct with 3
    // elements, and a fourth element asks for fewer.
    case Reader::Run: return error_of<EvidenceRun>(std::move(v));
    // Statement ids are refused as usize, whereas "shape" inside details is refused as u32, so the
    // same -1 gives two messages depending on the field.
    case Reader::Statement: return error_of<StatementEvaluation>(std::move(v));
    case Reader::Focus: return error_of<FocusEvaluation>(std::move(v));
    case Reader::Child: return error_of<ChildEvaluation>(std::move(v));
    // Reads the diagnostic directly. Inside an opaque failure it is read as buffered content,
    // where the messages for wrong lengths differ.
    case Reader::Diagnostic: return error_of<SparqlDiagnostic>(std::move(v));
    // RelKind and EvaluationStatus are bare enums, written as a string or as a map whose single
    // key is the variant name. {"Eq":{}} therefore gets past the name and is refused for its
    // content, a map where a unit is expected.
    case Reader::RelKind: return error_of<RelKind>(std::move(v));
    case Reader::Status: return error_of<EvaluationStatus>(std::move(v));
  }
  // Reached only by a Reader value without a case, since each case above returns.
  return "";
}

// A macro and not a constant, because the compiler joins only adjacent string literals. A row
// closes its raw string, names NODE and opens the next one: R"({"node":)" NODE R"(})" becomes
// {"node":{"type":"uri","value":"urn:n"}}.
#define NODE R"({"type":"uri","value":"urn:n"})"
// The heads hold members without the outer braces or a trailing comma, so a row writes the brace
// before and a comma before whatever it adds. This one stops short of "produced_by": used alone it
// makes a satisfaction atom fail on that missing field.
#define ATOM_HEAD R"("shape":0,"node":)" NODE R"(,"observed":[],"expected":"Top","reached_by":"Id")"
// The members of count_low up to "have". Each row adds "min" and the three lists itself and can so
// leave out or spoil one at a time, as with "min":null, refused as not a u64.
#define LOW_HEAD R"("shape":1,"node":)" NODE R"(,"path":"Id","qualifier":2,"have":0)"
// The members that count_held and for_all_held share. Rows add "matches" and "observed_count" for
// the first, "values" for the second.
#define HELD_HEAD R"("shape":1,"node":)" NODE R"(,"path":"Id","qualifier":2)"
// A diagnostic with its required members, so that the optional "fallback_reason" can be appended
// and is the only thing left to refuse.
#define DIAG R"("query":"ASK {}","bindings":[],"results":[])"

struct Row {
  Reader reader;
  const char* text;
  // Compared in full and not as a substring, so a change in wording, quoting or variant order
  // breaks the row.
  const char* message;
};

// A reader stops at the first thing it refuses, so a row may lack later fields: {"shape":-1} under
// "all" has no node, yet the message is about the u32. The same mistake can read differently by
// route: a binding of three elements gives "expected fewer elements in array" when the diagnostic
// is read directly, but "expected 2 elements in sequence" inside an opaque failure. A change to
// one route is not covered by the other's row.
const Row kRows[] = {
    // Tagged records: tag and content keys.
    {Reader::Failure, R"({"type":"atom"})", "missing field `details`"},
    {Reader::Failure, R"({"details":{}})", "missing field `type`"},
    {Reader::Failure, R"({})", "missing field `type`"},
    {Reader::Evidence, R"({})", "missing field `status`"},
    {Reader::Evidence, R"({"status":"fail"})", "missing field `evidence`"},
    {Reader::Support, R"({"type":"edge"})", "missing field `details`"},
    {Reader::Support, R"({"details":{},"type":"empty"})",
     "invalid type: map, expected unit variant PathSupport::Empty"},
    {Reader::Failure, R"("atom")", "invalid type: string \"atom\", expected adjacently tagged enum Failure"},
    {Reader::Support, R"(null)", "invalid type: null, expected adjacently tagged enum PathSupport"},
    // Tag values.
    {Reader::Support, R"({"details":[],"type":{"chain":0}})", "invalid type: integer `0`, expected unit"},
    {Reader::Support, R"({"details":[],"type":{"chain":{}}})", "invalid type: map, expected unit"},
    {Reader::Support, R"({"details":[],"type":{}})", "invalid value: map, expected map with a single key"},
    {Reader::Support, R"({"details":[],"type":{"alt":null,"chain":null}})",
     "invalid value: map, expected map with a single key"},
    {Reader::Support, R"({"details":[],"type":2})", "invalid type: integer `2`, expected string or map"},
    {Reader::Failure, R"({"details":{},"type":"atomic"})",
     "unknown variant `atomic`, expected one of `atom`, `relational`, `closed`, `not`, `all`, "
     "`any`, `count_low`, `count_high`, `opaque`"},
    {Reader::Failure, R"({"details":{},"type":"Atom"})",
     "unknown variant `Atom`, expected one of `atom`, `relational`, `closed`, `not`, `all`, "
     "`any`, `count_low`, `count_high`, `opaque`"},
    {Reader::Status, R"("passed")", "unknown variant `passed`, expected `pass` or `fail`"},
    {Reader::Status, R"(1)", "invalid type: integer `1`, expected string or map"},
    {Reader::RelKind, R"("eq")",
     "unknown variant `eq`, expected one of `Eq`, `Disj`, `Lt`, `Le`, `UniqueLang`"},
    {Reader::RelKind, R"({"Eq":{}})", "invalid type: map, expected unit"},
    {Reader::Evidence, R"({"evidence":{"details":{},"type":"relational"},"status":"pass"})",
     "unknown variant `relational`, expected one of `irrefutable`, `atom`, `all_held`, "
     "`any_held`, `count_held`, `for_all_held`, `not_held`, `blocked`, `coinductive`"},
    // Array forms of tagged records.
    {Reader::Support, R"([])", "invalid length 0, expected adjacently tagged enum PathSupport"},
    {Reader::Support, R"(["empty"])", "invalid length 1, expected adjacently tagged enum PathSupport"},
    {Reader::Support, R"(["empty",null,1])", "invalid length 3, expected fewer elements in array"},
    {Reader::Support, R"([2,[]])", "invalid type: integer `2`, expected variant identifier"},
    {Reader::Support, R"([{"chain":null},[]])", "invalid type: map, expected variant identifier"},
    {Reader::Support, R"({"details":[["empty",null,1]],"type":"chain"})",
     "invalid length 3, expected 2 elements in sequence"},
    {Reader::Support, R"({"details":[[4,null]],"type":"chain"})",
     "invalid value: integer `4`, expected variant index 0 <= i < 4"},
    {Reader::Failure, R"({"details":{"shape":0,"node":)" NODE R"(,"failed":[[9,{}]]},"type":"all"})",
     "invalid value: integer `9`, expected variant index 0 <= i < 9"},
    // Details: an object only, keys by declaration order.
    {Reader::Failure, R"({"details":[1,{},[]],"type":"all"})",
     "invalid type: sequence, expected struct variant Failure::All"},
    {Reader::Failure, R"(["closed",null])", "invalid type: null, expected struct variant Failure::Closed"},
    {Reader::Satisfaction, R"({"details":[],"type":"all_held"})",
     "invalid type: sequence, expected struct variant Satisfaction::AllHeld"},
    {Reader::Failure, R"({"details":{},"type":"atom"})", "missing field `shape`"},
    {Reader::Satisfaction, R"({"details":{"shape":1},"type":"coinductive"})", "missing field `node`"},
    {Reader::Satisfaction, R"({"details":{"Shape":1,"node":)" NODE R"(,"reason":"Unsupported"},"type":"blocked"})",
     "missing field `shape`"},
    {Reader::Satisfaction, R"({"details":{"shape":1,"node":)" NODE R"(,"reason":"unsupported"},"type":"blocked"})",
     "unknown variant `unsupported`, expected one of `OpaqueSparql`, `ClosedNeedsAdd`, `Unsupported`"},
    {Reader::Satisfaction, R"({"details":{)" ATOM_HEAD R"(},"type":"atom"})", "missing field `produced_by`"},
    {Reader::Satisfaction, R"({"details":{)" ATOM_HEAD R"(,"produced_by":null},"type":"atom"})",
     "invalid type: null, expected adjacently tagged enum PathSupport"},
    {Reader::Failure, R"({"details":{)" LOW_HEAD R"(,"qualifying_matches":[],"rejected_candidates":[],"sibling_qualifiers":[]},"type":"count_low"})",
     "missing field `min`"},
    {Reader::Failure, R"({"details":{)" LOW_HEAD R"(,"min":null,"qualifying_matches":[],"rejected_candidates":[],"sibling_qualifiers":[]},"type":"count_low"})",
     "invalid type: null, expected u64"},
    {Reader::Failure, R"({"details":{)" LOW_HEAD R"(,"min":1,"qualifying_matches":[],"rejected_candidates":[]},"type":"count_low"})",
     "missing field `sibling_qualifiers`"},
    {Reader::Failure, R"({"details":{"shape":0,"node":)" NODE R"(,"kind":"Eq","lhs":[],"rhs":[],"offending":[[1]]},"type":"relational"})",
     "invalid type: integer `1`, expected an RDF term object"},
    {Reader::Failure, R"({"details":{"shape":0,"node":)" NODE R"(,"kind":"Eq","lhs":[],"rhs":[],"offending":[)" NODE R"(]},"type":"relational"})",
     "invalid type: map, expected a tuple of size 2"},
    {Reader::Failure, R"({"details":{"shape":0,"node":)" NODE R"(,"kind":1,"lhs":[],"rhs":[],"offending":[]},"type":"relational"})",
     "invalid type: integer `1`, expected string or map"},
    {Reader::Failure, R"({"details":{"shape":0,"node":)" NODE R"(,"failed":{}},"type":"all"})",
     "invalid type: map, expected a sequence"},
    {Reader::Failure, R"({"details":{"shape":0,"node":)" NODE R"(,"messages":null},"type":"opaque"})",
     "invalid type: null, expected a sequence"},
    {Reader::Failure, R"({"details":{"shape":0,"node":)" NODE R"(,"failed":[{"details":{"shape":1},"type":"all"}]},"type":"all"})",
     "missing field `node`"},
    {Reader::Satisfaction, R"({"details":{)" HELD_HEAD R"(,"matches":[[)" NODE R"(,{"type":"empty"}]],"observed_count":1},"type":"count_held"})",
     "invalid length 2, expected a tuple of size 3"},
    {Reader::Satisfaction, R"({"details":{)" HELD_HEAD R"(,"values":[[)" NODE R"(,{"type":"empty"},{"details":{"shape":0},"type":"irrefutable"},1]]},"type":"for_all_held"})",
     "invalid length 4, expected 3 elements in sequence"},
    {Reader::Failure, R"({"details":{)" LOW_HEAD R"(,"min":1,"qualifying_matches":[[)" NODE R"(,{"type":"empty"},{"details":{"shape":0},"type":"irrefutable"},1]],"rejected_candidates":[],"sibling_qualifiers":[]},"type":"count_low"})",
     "invalid length 4, expected 3 elements in sequence"},
    {Reader::Failure, R"({"details":{)" LOW_HEAD R"(,"min":1,"qualifying_matches":[],"rejected_candidates":[[)" NODE R"(,{"type":"empty"}]],"sibling_qualifiers":[]},"type":"count_low"})",
     "invalid length 2, expected struct RejectedCandidate with 3 elements"},
    {Reader::Failure, R"({"details":{)" LOW_HEAD R"(,"min":1,"qualifying_matches":[{"value":)" NODE R"(,"path_support":{"type":"empty"}}],"rejected_candidates":[],"sibling_qualifiers":[]},"type":"count_low"})",
     "missing field `satisfaction`"},
    // Numbers.
    {Reader::Failure, R"({"details":{)" LOW_HEAD R"(,"min":3.0},"type":"count_low"})",
     "invalid type: floating point `3.0`, expected u64"},
    {Reader::Failure, R"({"details":{)" LOW_HEAD R"(,"min":-1},"type":"count_low"})",
     "invalid value: integer `-1`, expected u64"},
    {Reader::Failure, R"({"details":{"shape":-1},"type":"all"})", "invalid value: integer `-1`, expected u32"},
    {Reader::Failure, R"({"details":{"shape":4294967296},"type":"all"})",
     "invalid value: integer `4294967296`, expected u32"},
    {Reader::Failure, R"({"details":{"shape":1.0},"type":"all"})",
     "invalid type: floating point `1.0`, expected u32"},
    {Reader::Statement, R"({"source_statement_id":-1})", "invalid value: integer `-1`, expected usize"},
    {Reader::Statement, R"({"source_statement_id":1.5})", "invalid type: floating point `1.5`, expected usize"},
    // Records.
    {Reader::Run, R"({"conforms":null})", "invalid type: null, expected a boolean"},
    {Reader::Run, R"({"conforms":true,"constraints":{"source":[],"normalized":[]}})", "missing field `statements`"},
    {Reader::Run, R"([true])", "invalid length 1, expected struct EvidenceRun with 3 elements"},
    {Reader::Run, R"([true,[[],[]],[],4])", "invalid length 4, expected fewer elements in array"},
    {Reader::Run, R"("run")", "invalid type: string \"run\", expected struct EvidenceRun"},
    {Reader::Statement, R"({"constraint":{"Count":1},"selector":5})",
     "invalid type: integer `1`, expected struct variant"},
    {Reader::Child, R"([7])", "invalid length 1, expected struct ChildEvaluation with 4 elements"},
    {Reader::Child, R"([7,null,"pass",[1,"Top"]])", "invalid length 2, expected struct EvidenceSummary with 3 elements"},
    {Reader::Focus, R"("x")", "invalid type: string \"x\", expected struct FocusEvaluation"},
    {Reader::Focus, R"({"focus":)" NODE R"(,"evidence":{"evidence":null,"status":"pass"}})",
     "invalid type: null, expected adjacently tagged enum Satisfaction"},
    {Reader::Focus, R"({"focus":)" NODE R"(,"evidence":{"status":"pass","evidence":{"details":{"shape":0},"type":"irrefutable"}},"progress":{}})",
     "missing field `evaluated_children`"},
    // SPARQL diagnostics.
    {Reader::Diagnostic, R"({"query":"q","results":[]})", "missing field `bindings`"},
    {Reader::Diagnostic, R"({"bindings":[]})", "missing field `query`"},
    {Reader::Diagnostic, R"({"query":null})", "invalid type: null, expected a string"},
    {Reader::Diagnostic, R"({)" DIAG R"(,"fallback_reason":3})", "invalid type: integer `3`, expected a string"},
    {Reader::Diagnostic, R"(["q",[],[]])", "invalid length 3, expected struct SparqlDiagnostic with 4 elements"},
    {Reader::Diagnostic, R"(["q",[],[],null,1])", "invalid length 5, expected fewer elements in array"},
    {Reader::Diagnostic, R"({"query":"q","bindings":[["this",)" NODE R"(,1]],"results":[]})",
     "invalid length 3, expected fewer elements in array"},
    {Reader::Diagnostic, R"({"query":"q","bindings":[],"results":[{}]})", "invalid type: map, expected a sequence"},
    {Reader::Diagnostic, R"(7)", "invalid type: integer `7`, expected struct SparqlDiagnostic"},
    {Reader::Failure, R"({"details":{"shape":0,"node":)" NODE R"(,"messages":[],"diagnostic":{"query":"q","bindings":[["v",)" NODE R"(,1]],"results":[]}},"type":"opaque"})",
     "invalid length 3, expected 2 elements in sequence"},
    {Reader::Failure, R"({"details":{"shape":0,"node":)" NODE R"(,"messages":[],"diagnostic":["q",[],[],null,1]},"type":"opaque"})",
     "invalid length 5, expected 4 elements in sequence"},
    // Text-level refusals: a key twice, nesting past the limit.
    {Reader::Failure, R"({"type":"atom","type":"atom"})", "invalid json: key \"type\" given twice in one object"},
};

TEST(EvidenceReaderErrors, EveryRowFailsWithItsMessage) {
  for (const Row& row : kRows) {
    // EXPECT lets the loop go on after a mismatch, so one run shows all broken rows. The rows
    // share this one source line, so the document is printed to tell which of them failed.
    EXPECT_EQ(read_error(row.reader, row.text), row.message) << row.text;
  }
}

TEST(EvidenceReaderErrors, AcceptedEdgeValues) {
  // 18446744073709551615 is 2^64 - 1, the largest count a u64 holds. The null "min" reads as
  // absent here, while count_low refuses null for its own "min".
  EXPECT_EQ(read_error(Reader::Satisfaction,
                       R"({"details":{)" HELD_HEAD
                       R"(,"matches":[],"observed_count":18446744073709551615,"min":null},"type":"count_held"})"),
            "<read>");
  // 4294967295 is 2^32 - 1, the last shape id that fits; the table refuses 4294967296, one above
  // it. The members also come in reverse, which shows that they are found by name and not by
  // position.
  EXPECT_EQ(read_error(Reader::Failure, R"({"details":{"offenders":[],"node":)" NODE
                                        R"(,"shape":4294967295},"type":"closed"})"),
            "<read>");
  // A null diagnostic reads as an absent one, and the unknown member "x" is skipped with all it
  // contains instead of being refused.
  EXPECT_EQ(read_error(Reader::Failure, R"({"details":{"shape":0,"node":)" NODE
                                        R"(,"messages":[],"diagnostic":null,"x":{"y":[]}},"type":"opaque"})"),
            "<read>");
}

TEST(EvidenceReaderErrors, NestingPastTheLimitIsRefused) {
  std::string deep;
  // Each round opens an object and an array, two levels, so the text with its innermost object is
  // 10001 levels deep, far past 2048.
  for (int i = 0; i < 5000; ++i) deep += R"({"type":"chain","details":[)";
  deep += R"({"type":"empty"})";
  // Closes what the first loop opened, in equal number, so that depth is the only thing to refuse.
  for (int i = 0; i < 5000; ++i) deep += "]}";
  EXPECT_EQ(read_error(Reader::Support, deep), "json nested deeper than 2048 levels");

  // A value tree built in code is bounded by the reader's own limit.
  JsonValue tree = JsonValue::object({{"type", "empty"}});
  // Builds the same nesting from the inside out: each round puts the tree so far into the details
  // of a new chain, which then becomes the tree.
  for (int i = 0; i < 5000; ++i) {
    JsonValue outer = JsonValue::object();
    outer["type"] = "chain";
    outer["details"] = JsonValue::array();
    // Moved, since a copy would duplicate the whole tree in each round. The moved-from tree gets
    // its new value just below.
    outer["details"].push_back(std::move(tree));
    tree = std::move(outer);
  }
  // Calls the reader directly, because read_error starts from text and would put the parser in
  // between.
  auto read = deserialize<PathSupport>(std::move(tree));
  // ASSERT stops the test here, as the message below exists only for a refused read.
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().message, "json nested deeper than 2048 levels");
}

}  // namespace
}  // namespace vezuzo::evidence::json
