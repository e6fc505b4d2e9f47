#pragma once

#include <cstddef>
#include <cstring>

namespace frame {

// Copies a whole NUL-terminated text into a fixed field of `size` bytes. A text that does not fit
// with its NUL (or a null text) is not shortened: the field is left empty and the answer is
// false. Never writes past the field.
inline bool CopyWholeText(char* field, std::size_t size, const char* text) noexcept {
    if (size == 0)
        return false;
    if (text == nullptr) {
        field[0] = '\0';
        return false;
    }
    std::size_t length = strnlen(text, size);
    if (length == size) {
        field[0] = '\0';
        return false;
    }
    std::memcpy(field, text, length + 1);
    return true;
}

template <std::size_t Size> bool CopyWholeText(char (&field)[Size], const char* text) noexcept {
    return CopyWholeText(field, Size, text);
}

} // namespace frame
