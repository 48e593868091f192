#pragma once
// Deciding a ValueType test for one RDF term: datatype (with
// well-formedness), numeric range, length in code points, pattern, language
// ranges and conjunctions of these. Pure apart from the per-thread pattern
// table; never fails: a pattern that does not compile, or carries a flag
// other than i, m, s, x and q, fails the test.

#include "algebra/value_type.h"
#include "rdf/term.h"

namespace vezuzo::checks {

bool test_value_type(const algebra::ValueType& type, const rdf::Term& term);

// The language-range rule of sh:languageIn: "*" matches every tag, otherwise
// the range equals the tag or is a prefix of it followed by "-", ignoring
// ASCII letter case.
bool language_range_matches(std::string_view range, std::string_view tag);

}  // namespace vezuzo::checks
