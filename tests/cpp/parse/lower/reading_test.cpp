// The shapes-graph reading operations: typed readings of literals, RDF
// lists (malformed and cyclic ones included), typing and class membership.

#include <gtest/gtest.h>

#include "lowering_fixture.h"
#include "parse/lower/parameter_values.h"
#include "parse/lower/reading.h"

namespace vezuzo::parse::lower {
namespace {

using testing::load_turtle;

rdf::Term ex(std::string_view local) { return rdf::Term::iri("http://example.org/" + std::string(local)); }

// Keeps only the text of each term, so an IRI and a literal with the same text compare equal here.
std::vector<std::string> values(const std::vector<rdf::Term>& terms) {
  std::vector<std::string> out;
  for (const rdf::Term& t : terms) out.emplace_back(t.value());
  return out;
}

// Integer-typed literals by their value after collapsing blanks; simple
// literals by their text, blanks kept; past 64 bits the largest count.
TEST(ShapesGraphReading, IntegerObjectReadsNonNegativeIntegerValues) {
  // In the raw string the \t of ex:m is still an escape when it reaches the Turtle parser, which
  // turns it into a tab. The same digits can be read or refused depending on the type: " 5" is
  // refused as a simple literal, while " 5\t" is 5 as xsd:integer.
  ParsedRdf doc = load_turtle(R"(
    ex:s ex:a "5" ; ex:b "+5" ; ex:c "5"^^xsd:string ; ex:d "-1" ; ex:e " 5" ; ex:f "5.0" ;
         ex:g "" ; ex:h "18446744073709551616" ; ex:i "18446744073709551615" ; ex:j "+" ;
         ex:k ex:iri ; ex:l "5"@en ; ex:m " 5\t"^^xsd:integer ; ex:n "-99999999999999999999"^^xsd:integer ;
         ex:o 99999999999999999999 ; ex:p "10000000000000000000"^^xsd:unsignedLong ; ex:q "5"^^xsd:decimal ;
         ex:r "300"^^xsd:byte ; ex:s "-0"^^xsd:integer ; ex:t "1 2"^^xsd:integer .)");
  // This is 2^64 - 1. ex:i states it exactly, while ex:h is one larger and is capped to it, so
  // both rows expect the same number.
  constexpr std::uint64_t kLargest = 18446744073709551615ull;
  struct Row {
    const char* predicate;
    // Empty means that no count can be read, which differs from zero: "-0" gives 0 and "-1" gives
    // nothing. "5"^^xsd:decimal is empty although its value is whole, and "300"^^xsd:byte because
    // it lies outside its type.
    std::optional<std::uint64_t> expected;
  } rows[] = {{"a", 5},  {"b", 5},  {"c", 5},  {"d", {}}, {"e", {}}, {"f", {}},
              {"g", {}}, {"h", kLargest}, {"i", kLargest}, {"j", {}}, {"k", {}},
              {"l", {}}, {"m", 5}, {"n", {}}, {"o", kLargest}, {"p", 10000000000000000000ull},
              {"q", {}}, {"r", {}}, {"s", 0}, {"t", {}}, {"missing", {}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.predicate);
    EXPECT_EQ(integer_object(doc, ex("s"), ex(row.predicate)), row.expected);
  }
}

// sh:order: any numeric literal by its exact value; NaN and the infinities
// order nothing.
TEST(ShapesGraphReading, OrderValues) {
  // The bare 1e0 is an xsd:double in Turtle and 1.50 an xsd:decimal. Doubles and floats are
  // expected as the decimal that was written, 0.1, not as the binary fraction nearest to it, and
  // trailing zeros go, so 1.50 becomes 1.5.
  ParsedRdf doc = load_turtle(R"(
    ex:s ex:a 10 ; ex:b "+3" ; ex:c 1.50 ; ex:d 1e0 ; ex:e "0.1"^^xsd:double ; ex:f "0.1"^^xsd:float ;
         ex:g " -2.5 "^^xsd:decimal ; ex:h 99999999999999999999 ; ex:i "NaN"^^xsd:double ;
         ex:j "INF"^^xsd:float ; ex:k "first" ; ex:l ex:one ; ex:m "1"^^xsd:boolean ; ex:n "1"@en ;
         ex:o "1.5" ; ex:p " 1" .)");
  struct Row {
    const char* predicate;
    const char* expected;  // the decimal's text; none when it orders nothing
  } rows[] = {{"a", "10"}, {"b", "3"},  {"c", "1.5"},     {"d", "1"},  {"e", "0.1"},
              {"f", "0.1"}, {"g", "-2.5"}, {"h", "99999999999999999999"}, {"i", nullptr},
              {"j", nullptr}, {"k", nullptr}, {"l", nullptr}, {"m", nullptr}, {"n", nullptr},
              {"o", "1.5"}, {"p", nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.predicate);
    auto term = single_object(doc, ex("s"), ex(row.predicate));
    // Each predicate in the table has a value, so an empty order below comes from order_value and
    // not from a missing triple.
    ASSERT_TRUE(term);
    auto order = order_value(*term);
    // A null expected text is turned into nullopt first, because a std::string must not be built
    // from a null pointer.
    EXPECT_EQ(order ? std::optional<std::string>(order->to_string()) : std::nullopt,
              row.expected ? std::optional<std::string>(row.expected) : std::nullopt);
  }
}

// xsd:boolean by its value after collapsing blanks; the simple literal by its text.
TEST(ShapesGraphReading, TrueObjectIsAnXsdBooleanTrue) {
  ParsedRdf doc = load_turtle(R"(
    ex:s ex:a "true" ; ex:b "true"@en ; ex:c true ; ex:d "True" ; ex:e "1"^^xsd:boolean ; ex:f ex:true ;
         ex:g " true\n"^^xsd:boolean ; ex:h "0"^^xsd:boolean ; ex:i " true" ; ex:j "1" ; ex:k "yes"^^xsd:boolean .)");
  for (const char* on : {"a", "c", "e", "g"}) {
    SCOPED_TRACE(on);
    EXPECT_TRUE(is_true_object(doc, ex("s"), ex(on)));
  }
  // ex:j and ex:e differ only in their type: "1" is true as xsd:boolean but not as a simple
  // literal. A property without a value is off too.
  for (const char* off : {"b", "d", "f", "h", "i", "j", "k", "missing"}) {
    SCOPED_TRACE(off);
    EXPECT_FALSE(is_true_object(doc, ex("s"), ex(off)));
  }
}

// Reading is lenient where rdf_list_problem is strict: a broken list gives the members that can be
// reached, and reading must end on a cycle.
TEST(ShapesGraphReading, ListsWellFormedMalformedAndCyclic) {
  ParsedRdf doc = load_turtle(R"(
    ex:s ex:list ( ex:a ex:b ex:c ) ; ex:empty () .
    ex:n1 rdf:first ex:a ; rdf:rest ex:n2 . ex:n2 rdf:rest ex:n3 . ex:n3 rdf:first ex:c ; rdf:rest rdf:nil .
    ex:m1 rdf:first ex:a ; rdf:rest ex:m2 . ex:m2 rdf:first ex:b .
    ex:c1 rdf:first ex:a ; rdf:rest ex:c2 . ex:c2 rdf:first ex:b ; rdf:rest ex:c1 .
    ex:self rdf:first ex:a ; rdf:rest ex:self .
    ex:lit rdf:first ex:a ; rdf:rest "tail" .)");
  auto head = single_object(doc, ex("s"), ex("list"));
  ASSERT_TRUE(head);
  using V = std::vector<std::string>;
  const std::string e = "http://example.org/";
  EXPECT_EQ(values(read_rdf_list(doc, *head)), (V{e + "a", e + "b", e + "c"}));
  EXPECT_EQ(values(read_rdf_list(doc, *single_object(doc, ex("s"), ex("empty")))), V{});
  // ex:n2 has no rdf:first, so it adds no member, but its rdf:rest is still followed to ex:n3.
  EXPECT_EQ(values(read_rdf_list(doc, ex("n1"))), (V{e + "a", e + "c"}));
  // ex:m2 has no rdf:rest; the list ends there and its member b is kept.
  EXPECT_EQ(values(read_rdf_list(doc, ex("m1"))), (V{e + "a", e + "b"}));
  // Reading stops when the chain returns to a node already visited, so each member of the cycle
  // appears once.
  EXPECT_EQ(values(read_rdf_list(doc, ex("c1"))), (V{e + "a", e + "b"}));
  EXPECT_EQ(values(read_rdf_list(doc, ex("self"))), (V{e + "a"}));
  // The tail is a literal, which cannot be a list node, so reading ends after the first member.
  EXPECT_EQ(values(read_rdf_list(doc, ex("lit"))), (V{e + "a"}));
  EXPECT_EQ(values(read_rdf_list(doc, rdf::Term::literal("x"))), V{});
}

TEST(ShapesGraphReading, TypesAndClassMembership) {
  ParsedRdf doc = load_turtle(R"(
    ex:x a ex:A . ex:A rdfs:subClassOf ex:B . ex:B rdfs:subClassOf ex:C .
    ex:y a ex:D . ex:D rdfs:subClassOf [ rdfs:subClassOf ex:E ] .
    ex:z a ex:P . ex:P rdfs:subClassOf ex:Q . ex:Q rdfs:subClassOf ex:P .)");
  const std::string e = "http://example.org/";
  // Membership follows rdfs:subClassOf over more than one step: ex:x is an A, A is under B, and B
  // is under C.
  EXPECT_TRUE(is_instance_of(doc, ex("x"), e + "C"));
  EXPECT_TRUE(is_instance_of(doc, ex("x"), e + "A"));
  EXPECT_FALSE(is_instance_of(doc, ex("x"), e + "x"));
  // The way from ex:D to ex:E leads through a blank node, and the superclass walk does not pass
  // through it.
  EXPECT_FALSE(is_instance_of(doc, ex("y"), e + "E"));
  // ex:P and ex:Q are subclasses of each other, so looking for a class that is not there must
  // still come to an end.
  EXPECT_FALSE(is_instance_of(doc, ex("z"), e + "R"));
  EXPECT_TRUE(is_instance_of(doc, ex("z"), e + "Q"));
  EXPECT_TRUE(has_rdf_type(doc, ex("x"), e + "A"));
  // has_rdf_type looks only at the stated types, so the superclass B does not count, whereas
  // is_instance_of would accept it.
  EXPECT_FALSE(has_rdf_type(doc, ex("x"), e + "B"));
}

TEST(ShapesGraphReading, NonVocabularyPropertiesAndLiteralTexts) {
  ParsedRdf doc = load_turtle(R"(
    ex:n sh:path ex:p ; rdf:type ex:T ; rdfs:label "l" ; owl:sameAs ex:m ; ex:f ( 1 ) .)");
  auto props = non_vocabulary_properties(doc, ex("n"));
  // The sh:, rdf:, rdfs: and owl: properties are left out, which leaves ex:f alone of the five.
  ASSERT_EQ(props.size(), 1u);
  EXPECT_EQ(props[0].first, "http://example.org/f");
  // The IRI in the middle is skipped and the language tag is dropped, so three terms give two
  // texts.
  EXPECT_EQ(literal_texts({rdf::Term::literal("en"), ex("x"), rdf::Term::lang_literal("de", "en")}),
            (std::vector<std::string>{"en", "de"}));
  EXPECT_FALSE(single_object(doc, ex("n"), ex("missing")));
  EXPECT_FALSE(as_node(rdf::Term::literal("x")));
  EXPECT_EQ(rdf_type_iri(), "http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
  EXPECT_EQ(rdfs_sub_class_of_iri(), "http://www.w3.org/2000/01/rdf-schema#subClassOf");
}

TEST(ShapesGraphReading, NodeExprHasFunctionLooksThroughFiltersAndLists) {
  using algebra::NodeExpr;
  auto fn = NodeExpr::make_function(ex("f"), {});
  // The function call sits two levels down, inside a union that is inside a filter, so a check of
  // the outermost expression alone would miss it.
  auto nested = NodeExpr::make_filter(
      NodeExpr::make_union({NodeExpr::make_constant(ex("a")), fn}), 0);
  EXPECT_TRUE(node_expr_has_function(nested));
  EXPECT_FALSE(node_expr_has_function(NodeExpr::make_filter(NodeExpr::make_this(), 0)));
  EXPECT_FALSE(node_expr_has_function(NodeExpr::make_path(algebra::Path::pred(ex("p")))));
}

TEST(ShapesGraphReading, NodeTextsSortIrisBeforeBlankNodesPrefixFirst) {
  EXPECT_EQ(node_text(ex("a")), "<http://example.org/a>");
  EXPECT_EQ(node_text(rdf::Term::blank("b1")), "_:b1");
  // The comparison is on the written form, and '<' comes before '_' in ASCII, so an IRI precedes a
  // blank node even when its name is later in the alphabet.
  EXPECT_TRUE(node_text_less(ex("z"), rdf::Term::blank("a")));
  EXPECT_TRUE(node_text_less(rdf::Term::blank("b"), rdf::Term::blank("b1")));
  // "<…/a-b>" sorts before "<…/a>": '-' is below '>'.
  EXPECT_TRUE(node_text_less(ex("a-b"), ex("a")));
}

}  // namespace
}  // namespace vezuzo::parse::lower
