#pragma once
// Preparing the SPARQL text a shapes graph carries (constraints, validators,
// targets, rules, functions): the prefixes in force are those the shapes
// document declared, then the sh:declare entries reached from the node's
// sh:prefixes values (following owl:imports inside the shapes graph only;
// later ones override). The query is parsed with them and the document's
// base, and written back self-contained: every IRI in full, no prefixes, a
// first line "BASE <...>" when a base was set, so it parses again alone.
// Errors: "invalid SPARQL base IRI: {}", "invalid SPARQL prefix declaration
// {}: {}", "invalid SHACL SPARQL prefix declaration: {}", "invalid SPARQL
// query: {}", "SHACL-SPARQL queries must not contain FROM|FROM NAMED" (a
// dataset clause would run the query over graphs that are never loaded), and
// a constant REGEX or REPLACE pattern that does not compile
// (constant_patterns.h). The caller checks the query form it expects.

#include <string>
#include <string_view>

#include "base/result.h"
#include "parse/parsed_rdf.h"
#include "rdf/term.h"
#include "sparql/algebra/query.h"

namespace vezuzo::parse::sparql_query {

struct PreparedQuery {
  sparql::Query query;  // form and whole algebra, as parsed
  std::string text;     // the query written back, self-contained
};

// node: the IRI or blank node whose sh:prefixes apply (constraint, validator,
// function, target or rule node); a null term means none apply.
base::Result<PreparedQuery> collect_sparql_prefixes(const ParsedRdf& doc, const rdf::Term& node,
                                                    std::string_view query_text);

}  // namespace vezuzo::parse::sparql_query
