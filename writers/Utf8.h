#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace writers {

// The length of the well-formed UTF-8 sequence at the start of `text` (1 to 4), with its code
// point; 0 when the bytes there are not UTF-8 (overlong forms, surrogates and code points above
// U+10FFFF included).
std::size_t Utf8Sequence(std::string_view text, std::uint32_t& codePoint);

// Whether all of `text` is well-formed UTF-8.
bool IsUtf8(std::string_view text);

} // namespace writers
