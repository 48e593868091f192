/*
 * Builds fixed algebra values: small helpers make terms and predicate paths, the sample functions
 * nest these into a value type, a node expression and a SPARQL constraint, and sample_schema
 * places those in shapes, statements and rules. Shapes refer to each other by their position in
 * the arena, so the order of the pushes is part of the data, and moving one changes what the ids
 * mean. Each call builds a new value, which a caller may change or move from. The writer tests
 * also rely on details here, such as shapes 0 and 1 being Top and Pending and a name being stored
 * under id 10.
 */
#pragma once
// A schema that holds every variant of every algebra type at least once
// (a self-referencing shape, empty lists, the largest counts, escapes), for
// round trips through the JSON writers and readers.

#include <cstdint>
#include <limits>
#include <string>

#include "algebra/schema.h"
#include "rdf/term.h"

namespace vezuzo::algebra::json::testing {

inline rdf::Term iri(std::string_view local) { return rdf::Term::iri("http://example.org/" + std::string(local)); }
inline Path pred(std::string_view local) { return Path::pred(iri(local)); }
// The type is only the local name, which is joined to the XSD namespace, so "integer" gives the
// datatype xsd:integer. The lexical form is passed on as given.
inline rdf::Term xsd_literal(std::string_view lexical, std::string_view type) {
  return rdf::Term::typed_literal(lexical, "http://www.w3.org/2001/XMLSchema#" + std::string(type));
}

inline ValueType sample_value_type() {
  // The two bounds differ in datatype and in inclusiveness: 1.5 as a decimal is included, 10 as an
  // integer is not. A reader that mixed up the ends or dropped a flag would give an unequal value.
  ValueType::NumericRange range{Bound{xsd_literal("1.5", "decimal"), true},
                                Bound{xsd_literal("10", "integer"), false}};
  // The optional parts are left out on one side at a time: a range without a lower bound, a length
  // without a maximum, then one without a minimum. The largest 64-bit count, 18446744073709551615,
  // would be lost in a signed integer or a double. The first pattern holds a quote, two
  // backslashes, a slash and a tab, and the empty And at the end nests the type in itself.
  return ValueType::And{{
      ValueType::Any{},
      ValueType::Datatype{rdf::Term::iri("http://www.w3.org/2001/XMLSchema#string")},
      range,
      ValueType::NumericRange{std::nullopt, Bound{xsd_literal("3", "integer"), true}},
      ValueType::Length{1, std::nullopt},
      ValueType::Length{std::nullopt, std::numeric_limits<std::uint64_t>::max()},
      ValueType::Pattern{"^a\"b\\\\c/\t$", ""},
      ValueType::Pattern{"^x", "iq"},
      ValueType::LangIn{{"en", "fr-CA", "*"}},
      ValueType::And{{}},
  }};
}

inline NodeExpr sample_node_expr() {
  std::vector<NodeExpr> args;
  args.push_back(NodeExpr::make_this());
  args.push_back(NodeExpr::make_constant(rdf::Term::blank("b0")));
  args.push_back(NodeExpr::make_constant(rdf::Term::literal("plain")));
  args.push_back(NodeExpr::make_path(Path::make_seq({pred("a"), Path::make_star(pred("b"))})));
  // The 3 is a shape id held as a number. The empty union inside the intersection checks that a
  // node without children keeps its kind and does not vanish.
  args.push_back(NodeExpr::make_filter(
      NodeExpr::make_intersection({NodeExpr::make_this(), NodeExpr::make_union({})}), 3));
  return NodeExpr::make_function(iri("fn"), std::move(args));
}

// Fills in every member, with both optionals present and the flag true; shape 19 of the schema is
// the counterpart with them absent and the lists empty. The quote and the line feed in the query
// have to be escaped in JSON.
inline SparqlConstraint sample_sparql_constraint() {
  SparqlConstraint c;
  c.kind = SparqlQueryKind::Ask;
  c.query = "ASK { $this ?p \"x\" }\n";
  c.path = Path::make_inverse(pred("p"));
  c.shape = rdf::Term::blank("shape1");
  c.messages = {rdf::Term::lang_literal("bad", "en-GB"), rdf::Term::literal("plain")};
  c.extra_bindings = {{"param", iri("v")}, {"n", xsd_literal("2", "integer")}};
  c.bind_value_to_this = true;
  return c;
}

inline Schema sample_schema() {
  Schema s;
  ShapeArena& a = s.arena;
  a.push(Shape::Top{});                                                          // 0
  a.push(Shape::Pending{});                                                      // 1
  // One message is an IRI and not a literal, so the message list has to carry any kind of term
  // given here, not just text.
  a.push(Shape::Annotated{Severity::warning(),
                          make_messages({rdf::Term::lang_literal("too many", "en"), iri("m")}),
                          0});                                                   // 2
  // Points forward to shape 4, which has not been pushed yet; an id is just a number at this
  // stage. The null message list is distinct from a filled one: the writer leaves the "messages"
  // key out for it.
  a.push(Shape::Annotated{Severity::custom("http://example.org/Critical"), nullptr, 4});  // 3
  a.push(Shape::TestConst{xsd_literal("5", "integer")});                         // 4
  a.push(Shape::TestType{sample_value_type()});                                  // 5
  a.push(Shape::TestKind{NodeKindSet{true, false, true}});                       // 6
  // Given as b, a on purpose: the writer tests expect a before b for this input, so the set does
  // not keep the order it was given in.
  a.push(Shape::Closed::of({iri("b"), iri("a")}));                               // 7
  a.push(Shape::Eq{Path::make_seq({pred("a"), Path::make_star(Path::make_inverse(pred("b")))}),
                   iri("c")});                                                   // 8
  a.push(Shape::Disj{Path::make_alt({}), iri("d")});                             // 9
  a.push(Shape::Lt{Path::id(), iri("e")});                                       // 10
  // make_seq keeps the empty sequence as it is, where Path::seq would turn it into Id and the
  // empty list would go untested.
  a.push(Shape::Le{Path::make_seq({}), iri("f")});                               // 11
  a.push(Shape::UniqueLang{pred("g")});                                          // 12
  a.push(Shape::Not{0});                                                         // 13
  a.push(Shape::And{{}});                                                        // 14
  a.push(Shape::Or{{0, 13, 14}});                                                // 15
  // Both limits present, the upper one at 2^64 - 1; the next shape has neither, which is written
  // as two nulls and must not be read back as zeros.
  a.push(Shape::Count{pred("p"), 1, std::numeric_limits<std::uint64_t>::max(), 0});  // 16
  a.push(Shape::Count{Path::id(), std::nullopt, std::nullopt, 0});               // 17
  a.push(Shape::Sparql{sample_sparql_constraint()});                             // 18
  // The values are positional: kind, query, path, shape, messages, extra bindings and the flag. A
  // member added in the middle of the struct would shift them.
  a.push(Shape::Sparql{SparqlConstraint{SparqlQueryKind::Select, "SELECT $this {}", std::nullopt,
                                        std::nullopt, {}, {}, false}});          // 19
  a.push(Shape::Expression{sample_node_expr()});                                 // 20
  // Shape 21 contains itself and an id far past the end of the arena. Readers must therefore take
  // ids as plain numbers and not follow them, or this shape would recurse or fail.
  a.push(Shape::And{{21, std::numeric_limits<ShapeId>::max()}});                 // 21: itself

  s.statements.push_back({Selector::HasOut{iri("p")}, 0});
  s.statements.push_back({Selector::HasIn{iri("q")}, 2});
  s.statements.push_back({Selector::IsConst{rdf::Term::literal("x\ty\u0001")}, 3});
  s.statements.push_back({Selector::HasPath{class_membership_path(), 4}, 5});
  s.statements.push_back({Selector::Sparql{SparqlTarget{"SELECT ?this {}"}}, 6});

  Rule triple_rule;
  triple_rule.selector = Selector::HasOut{iri("p")};
  triple_rule.conditions = {0, 15};
  triple_rule.head = RuleHead::Triple{NodeExpr::make_this(), NodeExpr::make_constant(iri("r")),
                                      NodeExpr::make_path(pred("s"))};
  // A negative order, which has to be held as a signed number in the tree; the other rules cover
  // absent, largest, fractional and too large.
  triple_rule.order = xsd::Decimal(xsd::Integer(-1));
  triple_rule.deactivated = true;
  s.rules.push_back(triple_rule);
  Rule sparql_rule;
  sparql_rule.selector = Selector::IsConst{rdf::Term::blank("n1")};
  sparql_rule.head = RuleHead::Sparql{SparqlConstruct{"CONSTRUCT { $this ?p ?o } {}"}};
  s.rules.push_back(sparql_rule);
  // This rule and the next two copy sparql_rule, which has no order, and change just that one
  // member.
  Rule ordered = sparql_rule;
  // The orders sit on both sides of the 64-bit limit: 9223372036854775807 still fits and is
  // written as a number, while 9223372036854775808 below and the fraction -0.5 are written as
  // strings holding their exact text.
  ordered.order = xsd::Decimal(xsd::Integer(std::numeric_limits<std::int64_t>::max()));
  s.rules.push_back(ordered);
  Rule fractional = sparql_rule;
  fractional.order = xsd::Decimal::parse("-0.5");
  s.rules.push_back(fractional);
  Rule huge = sparql_rule;
  huge.order = xsd::Decimal::parse("9223372036854775808");
  s.rules.push_back(huge);

  // Two names for one shape, the later one first in the alphabet. Ids 2 and 10 are chosen because
  // their order as numbers and as text keys differs.
  s.add_name(2, "http://example.org/B");
  s.add_name(2, "http://example.org/A");
  s.add_name(10, "http://example.org/C");
  s.sources[2] = rdf::Term::blank("src2");
  s.sources[10] = iri("C");
  s.prefixes.decls = {{"ex", "http://example.org/"}, {"", "urn:x:"}};
  return s;
}

}  // namespace vezuzo::algebra::json::testing
