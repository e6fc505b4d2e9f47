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

// CopyWholeText that also fills the rest of the field with NULs, as a bounded copy at the full
// field size does: no byte of what the field held before remains. For records the host reads
// whole, such as a slot declaration reused from one slot to the next.
template <std::size_t Size> bool CopyPaddedText(char (&field)[Size], const char* text) noexcept {
    const bool copied = CopyWholeText(field, Size, text);
    const std::size_t length = std::strlen(field);
    std::memset(field + length, 0, Size - length);
    return copied;
}

// CopyWholeText for the short texts copied on every evaluation (address patterns, channel names,
// type tags): one pass over the text and no calls into the C library, whose length scan and copy
// cost more than the few characters themselves. A text that does not fit leaves the field empty
// as well, but the bytes after its first may then hold characters of the text.
template <std::size_t Size> bool CopyShortText(char (&field)[Size], const char* text) noexcept {
    static_assert(Size > 0, "a field holds at least the NUL");
    if (text != nullptr) {
        // Unrolled: the texts are mostly a few characters long, and a taken loop branch for
        // every character costs more than the character's copy.
#pragma GCC unroll 8
        for (std::size_t i = 0; i < Size; ++i) {
            const char c = text[i];
            field[i] = c;
            if (c == '\0')
                return true;
        }
    }
    field[0] = '\0';
    return false;
}

} // namespace frame
