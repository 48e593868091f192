#pragma once
// Filling sh:message templates: {$name} and {?name} placeholders are replaced
// by the focus node (for "this") or by the term a SPARQL solution bound to
// the name; a placeholder with nothing to stand for becomes its bare name
// ("?value"). Terms render as <iri>, _:label, or a literal's lexical form
// alone. A filler may also note where each blank node's "_:label" stands in
// the text, so a writer can name the node as the rest of its output does.
// Also the message of one failing SPARQL solution. Nothing fails.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <absl/functional/function_ref.h>

#include "algebra/sparql_constraint.h"
#include "rdf/term.h"

namespace vezuzo::checks {

// Finds the term bound to a variable name (no sigil), or null when unbound.
using BindingLookup = absl::FunctionRef<const rdf::Term*(std::string_view name)>;

// A binding list as the SPARQL layer hands rows over: (name, term) pairs.
using BindingList = std::vector<std::pair<std::string, rdf::Term>>;

// Where a blank node stands in a filled text: the bytes of its "_:label".
struct BlankMention {
  std::size_t offset = 0;
  std::size_t length = 0;
  rdf::Term node;

  friend bool operator==(const BlankMention&, const BlankMention&) = default;
};
using BlankMentions = std::vector<BlankMention>;

// `mentions`, when given, gets a mention per blank node put in, in order.
std::string fill_message_template(std::string_view text, const rdf::Term& focus, BindingLookup bindings,
                                  BlankMentions* mentions = nullptr);
std::string fill_message_template(std::string_view text, const rdf::Term& focus);
std::string fill_message_template(std::string_view text, const rdf::Term& focus, const BindingList& bindings,
                                  BlankMentions* mentions = nullptr);

// A literal's lexical form; an IRI or blank node in N-Triples form.
std::string message_text_of_term(const rdf::Term& term);

// Each message filled with the focus and no bindings, in order.
std::vector<std::string> fill_annotation_messages(const std::vector<rdf::Term>& messages,
                                                  const rdf::Term& focus);
// Each of the constraint's messages filled with the focus and a row's bindings.
std::vector<std::string> fill_row_messages(const algebra::SparqlConstraint& constraint,
                                           const rdf::Term& focus, BindingLookup bindings);

// What one solution of a failed SPARQL constraint says about itself.
struct SparqlRowMessage {
  const rdf::Term* message = nullptr;  // the solution's ?message, if bound
  const rdf::Term* value = nullptr;    // the solution's ?value, if bound
  BindingLookup bindings;
};

// The row's own ?message (not filled); else the constraint's messages filled
// and joined with "; "; else "SPARQL constraint at <shape> not satisfied"
// (or "SPARQL constraint not satisfied"), with " (value: ...)" when bound.
std::string render_sparql_message(const SparqlRowMessage& row, const algebra::SparqlConstraint& constraint,
                                  const rdf::Term& focus);

}  // namespace vezuzo::checks
