#pragma once
// The SHACL-SPARQL restrictions on a parsed query whose variables the caller
// binds before running it (this, value, currentShape, parameters...). The
// query must hold no MINUS or VALUES in its patterns and no SERVICE anywhere
// (EXISTS patterns inside expressions included), must not assign a pre-bound
// name with BIND or "AS", and every subquery must project each pre-bound name
// the whole query has in scope. The first violation found is the error:
// "SHACL-SPARQL queries must not contain MINUS|VALUES|SERVICE",
// "SHACL-SPARQL must not assign potentially pre-bound variable ?{} with AS",
// "SHACL-SPARQL subquery does not project potentially pre-bound variable(s): {}".
// Walks with an explicit stack, so any depth the parser accepts is safe.

#include <string>
#include <vector>

#include "base/result.h"
#include "sparql/algebra/query.h"

namespace vezuzo::parse::sparql_query {

// prebound_names: variable names without "?", treated as a set.
base::Status check_prebound_variables(const sparql::Query& query,
                                      const std::vector<std::string>& prebound_names);

}  // namespace vezuzo::parse::sparql_query
