#pragma once
// Language tags: BCP 47 well-formedness (the ABNF of RFC 5646, including the
// grandfathered and private-use forms) and the ASCII case-insensitive
// comparison RDF uses for tags.

#include <string_view>

namespace vezuzo::rdf {

bool is_well_formed_language_tag(std::string_view tag);
bool language_tags_equal(std::string_view a, std::string_view b);

}  // namespace vezuzo::rdf
