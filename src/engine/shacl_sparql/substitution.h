#pragma once
// Pre-bound values put into a parsed query, never into its text: a variable
// replaced by a term in patterns and expressions, a variable renamed, and
// the whole query (CONSTRUCT template first). Blank-node values replace the
// variable in subject and object positions only; callers that need a blank
// node to match itself (not act as a fresh variable) pre-bind it through the
// evaluator instead. Walks follow the tree; the parser bounds its depth.

#include <string_view>

#include "rdf/term.h"
#include "sparql/algebra/query.h"

namespace vezuzo::shacl_sparql {

void substitute_term_pattern(sparql::TermPattern& position, std::string_view name,
                             const rdf::Term& value);
void substitute_variable(sparql::GraphPattern& pattern, std::string_view name,
                         const rdf::Term& value);
void substitute_in_expression(sparql::Expression& expression, std::string_view name,
                              const rdf::Term& value);
void substitute_in_query(sparql::Query& query, std::string_view name, const rdf::Term& value);

// Every use of the variable, BIND targets, projections, VALUES and GROUP BY
// lists included, takes the new name.
void rename_variable(sparql::GraphPattern& pattern, std::string_view old_name,
                     std::string_view new_name);
void rename_in_expression(sparql::Expression& expression, std::string_view old_name,
                          std::string_view new_name);

}  // namespace vezuzo::shacl_sparql
