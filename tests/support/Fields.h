#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace testing_support {

// Every byte of a fixed text field, NULs and whatever follows the text included, so that a
// comparison also sees what an earlier text left behind.
template <std::size_t Size> std::string WholeField(const char (&field)[Size]) {
    return std::string(field, Size);
}

// What a field of `Size` bytes holds after a bounded copy of `text` at the full field size: the
// text, then NULs to the end.
template <std::size_t Size> std::string PaddedField(const char* text) {
    std::string field(Size, '\0');
    field.replace(0, std::strlen(text), text);
    return field;
}

} // namespace testing_support
