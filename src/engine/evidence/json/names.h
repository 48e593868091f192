/*
 * Fixes the texts that stand for evidence variants and enum values in JSON, as compile-time arrays
 * looked up by position. Code that switches on an index depends on this order, so inserting or
 * moving an entry means changing those switches too.
 */
#pragma once
// The tags and names of the evidence JSON, in declaration order: a name's
// position is the variant's index.

#include <array>
#include <string_view>

namespace vezuzo::evidence::json {

inline constexpr std::array<std::string_view, 4> kPathSupportTags = {"empty", "edge", "chain",
                                                                     "alt"};
// read_failure_details switches on these positions: 6, "count_low", goes to read_count_low.
inline constexpr std::array<std::string_view, 9> kFailureTags = {
    "atom", "relational", "closed", "not", "all", "any", "count_low", "count_high", "opaque"};
inline constexpr std::array<std::string_view, 9> kSatisfactionTags = {
    "irrefutable", "atom",     "all_held", "any_held",   "count_held",
    "for_all_held", "not_held", "blocked",  "coinductive"};
inline constexpr std::array<std::string_view, 2> kStatusNames = {"pass", "fail"};
inline constexpr std::array<std::string_view, 5> kRelKindNames = {"Eq", "Disj", "Lt", "Le",
                                                                  "UniqueLang"};
inline constexpr std::array<std::string_view, 3> kBlockReasonNames = {
    "OpaqueSparql", "ClosedNeedsAdd", "Unsupported"};

}  // namespace vezuzo::evidence::json
