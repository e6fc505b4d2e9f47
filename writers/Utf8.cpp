/*
 * Decodes one UTF-8 sequence strictly, and validates a whole string by repeating that step,
 * advancing by each returned length.
 */
#include "writers/Utf8.h"

namespace writers {

std::size_t Utf8Sequence(std::string_view text, std::uint32_t& codePoint) {
    if (text.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t least = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // Leads 0xc0 and 0xc1 are excluded because they could only encode values below 0x80, which
    // take one byte.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        value = lead & 0x1f;
        least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        value = lead & 0x0f;
        least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3f);
    }
    // The lead ranges alone don't catch everything: e0 80 80 yields 0, under its least of 0x800,
    // and f4 90 80 80 yields 0x110000.
    if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;
    codePoint = value;
    return length;
}

bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t ignored = 0;
        const std::size_t length = Utf8Sequence(text.substr(i), ignored);
        // Zero has to end the loop, as adding it to i would retry the same position forever.
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

} // namespace writers
