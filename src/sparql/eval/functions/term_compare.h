#pragma once
// The value semantics of SPARQL operators on RDF terms: effective boolean
// value, "=" (value equality, falling back to RDF term equality), the
// ordering operators and the total order ORDER BY uses. none means a SPARQL
// type error, which the caller turns into false, unbound or a dropped row.

#include <optional>
#include <string_view>

#include "rdf/term.h"
#include "rdf/vocabulary.h"

namespace vezuzo::sparql {


std::optional<bool> effective_boolean_value(const rdf::Term& term);
// xsd:boolean value of a literal with a valid lexical form ("true", "1", ...).
std::optional<bool> parse_boolean(const rdf::Term& term);
rdf::Term boolean_term(bool value);
rdf::Term xsd_literal(std::string_view lexical, std::string_view xsd_local_name);

// Simple literal or xsd:string (the same term in RDF 1.1).
bool is_simple_string(const rdf::Term& term);

std::optional<bool> values_equal(const rdf::Term& a, const rdf::Term& b);
// -1, 0, 1 for "<" and friends; none when the values are not comparable.
std::optional<int> compare_values(const rdf::Term& a, const rdf::Term& b);
// Total order of ORDER BY: null (unbound) < blank nodes < IRIs < literals,
// literals by value where comparable, else by their text.
int order_terms(const rdf::Term& a, const rdf::Term& b);

}  // namespace vezuzo::sparql
