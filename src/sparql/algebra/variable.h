#pragma once
// Query variables and the term positions of triple patterns. A Variable is its
// name without "?" or "$". Names the parser makes up (aggregate results,
// unnamed GROUP BY keys) start with "." so they never meet a written name.
// A TermPattern is a variable or an RDF term; a blank-node term in a pattern
// acts as a variable but stays a blank node, so later code can tell them apart.

#include <compare>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "rdf/term.h"

namespace vezuzo::sparql {

struct Variable {
  std::string name;

  Variable() = default;
  explicit Variable(std::string n) : name(std::move(n)) {}
  // A name the parser generated; it cannot be written in query text.
  bool is_internal() const { return !name.empty() && name[0] == '.'; }
  friend bool operator==(const Variable&, const Variable&) = default;
  friend auto operator<=>(const Variable&, const Variable&) = default;
};

// True when the text is a valid VARNAME of the SPARQL grammar.
bool is_valid_variable_name(std::string_view name);

struct TermPattern {
  std::variant<rdf::Term, Variable> value;

  TermPattern() = default;
  TermPattern(rdf::Term term) : value(std::move(term)) {}
  TermPattern(Variable variable) : value(std::move(variable)) {}

  bool is_variable() const { return value.index() == 1; }
  bool is_term() const { return value.index() == 0; }
  bool is_blank() const { return is_term() && term().is_blank(); }
  const Variable& variable() const { return std::get<1>(value); }
  Variable& variable() { return std::get<1>(value); }
  const rdf::Term& term() const { return std::get<0>(value); }
  friend bool operator==(const TermPattern&, const TermPattern&) = default;
};

// Predicate: an IRI or a variable.
struct TriplePattern {
  TermPattern subject;
  TermPattern predicate;
  TermPattern object;
  friend bool operator==(const TriplePattern&, const TriplePattern&) = default;
};

}  // namespace vezuzo::sparql
