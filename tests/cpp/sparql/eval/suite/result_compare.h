#pragma once
// Comparing query answers with expected ones as the W3C tests prescribe:
// solutions as a bag (or a sequence when the query orders them) up to a
// consistent renaming of blank nodes; numeric literals of one datatype match
// by value, so "2.0"^^xsd:decimal equals a computed "2".

#include <string>
#include <vector>

#include "sparql/eval/suite/expected_results.h"

namespace vezuzo::sparql::suite {

// Empty when they match, else a short reason.
std::string compare_tables(const ResultTable& expected, const ResultTable& actual, bool ordered);

}  // namespace vezuzo::sparql::suite
