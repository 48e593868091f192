// The syntax of constraint parameters: a value of the wrong kind, or a second
// value where one is read, makes the shapes graph invalid with an error that
// names the parameter, the value and the shape; values that read as what the
// parameter takes lower without one.

#include <gtest/gtest.h>

#include "lowering_fixture.h"
#include "parse/lower/parameter_syntax.h"

namespace vezuzo::parse::lower {
namespace {

using testing::dump_lowering;
using testing::load_turtle;

// Written out in full because diagnostics show datatypes as complete IRIs, not with the xsd:
// prefix.
constexpr const char* kXsd = "http://www.w3.org/2001/XMLSchema#";

std::string xsd_literal(const char* lexical, const char* type) {
  return "\"" + std::string(lexical) + "\"^^<" + kXsd + type + ">";
}

// One shapes graph that must be rejected, together with the message that must come out of it.
struct IllFormed {
  const char* name;
  const char* turtle;  // the shape is ex:S
  // Compared as a prefix of the message. The rows about blank nodes rely on this and stop at "_:",
  // because the label that follows is not fixed by the test.
  std::string error;   // the whole diagnostic, its node left out
};

// Turtle gives bare tokens a datatype, so -1 is reported as xsd:integer, 1.0 as xsd:decimal and
// true as xsd:boolean, while a quoted string is reported without a type. The range of the datatype
// counts too: "300"^^xsd:byte fails because a byte ends at 127, although 300 is a non-negative
// integer. A negative number stays an error however large it is, whereas a positive count past 64
// bits is accepted, as the tables further down show.
const IllFormed kIllFormed[] = {
    {"count as a word", "ex:S sh:path ex:p ; sh:minCount \"one\" .",
     "sh:minCount value \"one\" is not a non-negative integer"},
    {"negative length", "ex:S sh:path ex:p ; sh:minLength -1 .",
     "sh:minLength value " + xsd_literal("-1", "integer") + " is not a non-negative integer"},
    {"IRI as a count", "ex:S sh:path ex:p ; sh:maxCount ex:two .",
     "sh:maxCount value <http://example.org/two> is not a non-negative integer"},
    {"decimal count", "ex:S sh:path ex:p ; sh:maxCount 1.0 .",
     "sh:maxCount value " + xsd_literal("1.0", "decimal") + " is not a non-negative integer"},
    {"count out of its type", "ex:S sh:path ex:p ; sh:maxLength \"300\"^^xsd:byte .",
     "sh:maxLength value " + xsd_literal("300", "byte") + " is not a non-negative integer"},
    {"count with a language tag", "ex:S sh:path ex:p ; sh:minCount \"1\"@en .",
     "sh:minCount value \"1\"@en is not a non-negative integer"},
    {"negative qualified count", "ex:S sh:path ex:p ; sh:qualifiedValueShape ex:Q ; sh:qualifiedMinCount -2 .",
     "sh:qualifiedMinCount value " + xsd_literal("-2", "integer") + " is not a non-negative integer"},
    {"two maximum counts", "ex:S sh:path ex:p ; sh:maxCount 1, 2 .",
     "sh:maxCount has more than one value (" + xsd_literal("1", "integer") + ", " +
         xsd_literal("2", "integer") + ")"},
    {"two lower bounds", "ex:S sh:minInclusive 1, 2 .",
     "sh:minInclusive has more than one value (" + xsd_literal("1", "integer") + ", " +
         xsd_literal("2", "integer") + ")"},
    {"literal class", "ex:S sh:class \"ex:C\" .", "sh:class value \"ex:C\" is not an IRI or blank node"},
    {"literal datatype", "ex:S sh:datatype \"xsd:string\" .", "sh:datatype value \"xsd:string\" is not an IRI"},
    {"blank datatype", "ex:S sh:datatype [] .", "sh:datatype value _:"},
    {"unknown node kind", "ex:S sh:nodeKind ex:Other .",
     "sh:nodeKind value <http://example.org/Other> is not one of sh:IRI, sh:BlankNode, sh:Literal, "
     "sh:BlankNodeOrIRI, sh:BlankNodeOrLiteral, sh:IRIOrLiteral"},
    {"IRI bound", "ex:S sh:maxExclusive ex:ten .", "sh:maxExclusive value <http://example.org/ten> is not a literal"},
    {"number as a pattern", "ex:S sh:pattern 5 .",
     "sh:pattern value " + xsd_literal("5", "integer") + " is not a string literal"},
    {"two flags", "ex:S sh:pattern \"a\" ; sh:flags \"i\", \"m\" .",
     "sh:flags has more than one value (\"i\", \"m\")"},
    {"languageIn not a list", "ex:S sh:languageIn \"en\" .",
     "sh:languageIn value \"en\" is not a well-formed list: a literal \"en\" where a list node should be"},
    {"languageIn member", "ex:S sh:languageIn ( \"en\" ex:de ) .",
     "sh:languageIn member <http://example.org/de> is not a string literal"},
    {"in not a list", "ex:S sh:in ex:values .",
     "sh:in value <http://example.org/values> is not a well-formed list: list node <http://example.org/values> "
     "has 0 rdf:first and 0 rdf:rest values, not one of each"},
    {"in on a cycle", "ex:S sh:in ex:l1 . ex:l1 rdf:first 1 ; rdf:rest ex:l2 . ex:l2 rdf:first 2 ; rdf:rest ex:l1 .",
     "sh:in value <http://example.org/l1> is not a well-formed list: its rdf:rest chain comes back to "
     "<http://example.org/l1>"},
    {"closed as a word", "ex:S sh:closed \"yes\" .",
     "sh:closed value \"yes\" is not an xsd:boolean literal (true or false)"},
    {"uniqueLang as a number", "ex:S sh:path ex:p ; sh:uniqueLang 1 .",
     "sh:uniqueLang value " + xsd_literal("1", "integer") + " is not an xsd:boolean literal (true or false)"},
    {"boolean out of its type", "ex:S sh:path ex:p ; sh:uniqueLang \"yes\"^^xsd:boolean .",
     "sh:uniqueLang value " + xsd_literal("yes", "boolean") + " is not an xsd:boolean literal (true or false)"},
    {"deactivated as a string", "ex:S sh:deactivated \"1\" ; sh:datatype xsd:string .",
     "sh:deactivated value \"1\" is not an xsd:boolean literal (true or false)"},
    {"deactivated twice", "ex:S sh:deactivated true, false .",
     "sh:deactivated has more than one value (" + xsd_literal("true", "boolean") + ", " +
         xsd_literal("false", "boolean") + ")"},
    {"disjoint qualifiers as a string",
     "ex:S sh:path ex:p ; sh:qualifiedValueShape ex:Q ; sh:qualifiedValueShapesDisjoint \"TRUE\" .",
     "sh:qualifiedValueShapesDisjoint value \"TRUE\" is not an xsd:boolean literal (true or false)"},
    {"literal node", "ex:S sh:node \"ex:T\" .", "sh:node value \"ex:T\" is not an IRI or blank node"},
    {"literal property", "ex:S sh:property 1 .",
     "sh:property value " + xsd_literal("1", "integer") + " is not an IRI or blank node"},
    {"literal not", "ex:S sh:not \"x\" .", "sh:not value \"x\" is not an IRI or blank node"},
    {"literal qualified shape", "ex:S sh:path ex:p ; sh:qualifiedValueShape \"Q\" ; sh:qualifiedMinCount 1 .",
     "sh:qualifiedValueShape value \"Q\" is not an IRI or blank node"},
    {"literal in and", "ex:S sh:and ( ex:A \"B\" ) .", "sh:and member \"B\" is not an IRI or blank node"},
    {"or not a list", "ex:S sh:or ex:A . ex:A sh:datatype xsd:string .",
     "sh:or value <http://example.org/A> is not a well-formed list: list node <http://example.org/A> has 0 "
     "rdf:first and 0 rdf:rest values, not one of each"},
    {"xone with two rests", "ex:S sh:xone ex:l . ex:l rdf:first ex:A ; rdf:rest rdf:nil, ex:m .",
     "sh:xone value <http://example.org/l> is not a well-formed list: list node <http://example.org/l> has 1 "
     "rdf:first and 2 rdf:rest values, not one of each"},
    {"literal equals", "ex:S sh:path ex:p ; sh:equals \"ex:q\" .", "sh:equals value \"ex:q\" is not an IRI"},
    {"blank lessThan", "ex:S sh:path ex:p ; sh:lessThan _:q .", "sh:lessThan value _:"},
    {"ignored literal", "ex:S sh:closed true ; sh:ignoredProperties ( \"ex:p\" ) .",
     "sh:ignoredProperties member \"ex:p\" is not an IRI"},
    {"literal severity", "ex:S sh:severity \"sh:Warning\" .", "sh:severity value \"sh:Warning\" is not an IRI"},
    {"literal target class", "ex:S sh:targetClass \"ex:C\" .",
     "sh:targetClass value \"ex:C\" is not an IRI or blank node"},
    {"literal target predicate", "ex:S sh:targetSubjectsOf \"ex:p\" .",
     "sh:targetSubjectsOf value \"ex:p\" is not an IRI"},
    {"two paths", "ex:S sh:path ex:p, ex:q .",
     "sh:path has more than one value (<http://example.org/p>, <http://example.org/q>)"},
    {"negative count past 64 bits", "ex:S sh:path ex:p ; sh:maxCount -99999999999999999999 .",
     "sh:maxCount value " + xsd_literal("-99999999999999999999", "integer") + " is not a non-negative integer"},
    {"spaces inside a count", "ex:S sh:path ex:p ; sh:minCount \"1 2\"^^xsd:integer .",
     "sh:minCount value " + xsd_literal("1 2", "integer") + " is not a non-negative integer"},
    {"spaced simple literal count", "ex:S sh:path ex:p ; sh:minCount \" 2 \" .",
     "sh:minCount value \" 2 \" is not a non-negative integer"},
    // A node shape has no value nodes to compare or count.
    {"lessThan on a node shape", "ex:S sh:lessThan ex:q .",
     "sh:lessThan value <http://example.org/q> is not allowed on a node shape"},
    {"lessThanOrEquals on a node shape", "ex:S sh:lessThanOrEquals ex:q .",
     "sh:lessThanOrEquals value <http://example.org/q> is not allowed on a node shape"},
    {"qualified shape on a node shape", "ex:S sh:qualifiedValueShape ex:Q ; sh:qualifiedMinCount 1 .",
     "sh:qualifiedValueShape value <http://example.org/Q> is not allowed on a node shape"},
};

// Each row is lowered on its own, and the wanted error may stand anywhere among the diagnostics;
// further diagnostics do not make the row fail.
TEST(ParameterSyntax, IllFormedValuesAreErrorsNamingParameterValueAndShape) {
  for (const IllFormed& c : kIllFormed) {
    SCOPED_TRACE(c.name);
    // The type is stated in a sentence of its own because each row begins again with ex:S as its
    // subject. Rows with sh:path therefore describe a property shape that is also typed
    // sh:NodeShape.
    std::string turtle = std::string("ex:S a sh:NodeShape .\n") + c.turtle;
    LoweringOutput out = lower_shapes(load_turtle(turtle));
    auto errors = check_shapes_graph_errors(out);
    // This has to be fatal, since *errors is read below. It leaves the whole test function, so the
    // rows after a row without any error are not run; a wrong message, checked by the EXPECT
    // further down, lets the loop go on.
    ASSERT_TRUE(errors.has_value()) << dump_lowering(out);
    // Used only in the failure text, where the "[error]" tag makes it look like a rendered
    // diagnostic; the search below compares the bare message.
    const std::string expected = "[error] " + c.error;
    bool found = false;
    for (const LoweringDiagnostic& d : out.diagnostics) {
      // Kind, message and node must agree on the same diagnostic. A warning with the right text,
      // or the right error reported on another shape, does not count, so the row also proves that
      // the error is attached to ex:S.
      if (d.kind == DiagnosticKind::Error && d.message.starts_with(c.error) &&
          d.node == std::optional<std::string>("<http://example.org/S>")) {
        found = true;
      }
    }
    EXPECT_TRUE(found) << "expected " << expected << " (<http://example.org/S>) in\n" << *errors;
  }
}

// Shapes that read as what their parameters take: no error.
const char* const kWellFormed[] = {
    "ex:S sh:path ex:p ; sh:minCount \"1\"^^xsd:int ; sh:maxCount \"2\"^^xsd:nonNegativeInteger .",
    "ex:S sh:path ex:p ; sh:minLength \"0\"^^xsd:unsignedByte ; sh:maxLength \"+5\"^^xsd:positiveInteger .",
    "ex:S sh:path ex:p ; sh:qualifiedValueShape [ sh:datatype xsd:string ] ; "
    "sh:qualifiedMinCount \"1\"^^xsd:long ; sh:qualifiedMaxCount 18446744073709551615 ; "
    "sh:qualifiedValueShapesDisjoint false .",
    "ex:S sh:path ex:p ; sh:uniqueLang \"1\"^^xsd:boolean .",
    // Simple literals the lowering has always read by their text.
    "ex:S sh:path ex:p ; sh:minCount \"1\" ; sh:maxCount \"+3\" ; sh:uniqueLang \"true\" ; sh:closed \"false\" .",
    "ex:S sh:closed \"true\"^^xsd:boolean ; sh:ignoredProperties ( rdf:type ) ; sh:deactivated \"false\"^^xsd:boolean .",
    "ex:S sh:datatype xsd:string, xsd:integer ; sh:class ex:C, _:c ; sh:nodeKind sh:IRIOrLiteral, sh:BlankNode .",
    "ex:S sh:minInclusive \"a\" ; sh:maxExclusive \"2020-01-01\"^^xsd:date .",
    "ex:S sh:pattern \"^a\", \"b\"@en ; sh:flags \"i\" ; sh:languageIn ( \"en\" \"de-AT\" ) , () .",
    "ex:S sh:in ( 1 ex:a \"x\"@en ) , () ; sh:and () ; sh:or ( ex:A _:b ) ; sh:xone ( ex:A ) .",
    "ex:S sh:node ex:A, _:n ; sh:not ex:A ; sh:property [ sh:path ex:p ] ; sh:equals ex:p ; sh:disjoint ex:q .",
    "ex:S sh:severity sh:Warning ; sh:targetClass ex:C ; sh:targetSubjectsOf ex:p ; sh:targetObjectsOf ex:q ; "
    "sh:targetNode \"lit\", ex:n .",
    // A deactivated shape is not read: only its sh:deactivated value is.
    "ex:S sh:deactivated true ; sh:minCount \"one\" ; sh:datatype \"x\" ; sh:path ex:p, ex:q .",
    // Read by their XSD value: blanks collapse, and xsd:integer has no bound.
    "ex:S sh:path ex:p ; sh:minCount \" 2 \"^^xsd:integer ; sh:maxCount \"\\t+3\\n\"^^xsd:int ; "
    "sh:maxLength 18446744073709551616 ; sh:minLength \" 0 \"^^xsd:nonNegativeInteger .",
    "ex:S sh:path ex:p ; sh:qualifiedValueShape ex:Q ; sh:qualifiedMaxCount 99999999999999999999 ; "
    "sh:qualifiedValueShapesDisjoint \" 1 \"^^xsd:boolean ; sh:uniqueLang \" true \"^^xsd:boolean .",
    "ex:S sh:closed \"\\n0 \"^^xsd:boolean ; sh:deactivated \" false\"^^xsd:boolean .",
    // Qualified counts without a qualified shape ask nothing, on a node shape too.
    "ex:S sh:qualifiedMinCount 5 ; sh:qualifiedMaxCount 2 ; sh:qualifiedValueShapesDisjoint true .",
};

// Only the absence of errors is checked here; the two tests below look at what some of these
// values turn into. In the rows a doubled backslash, as in "\\t+3\\n", reaches the Turtle text as
// the escape \t or \n, and the Turtle parser makes the tab or line break of it. The value
// 18446744073709551615 is the largest 64-bit count, and 18446744073709551616 is the first one
// beyond it.
TEST(ParameterSyntax, ValuesThatReadAsTheirKindLowerWithoutErrors) {
  for (const char* turtle : kWellFormed) {
    // The rows have no names, so the Turtle text itself identifies a failing one.
    SCOPED_TRACE(turtle);
    LoweringOutput out = lower_shapes(load_turtle(std::string("ex:S a sh:NodeShape .\n") + turtle));
    // Comparing with nullopt makes a failure print the unexpected error text, which a plain
    // has_value() check would hide.
    EXPECT_EQ(check_shapes_graph_errors(out), std::nullopt);
  }
}

// The values still read are lowered: "1"^^xsd:int is a count of one.
TEST(ParameterSyntax, DerivedIntegerCountsStillLower) {
  // The two counts use different types derived from xsd:integer, so a reading that accepted only
  // xsd:integer itself would lose a bound.
  LoweringOutput out = lower_shapes(load_turtle(
      "ex:S a sh:NodeShape ; sh:targetNode ex:x ; sh:property [ sh:path ex:p ; sh:minCount \"1\"^^xsd:int ; "
      "sh:maxCount \"2\"^^xsd:nonNegativeInteger ] ."));
  // Minimum 1 and maximum 2 on the same path come out as one counting shape, [1..2], not as two.
  // The fragment leaves out the shape id in front, so the check does not depend on how shapes are
  // numbered.
  EXPECT_NE(dump_lowering(out).find("∃[1..2] ex:p . ⊤"), std::string::npos) << dump_lowering(out);
}

// What each spelling lowers to: booleans and counts by their XSD value,
// save sh:uniqueLang, on only for the lexical form true.
TEST(ParameterSyntax, ParametersLowerByTheirValue) {
  // One spelling of a parameter and a piece of dump text that must, or must not, result from it.
  struct Row {
    const char* name;
    const char* property;  // the parameters of a property shape on ex:p
    // Whether the text has to be found or has to be missing is decided by the present field; the
    // string itself is always set, because it is passed to find().
    const char* expected;  // a fragment of the lowering, or none for absent
    bool present;
  };
  // An open bound is left blank in the notation: [2..] has no maximum and [..3] no minimum. Counts
  // past 64 bits are capped rather than wrapped, so 99999999999999999999 and 18446744073709551616
  // both show as 18446744073709551615. The deactivated rows add sh:minCount 1 so that there is a
  // constraint whose absence can be seen, and "active by 0" is their counterpart, in which the
  // same count must appear.
  const Row rows[] = {
      {"spaced count", "sh:minCount \" 2 \"^^xsd:integer", "∃[2..] ex:p . ⊤", true},
      {"signed count", "sh:maxCount \"+3\"^^xsd:short", "∃[..3] ex:p . ⊤", true},
      {"count past 64 bits", "sh:minCount 99999999999999999999", "∃[18446744073709551615..] ex:p . ⊤", true},
      {"length past 64 bits", "sh:maxLength 18446744073709551616", "length[..18446744073709551615]", true},
      {"deactivated by 1", "sh:deactivated \"1\"^^xsd:boolean ; sh:minCount 1", "∃[1..]", false},
      {"deactivated with blanks", "sh:deactivated \" true \"^^xsd:boolean ; sh:minCount 1", "∃[1..]", false},
      {"active by 0", "sh:deactivated \"0\"^^xsd:boolean ; sh:minCount 1", "∃[1..] ex:p . ⊤", true},
      {"closed by 1", "sh:closed \"1\"^^xsd:boolean", "closed{", true},
      {"uniqueLang with blanks", "sh:uniqueLang \" true \"^^xsd:boolean", "uniqueLang(ex:p)", true},
      // The W3C suite has uniqueLang "1"^^xsd:boolean leave the constraint off.
      {"uniqueLang by 1", "sh:uniqueLang \"1\"^^xsd:boolean", "uniqueLang(", false},
      {"qualified disjoint by 1",
       "sh:qualifiedValueShape ex:A ; sh:qualifiedMinCount 1 ; sh:qualifiedValueShapesDisjoint \"1\"^^xsd:boolean",
       "¬", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The row's parameters go on ex:P, which ex:S reaches through sh:property. ex:P2 is its
    // sibling on the same path and carries the qualified shape ex:B:
    // sh:qualifiedValueShapesDisjoint excludes the qualified shapes of siblings, so without ex:P2
    // there would be nothing to negate and the row that looks for "¬" could not hold. ex:P2 sets
    // no count, so it does not itself ask for the [1..] that the deactivated rows must not show.
    LoweringOutput out = lower_shapes(load_turtle(
        std::string("ex:S a sh:NodeShape ; sh:targetNode ex:x ; sh:property ex:P , ex:P2 .\n"
                    "ex:P2 sh:path ex:p ; sh:qualifiedValueShape ex:B .\n"
                    "ex:A sh:datatype xsd:string . ex:B sh:datatype xsd:integer .\n"
                    "ex:P sh:path ex:p ; ") +
        row.property + " ."));
    // Checked for the rows with an absent fragment as well: a parameter that is switched off must
    // be read without complaint, not dropped because of an error.
    EXPECT_EQ(check_shapes_graph_errors(out), std::nullopt);
    std::string dump = dump_lowering(out);
    // The result of the search is compared with the wanted answer, so one line serves both kinds
    // of row; the dump is printed when they disagree.
    EXPECT_EQ(dump.find(row.expected) != std::string::npos, row.present) << dump;
  }
}

// rdf_list_problem gives nullopt for a proper list and otherwise a text about the node where the
// chain breaks. The sh:in and sh:or rows above contain the same wording after "is not a
// well-formed list:".
TEST(ParameterSyntax, WellFormedLists) {
  // ex:l is sound at its own node and goes wrong one step later, at ex:m, which has no rdf:first.
  // ex:t has a proper end but two rdf:first values.
  ParsedRdf doc = load_turtle(
      "ex:s ex:a ( 1 2 ) ; ex:b () .\n"
      "ex:l rdf:first 1 ; rdf:rest ex:m . ex:m rdf:rest rdf:nil .\n"
      "ex:t rdf:first 1, 2 ; rdf:rest rdf:nil .");
  // The parentheses create blank nodes without a known label, so the list can only be reached
  // through the triple that points to it.
  auto head = single_object(doc, rdf::Term::iri("http://example.org/s"), rdf::Term::iri("http://example.org/a"));
  ASSERT_TRUE(head);
  EXPECT_EQ(rdf_list_problem(doc, *head), std::nullopt);
  // rdf:nil is the empty list and needs no rdf:first or rdf:rest, unlike every other list node.
  EXPECT_EQ(rdf_list_problem(doc, rdf::Term::iri(rdf::kRdfNil)), std::nullopt);
  // The text names ex:m, not the head ex:l that was passed in, which shows that the whole chain is
  // checked and the faulty node reported.
  EXPECT_EQ(rdf_list_problem(doc, rdf::Term::iri("http://example.org/l")),
            "list node <http://example.org/m> has 0 rdf:first and 1 rdf:rest values, not one of each");
  // Two rdf:first values are as wrong as none: each node must have exactly one of both properties.
  EXPECT_EQ(rdf_list_problem(doc, rdf::Term::iri("http://example.org/t")),
            "list node <http://example.org/t> has 2 rdf:first and 1 rdf:rest values, not one of each");
}

}  // namespace
}  // namespace vezuzo::parse::lower
