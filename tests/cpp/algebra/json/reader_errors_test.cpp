// What the value-tree readers accept besides the writers' output, and the
// message of every way they refuse a tree.

#include <gtest/gtest.h>

#include <string>

#include "algebra/json/deserialize.h"
#include "algebra/json/json_text.h"

namespace vezuzo::algebra::json {
namespace {

// Names the type to read, so rows for different types can share one table. A new entry needs its
// own case in read_with.
enum class Reader { Schema, Rule, Shape, Selector, RuleHead, Prefixes, QueryKind, Path, ShapeId, Term };

// Turns results of different types into one string type, which lets the switch below return from
// each case.
template <class T>
std::string outcome(base::Result<T> result) {
  return result.ok() ? "ok" : result.error().message;
}

// "ok" or the reader's message for the JSON text.
std::string read_with(Reader reader, std::string_view text) {
  // The text goes through the checked parser first, so broken syntax, a repeated key or excess
  // depth gives "bad test input" and cannot pass for a reader's message.
  auto tree = parse_json_text(text);
  if (!tree.ok()) return "bad test input: " + tree.error().message;
  JsonValue node = std::move(*tree);
  // There is no default label, so compilers that warn about unhandled enumerators can point out a
  // missing case.
  switch (reader) {
    case Reader::Schema:
      return outcome(deserialize<Schema>(std::move(node)));
    case Reader::Rule:
      return outcome(deserialize<Rule>(std::move(node)));
    case Reader::Shape:
      return outcome(deserialize<Shape>(std::move(node)));
    case Reader::Selector:
      return outcome(deserialize<Selector>(std::move(node)));
    case Reader::RuleHead:
      return outcome(deserialize<RuleHead>(std::move(node)));
    case Reader::Prefixes:
      return outcome(deserialize<Prefixes>(std::move(node)));
    case Reader::QueryKind:
      return outcome(deserialize<SparqlQueryKind>(std::move(node)));
    case Reader::Path:
      return outcome(deserialize<Path>(std::move(node)));
    case Reader::ShapeId:
      return outcome(deserialize<ShapeId>(std::move(node)));
    case Reader::Term:
      return outcome(deserialize_term(std::move(node)));
  }
  // Reached only with a value outside the enumeration; without it the function could end without
  // returning.
  return "unreachable";
}

// The views point at string literals, which live as long as the program, so rows can be copied
// freely.
struct Row {
  Reader reader;
  std::string_view input;
  std::string_view expected;  // "ok" or the whole message
};

// A span takes tables of any length without copying, and the trace prints the input because rows
// have no names.
void check_rows(std::span<const Row> rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(read_with(row.reader, row.input), row.expected);
  }
}

// Records can be written as an object or as an array in field order. Unknown keys are ignored,
// while extra array elements are refused.
TEST(AlgebraJsonReader, RecordsByKeyAndByPosition) {
  // A schema needs arena, statements and rules, and the first one missing in that order is
  // reported, even if others are missing too. The later fields may be left out, but null is not a
  // substitute. Keys of names are u32 numbers in quotes: "-0" counts as zero, "3a" is no number,
  // and a number of any length outside the range gets the range message. A rule's order may be
  // null or absent, and a quoted decimal such as "-1.5" is accepted where a bare 1.5 is not.
  const Row rows[] = {
      {Reader::Schema, R"({"arena":{"shapes":[]},"statements":[],"rules":[],"comment":1})", "ok"},
      {Reader::Schema, R"({"statements":[],"rules":[]})", "missing field `arena`"},
      {Reader::Schema, R"({"rules":[]})", "missing field `arena`"},
      {Reader::Schema, R"([{"shapes":[]},[],[]])", "ok"},
      {Reader::Schema, R"([{"shapes":[]},[]])", "invalid length 2, expected struct Schema with 6 elements"},
      {Reader::Schema, R"([{"shapes":[]},[],[],{},{},{"decls":[]},7])",
       "invalid length 7, expected fewer elements in array"},
      {Reader::Schema, R"({"arena":{"shapes":[]},"statements":[],"rules":[],"prefixes":null})",
       "invalid type: null, expected struct Prefixes"},
      {Reader::Schema, R"({"arena":{"shapes":[]},"statements":[],"rules":[],"names":[]})",
       "invalid type: sequence, expected a map"},
      {Reader::Schema, R"({"arena":{"shapes":[]},"statements":[],"rules":[],"names":null})",
       "invalid type: null, expected a map"},
      {Reader::Schema, R"({"arena":{"shapes":[]},"statements":[],"rules":[],"names":{"x":[]}})",
       "invalid value: expected key to be a number in quotes"},
      {Reader::Schema, R"({"arena":{"shapes":[]},"statements":[],"rules":[],"names":{"3a":[]}})",
       "invalid value: expected key to be a number in quotes"},
      {Reader::Schema, R"({"arena":{"shapes":[]},"statements":[],"rules":[],"names":{"4294967296":[]}})",
       "invalid value: integer `4294967296`, expected u32"},
      {Reader::Schema, R"({"arena":{"shapes":[]},"statements":[],"rules":[],"names":{"-0":[]}})", "ok"},
      {Reader::Schema, R"({"arena":{"shapes":[]},"statements":[],"rules":[],"names":{"-99999999999999999999":[]}})",
       "invalid value: integer `-99999999999999999999`, expected u32"},
      {Reader::Schema, R"({"arena":{"shapes":[]},"statements":[],"rules":[],"sources":{"1":{"type":"uri","value":"urn:a"}}})",
       "ok"},
      {Reader::Schema, "5", "invalid type: integer `5`, expected struct Schema"},
      {Reader::Schema, R"({"arena":{"shapes":[]},"statements":[{"shape":1}],"rules":[]})",
       "missing field `selector`"},
      {Reader::Rule, R"({"selector":{"HasOut":{"value":"urn:p"}},"conditions":[],"head":{"Sparql":{"query":"q"}},"deactivated":false})",
       "ok"},
      {Reader::Rule, R"({"selector":{"HasOut":{"value":"urn:p"}},"conditions":[],"head":{"Sparql":{"query":"q"}},"order":null,"deactivated":false})",
       "ok"},
      {Reader::Rule, R"({"selector":{"HasOut":{"value":"urn:p"}},"conditions":[],"head":{"Sparql":{"query":"q"}},"order":1.5,"deactivated":false})",
       "invalid type: floating point `1.5`, expected i64"},
      {Reader::Rule, R"({"selector":{"HasOut":{"value":"urn:p"}},"conditions":[],"head":{"Sparql":{"query":"q"}},"order":9223372036854775808,"deactivated":false})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {Reader::Rule, R"({"selector":{"HasOut":{"value":"urn:p"}},"conditions":[],"head":{"Sparql":{"query":"q"}},"order":"-1.5","deactivated":false})",
       "ok"},
      {Reader::Rule, R"({"selector":{"HasOut":{"value":"urn:p"}},"conditions":[],"head":{"Sparql":{"query":"q"}},"order":"1e3","deactivated":false})",
       "invalid value: string `1e3`, expected a decimal"},
      {Reader::Rule, R"({"selector":{"HasOut":{"value":"urn:p"}},"conditions":[],"head":{"Sparql":{"query":"q"}}})",
       "missing field `deactivated`"},
      {Reader::Rule, R"([{"HasOut":{"value":"urn:p"}},[],{"Sparql":["q"]},null])",
       "invalid length 4, expected struct Rule with 5 elements"},
      {Reader::Rule, R"([{"HasOut":{"value":"urn:p"}},[],{"Sparql":["q"]},null,true])", "ok"},
      {Reader::Prefixes, R"({"decls":[["ex","urn:ex:"]]})", "ok"},
      {Reader::Prefixes, R"({"decls":[["ex"]]})", "invalid length 1, expected a tuple of size 2"},
      {Reader::Prefixes, R"({"decls":[["a","b","c"]]})", "invalid length 3, expected fewer elements in array"},
      {Reader::Prefixes, R"({"decls":["ex"]})", R"(invalid type: string "ex", expected a tuple of size 2)"},
      {Reader::Prefixes, R"({"decls":[[1,"b"]]})", "invalid type: integer `1`, expected a string"},
  };
  // The messages are compared whole, so any change of wording in the readers shows up here.
  check_rows(rows);
}

// A variant is written as its bare name or as an object with that name as its single key; the
// payload then follows the rules of its kind.
TEST(AlgebraJsonReader, EnumerationsAndTheirPayloads) {
  // A bare name works only for variants without a payload; otherwise the message names the kind
  // that was expected: newtype, tuple or struct. Names are case sensitive, so "top" is unknown.
  // Ids must be whole numbers from 0 to 4294967295: 2.0 and "3" are refused for their type, -1 for
  // its value. An empty array given to a tuple variant is reported as null. Count refuses an array
  // in this reader, whereas the node kind set accepts one with exactly three elements.
  const Row rows[] = {
      {Reader::Shape, R"({"Top":null})", "ok"},
      {Reader::Shape, R"({"Top":{}})", "invalid type: map, expected unit"},
      {Reader::Shape, R"("Not")", "invalid type: unit variant, expected newtype variant"},
      {Reader::Shape, R"("Annotated")", "invalid type: unit variant, expected struct variant"},
      {Reader::Shape, R"("Eq")", "invalid type: unit variant, expected tuple variant"},
      {Reader::Shape, R"({})", "invalid value: map, expected map with a single key"},
      {Reader::Shape, R"({"Top":null,"Pending":null})", "invalid value: map, expected map with a single key"},
      {Reader::Shape, "7", "invalid type: integer `7`, expected string or map"},
      {Reader::Shape, "true", "invalid type: boolean `true`, expected string or map"},
      {Reader::Shape, R"("Unknown")",
       "unknown variant `Unknown`, expected one of `Annotated`, `Top`, `Pending`, `TestConst`, "
       "`TestType`, `TestKind`, `Closed`, `Eq`, `Disj`, `Lt`, `Le`, `UniqueLang`, `Not`, `And`, "
       "`Or`, `Count`, `Sparql`, `Expression`"},
      {Reader::Shape, R"("top")", "unknown variant `top`, expected one of `Annotated`, `Top`, `Pending`, "
                                  "`TestConst`, `TestType`, `TestKind`, `Closed`, `Eq`, `Disj`, `Lt`, `Le`, "
                                  "`UniqueLang`, `Not`, `And`, `Or`, `Count`, `Sparql`, `Expression`"},
      {Reader::QueryKind, R"("Construct")", "unknown variant `Construct`, expected `Ask` or `Select`"},
      {Reader::RuleHead, R"("Nope")", "unknown variant `Nope`, expected `Triple` or `Sparql`"},
      {Reader::Path, R"("Plus")", "unknown variant `Plus`, expected one of `Id`, `Pred`, `Inverse`, `Seq`, `Alt`, `Star`"},
      {Reader::Shape, R"({"Not":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {Reader::Shape, R"({"Not":-1})", "invalid value: integer `-1`, expected u32"},
      {Reader::Shape, R"({"Not":2.0})", "invalid type: floating point `2.0`, expected u32"},
      {Reader::Shape, R"({"Not":"3"})", R"(invalid type: string "3", expected u32)"},
      {Reader::ShapeId, "4294967295", "ok"},
      {Reader::Shape, R"({"Eq":[]})", "invalid type: null, expected tuple variant Shape::Eq"},
      {Reader::Shape, R"({"Eq":["Id"]})", "invalid length 1, expected tuple variant Shape::Eq with 2 elements"},
      {Reader::Shape, R"({"Eq":["Id",{"value":"urn:b"},3]})", "invalid length 3, expected fewer elements in array"},
      {Reader::Shape, R"({"Lt":{"path":"Id"}})", "invalid type: map, expected tuple variant"},
      {Reader::Selector, R"({"HasPath":[]})", "invalid type: null, expected tuple variant Selector::HasPath"},
      {Reader::Selector, R"({"HasPath":["Id",3]})", "ok"},
      {Reader::Shape, R"({"Count":["Id",null,null,0]})", "invalid type: sequence, expected struct variant"},
      {Reader::Shape, R"({"Count":{"path":"Id","qualifier":0}})", "ok"},
      {Reader::Shape, R"({"Count":{"min":1,"qualifier":0}})", "missing field `path`"},
      {Reader::Shape, R"({"Count":{"path":"Id","min":-2,"qualifier":0}})", "invalid value: integer `-2`, expected u64"},
      {Reader::Shape, R"({"Annotated":{"severity":"Info","shape":2}})", "ok"},
      {Reader::Shape, R"({"Annotated":{"severity":"Info","messages":null,"shape":2}})",
       "invalid type: null, expected a sequence"},
      {Reader::Shape, R"({"Annotated":{"severity":{"Custom":"urn:x"},"shape":2}})",
       R"(invalid type: string "urn:x", expected an IRI object)"},
      {Reader::Shape, R"({"TestKind":[true,false,true]})", "ok"},
      {Reader::Shape, R"({"TestKind":[true,false]})", "invalid length 2, expected struct NodeKindSet with 3 elements"},
      {Reader::Shape, R"({"TestKind":{"iri":true,"blank":1,"literal":true}})", "invalid type: integer `1`, expected a boolean"},
      {Reader::Shape, R"({"TestType":{"NumericRange":{"lo":null}}})", "ok"},
      {Reader::Shape, R"({"TestType":{"NumericRange":{"lo":[{"value":"5"},true]}}})", "ok"},
      {Reader::Shape, R"({"TestType":{"Pattern":{"regex":"a"}}})", "missing field `flags`"},
      {Reader::Shape, R"({"TestType":{"Pattern":{"regex":"a","flags":null}}})", "invalid type: null, expected a string"},
      {Reader::Shape, R"({"Expression":{"Filter":{"input":"This"}}})", "missing field `shape`"},
  };
  // Optional fields differ here: lo and messages may be absent, yet messages must not be null
  // while lo may be.
  check_rows(rows);
}

// A term must be an object with type and value; unlike records, it has no positional form. The
// contents are checked as well, so a well-formed object can still be refused.
TEST(AlgebraJsonReader, TermObjects) {
  // A literal may carry a language or a datatype, not both, and rdf:langString without a language
  // is refused too. A language tag has no length limit on its parts, as "abcdefghi" shows, but it
  // may not start with a digit or end in a hyphen. IRIs need a scheme, and the check applies to
  // datatypes in the same way.
  const Row rows[] = {
      {Reader::Term, R"({"type":"uri","value":"urn:a","extra":[1]})", "ok"},
      {Reader::Term, R"({"type":"literal","value":"x","language":"en-GB"})", "ok"},
      {Reader::Term, R"({"value":"x"})", "missing field `type`"},
      {Reader::Term, R"({"type":"uri"})", "missing field `value`"},
      {Reader::Term, R"({"type":"triple","value":"x"})",
       "unknown variant `triple`, expected one of `uri`, `bnode`, `literal`"},
      {Reader::Term, R"({"type":"uri","value":"no scheme"})", "no scheme in IRI <no scheme>"},
      {Reader::Term, R"({"type":"bnode","value":"a b"})", R"(invalid blank node label "a b")"},
      {Reader::Term, R"({"type":"bnode","value":"a."})", R"(invalid blank node label "a.")"},
      {Reader::Term, R"({"type":"literal","value":"x","language":"not a tag"})", R"(invalid language tag "not a tag")"},
      {Reader::Term, R"({"type":"literal","value":"x","language":"en","datatype":"urn:t"})",
       "literal with both a language tag and the datatype <urn:t>"},
      {Reader::Term, R"({"type":"literal","value":"x","datatype":"http://www.w3.org/1999/02/22-rdf-syntax-ns#langString"})",
       "literal of datatype rdf:langString without a language tag"},
      {Reader::Term, R"({"type":"literal","value":5})", "invalid type: integer `5`, expected a string"},
      {Reader::Term, R"(["uri","urn:a"])", "invalid type: sequence, expected an RDF term object"},
      // Whatever the loaders put into a term reads back: an IRI with a scheme
      // and no character that IRIs may never hold, a tag of letters and digits.
      {Reader::Term, R"({"type":"uri","value":"urn:a#b#c"})", "ok"},
      {Reader::Term, R"({"type":"uri","value":"http://ex/a?b=[c]"})", "ok"},
      {Reader::Term, R"({"type":"uri","value":"urn:a%zz"})", "ok"},
      {Reader::Term, R"({"type":"uri","value":"urn:a b"})", "character U+0020 not allowed in an IRI"},
      {Reader::Term, R"({"type":"uri","value":"urn:a<b"})", "character U+003C not allowed in an IRI"},
      {Reader::Term, R"({"type":"uri","value":""})", "empty IRI"},
      {Reader::Term, R"({"type":"literal","value":"x","datatype":"urn:t#a#b"})", "ok"},
      {Reader::Term, R"({"type":"literal","value":"x","datatype":"urn:t|"})", "character U+007C not allowed in an IRI"},
      {Reader::Term, R"({"type":"literal","value":"x","language":"abcdefghi"})", "ok"},
      {Reader::Term, R"({"type":"literal","value":"x","language":"en-a-b"})", "ok"},
      {Reader::Term, R"({"type":"literal","value":"x","language":"en-"})", R"(invalid language tag "en-")"},
      {Reader::Term, R"({"type":"literal","value":"x","language":"1en"})", R"(invalid language tag "1en")"},
  };
  check_rows(rows);
  // Naming xsd:string explicitly gives the same term as leaving the datatype out; otherwise two
  // spellings of one literal would compare unequal.
  auto plain = deserialize_term(
      JsonValue::parse(R"({"type":"literal","value":"x","datatype":"http://www.w3.org/2001/XMLSchema#string"})"));
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, rdf::Term::literal("x"));
}

// A hostile tree nested past the limit is refused, whichever type recurses.
TEST(AlgebraJsonReader, NestingDepthIsBounded) {
  // Writes the opening text n times, then the inner text, then the closing text n times. With n =
  // 2 and the arguments used below, this gives {"Inverse":{"Inverse":"Id"}}.
  auto nest = [](std::string_view open, std::string_view inner, std::string_view close, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += open;
    text += inner;
    for (int i = 0; i < n; ++i) text += close;
    return text;
  };
  // Built as a tree directly, so the text pre-scan does not stop it first.
  const int deep = static_cast<int>(kMaxJsonDepth) + 10;
  // Each starting value is valid by itself, so depth is the only reason for a refusal.
  JsonValue path = "Id";
  JsonValue value_type = "Any";
  JsonValue expr = "This";
  // Puts node one level deeper, under tag. The tags And and Union take lists, so those get an
  // array as well, and each wrap then adds two levels of JSON.
  auto wrap = [](JsonValue& node, const char* tag, bool in_array) {
    JsonValue outer = JsonValue::object();
    // A reference into outer, so node has to be moved into it before outer is moved back into node
    // at the end.
    JsonValue& payload = outer[tag];
    if (in_array) {
      payload = JsonValue::array();
      payload.push_back(std::move(node));
    } else {
      payload = std::move(node);
    }
    node = std::move(outer);
  };
  // Building from the inside out needs no recursion, whatever the depth.
  for (int i = 0; i < deep; ++i) {
    wrap(path, "Star", false);
    wrap(value_type, "And", true);
    wrap(expr, "Union", true);
  }
  // The same wording that the text parser uses for its own depth check.
  std::string limit = "json nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
  // Path, ValueType and NodeExpr each contain themselves, so each of them has to enforce the limit
  // while it descends.
  EXPECT_EQ(outcome(deserialize<Path>(std::move(path))), limit);
  EXPECT_EQ(outcome(deserialize<ValueType>(std::move(value_type))), limit);
  EXPECT_EQ(outcome(deserialize<NodeExpr>(std::move(expr))), limit);

  // Within the limit it reads.
  std::string shallow = nest(R"({"Inverse":)", R"("Id")", "}", 500);
  EXPECT_EQ(read_with(Reader::Path, shallow), "ok");
}

}  // namespace
}  // namespace vezuzo::algebra::json
