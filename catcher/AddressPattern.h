#pragma once

#include <cstddef>
#include <string_view>

namespace catcher {

// OSC 1.0 address pattern matching. Pattern and address are split at their slashes and matched
// part by part; they match when they have as many parts and every part matches. Within a part:
//  - `?` matches any one character, `*` any run of characters, the empty one included;
//  - `[abc]` one of the characters listed, `[a-z]` one in the range (either order of its ends
//    names the same range), `[!...]` one not listed; a `-` first or last in the brackets is
//    itself;
//  - `{foo,bar}` one of the comma-separated strings, taken literally (empty ones allowed);
//  - any other character matches itself.
// A part with an unclosed `[` or `{` matches nothing. No wildcard ever matches a slash.
//
// The work is bounded by the product of the two parts' lengths, with no recursion and no
// allocation, whatever the pattern: the matcher keeps the set of address positions each step of
// the pattern can reach. An address part longer than kLongestPart matches only a pattern part
// without wildcards.
constexpr std::size_t kLongestPart = 65535;

bool MatchAddress(std::string_view pattern, std::string_view address) noexcept;

} // namespace catcher
