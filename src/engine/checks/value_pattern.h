#pragma once
// Compiled sh:pattern / REGEX expressions for value tests, with the XPath
// flags i, m, s, x and q (the pattern is taken literally). A per-thread table
// keyed by (pattern, flags) sits in front of the regex layer's shared cache,
// so a pattern tested on many values is compiled once and looked up without
// locking. Errors: an unknown flag, an invalid pattern or one the engine
// cannot match (back-references), as the regex layer words them; lowering
// refuses a shapes graph holding such a pattern, so validation never meets one.

#include <memory>
#include <string_view>

#include "base/result.h"
#include "sparql/eval/functions/regex.h"

namespace vezuzo::checks {

base::Result<std::shared_ptr<const sparql::Regex>> compile_value_pattern(std::string_view pattern,
                                                                         std::string_view flags);

// Whether the pattern matches somewhere in text; false when it does not compile.
bool value_pattern_matches(std::string_view pattern, std::string_view flags, std::string_view text);

}  // namespace vezuzo::checks
