#pragma once
// The regular expressions a SHACL-SPARQL query spells out: every REGEX and
// REPLACE (in patterns, expressions, EXISTS and subqueries) whose pattern,
// and flags when given, are constant strings must compile, and constant
// flags must be known letters. A pattern that could never match would
// otherwise read as false on every row. The first failure is the error:
// "REGEX: invalid regular expression "...": ...", or unsupported (a
// construct the engine cannot match, as sparql/eval/functions/regex.h has it).
// Walks with an explicit stack, so any depth the parser accepts is safe.

#include "base/result.h"
#include "sparql/algebra/query.h"

namespace vezuzo::parse::sparql_query {

base::Status check_constant_patterns(const sparql::Query& query);

}  // namespace vezuzo::parse::sparql_query
