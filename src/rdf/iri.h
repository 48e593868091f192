#pragma once
// IRI checks and resolution. validate_absolute_iri accepts an IRI with a scheme
// whose characters are those RFC 3987 allows (percent escapes well formed);
// its error says what is wrong. resolve_iri resolves a reference against an
// absolute base (RFC 3986 section 5.2, with dot-segment removal); it fails when
// the base is not absolute.

#include <string>
#include <string_view>

#include "base/result.h"

namespace vezuzo::rdf {

base::Status validate_absolute_iri(std::string_view iri);
bool is_absolute_iri(std::string_view iri);
// True when the text starts with a scheme ("x:"), whatever follows.
bool has_iri_scheme(std::string_view iri);
base::Result<std::string> resolve_iri(std::string_view base, std::string_view reference);
// RFC 3986 section 5.2.4 on a path.
std::string remove_dot_segments(std::string_view path);

}  // namespace vezuzo::rdf
