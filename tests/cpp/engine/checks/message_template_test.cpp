/*
 * Fills message templates with the focus node and bound variables, and checks the text that comes
 * out. The same filling is then tested in three settings: with a record of where blank nodes
 * landed, for lists of annotation messages, and for SPARQL result rows, where a message may come
 * from the row, from the constraint or from a default sentence.
 */
#include "engine/checks/message_template.h"

#include <gtest/gtest.h>

namespace vezuzo::checks {
namespace {

using rdf::Term;

const std::string kXsd = "http://www.w3.org/2001/XMLSchema#";

TEST(MessageTemplate, FillsPlaceholders) {
  // Two bindings are traps: the value of "loop" looks like a placeholder and must not be filled
  // again, and "this" must lose to the focus node.
  const BindingList bindings = {
      {"x", Term::typed_literal("5", kXsd + "integer")},
      {"node", Term::iri("urn:n")},
      {"b", Term::blank("b7")},
      {"loop", Term::literal("{?x}")},
      {"this", Term::literal("never used")},
      {"caf\xC3\xA9", Term::literal("accented")},
  };
  struct Case {
    const char* text;
    Term focus;
    const char* filled;
  };
  // A placeholder needs an opening brace, ? or $, a name and a closing brace with nothing between
  // them; anything else is copied. In "{{?x}}" the outer braces are plain text, giving "{5}", and
  // in "{$a{?x}" the unclosed start stays while the later placeholder is still found. "{?x_1}"
  // looks up the whole name x_1, not x, and an unbound name keeps its own sign.
  const Case cases[] = {
      {"no placeholders", Term::iri("urn:f"), "no placeholders"},
      {"{value} {$} {$1x} { $x } {x} {$x", Term::iri("urn:f"), "{value} {$} {$1x} { $x } {x} {$x"},
      {"focus {$this} / {?this}", Term::iri("urn:f"), "focus <urn:f> / <urn:f>"},
      {"focus {$this}", Term::blank("f1"), "focus _:f1"},
      {"focus {$this}", Term::lang_literal("chat", "fr"), "focus chat"},
      {"{?x} and {$x}", Term::iri("urn:f"), "5 and 5"},
      {"{?node}{$b}", Term::iri("urn:f"), "<urn:n>_:b7"},
      {"{?loop} stays", Term::iri("urn:f"), "{?x} stays"},
      {"{?missing} and {$missing}", Term::iri("urn:f"), "?missing and $missing"},
      {"{{?x}}", Term::iri("urn:f"), "{5}"},
      {"{$a{?x}", Term::iri("urn:f"), "{$a5"},
      {"{?caf\xC3\xA9}", Term::iri("urn:f"), "accented"},
      {"{?x_1}", Term::iri("urn:f"), "?x_1"},
      {"", Term::iri("urn:f"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fill_message_template(c.text, c.focus, bindings), c.filled);
  }
  EXPECT_EQ(fill_message_template("{?x} at {$this}", Term::iri("urn:f")), "?x at <urn:f>");
}

TEST(MessageTemplate, NotesWhereEachBlankNodeStands) {
  const BindingList bindings = {{"b", Term::blank("b7")}, {"node", Term::iri("urn:n")}, {"s", Term::literal("_:no")}};
  struct Case {
    const char* text;
    Term focus;
    BlankMentions mentions;
  };
  // Offsets count bytes of the filled text, not characters or template positions: "caf\xC3\xA9 "
  // takes 6 bytes, "_:f1" ends at 10, and " and " puts the second node at 15. The literal "_:no"
  // only looks like a blank node and is not noted.
  const Case cases[] = {
      {"{?node} {?s} {?missing}", Term::iri("urn:f"), {}},
      {"caf\xC3\xA9 {$this} and {?b}", Term::blank("f1"), {{6, 4, Term::blank("f1")}, {15, 4, Term::blank("b7")}}},
      {"{?b}{?b}", Term::iri("urn:f"), {{0, 4, Term::blank("b7")}, {4, 4, Term::blank("b7")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    BlankMentions mentions;
    const std::string filled = fill_message_template(c.text, c.focus, bindings, &mentions);
    EXPECT_EQ(mentions, c.mentions);
    for (const BlankMention& mention : mentions) {
      EXPECT_EQ(filled.substr(mention.offset, mention.length), mention.node.to_ntriples());
    }
  }
}

TEST(MessageTemplate, TextsOfMessageTerms) {
  EXPECT_EQ(message_text_of_term(Term::lang_literal("bonjour", "fr")), "bonjour");
  EXPECT_EQ(message_text_of_term(Term::typed_literal("5", kXsd + "integer")), "5");
  EXPECT_EQ(message_text_of_term(Term::iri("urn:m")), "<urn:m>");
  EXPECT_EQ(message_text_of_term(Term::blank("m")), "_:m");

  const std::vector<Term> messages = {Term::literal("at {$this}"), Term::lang_literal("{?value}", "en")};
  EXPECT_EQ(fill_annotation_messages(messages, Term::iri("urn:f")),
            (std::vector<std::string>{"at <urn:f>", "?value"}));
}

TEST(MessageTemplate, MessagesOfSparqlRows) {
  algebra::SparqlConstraint with_messages;
  with_messages.messages = {Term::literal("a {?value}"), Term::literal("b")};
  algebra::SparqlConstraint bare;
  algebra::SparqlConstraint with_shape;
  with_shape.shape = Term::iri("urn:shape");

  const Term focus = Term::iri("urn:f");
  const Term value = Term::iri("urn:v");
  const Term own_message = Term::lang_literal("own text", "en");
  const BindingList row = {{"value", value}};
  // Hands out pointers into row, so row must outlive each call that uses lookup; null means the
  // variable is unbound.
  auto lookup = [&](std::string_view name) -> const Term* {
    for (const auto& [variable, term] : row)
      if (variable == name) return &term;
    return nullptr;
  };
  auto nothing = [](std::string_view) -> const Term* { return nullptr; };

  EXPECT_EQ(render_sparql_message({&own_message, &value, lookup}, with_messages, focus), "own text");
  // The constraint's messages are each filled and then joined with "; ". They count only because
  // the row brings no message of its own.
  EXPECT_EQ(render_sparql_message({nullptr, &value, lookup}, with_messages, focus), "a <urn:v>; b");
  EXPECT_EQ(render_sparql_message({nullptr, &value, lookup}, with_shape, focus),
            "SPARQL constraint at <urn:shape> not satisfied (value: <urn:v>)");
  EXPECT_EQ(render_sparql_message({nullptr, nullptr, nothing}, with_shape, focus),
            "SPARQL constraint at <urn:shape> not satisfied");
  // The default sentence writes the value as N-Triples, quotes included, whereas a placeholder
  // would give the bare text.
  const Term literal_value = Term::literal("v");
  EXPECT_EQ(render_sparql_message({nullptr, &literal_value, nothing}, bare, focus),
            "SPARQL constraint not satisfied (value: \"v\")");

  algebra::SparqlConstraint empty_texts;
  empty_texts.messages = {Term::literal(""), Term::literal("")};
  // Empty messages still count as messages: two of them leave just the separator, not the default
  // sentence.
  EXPECT_EQ(render_sparql_message({nullptr, nullptr, nothing}, empty_texts, focus), "; ");
}

}  // namespace
}  // namespace vezuzo::checks
