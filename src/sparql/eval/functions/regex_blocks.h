#pragma once
// The Unicode blocks that XML Schema names for the block escapes \p{IsX}
// and \P{IsX} of regular expressions (IsBasicLatin, IsLatin-1Supplement,
// IsGreek...), as code-point ranges. Names are matched exactly, as written
// after "Is".

#include <optional>
#include <span>
#include <string_view>
#include <utility>

namespace vezuzo::sparql::detail {

using CodePointRange = std::pair<char32_t, char32_t>;

// The block's ranges (PrivateUse and Specials have more than one); none for
// a name XML Schema does not list.
std::optional<std::span<const CodePointRange>> xml_schema_block(std::string_view name);

}  // namespace vezuzo::sparql::detail
