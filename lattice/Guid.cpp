/*
 * Converts identifiers between their 16-byte layout and registry text. Both directions handle the
 * first three parts as numbers, highest digit first, and the last eight bytes in order, so what
 * FormatGuid writes ParseGuid reads back.
 */
#include "lattice/Guid.h"

#include <cstdio>
#include <cstring>

namespace lattice {

void FormatGuid(const Guid& id, char (&out)[kGuidTextSize]) {
    std::snprintf(out, sizeof out, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(id.data1), id.data2, id.data3, id.data4[0], id.data4[1],
                  id.data4[2], id.data4[3], id.data4[4], id.data4[5], id.data4[6], id.data4[7]);
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

bool ParseGuid(const char* text, Guid& id) {
    if (text == nullptr)
        return false;
    std::size_t length = std::strlen(text);
    // Braces count only as a pair; with one missing or wrong, the length check below refuses the
    // text.
    bool braced = length == 38 && text[0] == '{' && text[37] == '}';
    if (!braced && length != 36)
        return false;
    const char* p = braced ? text + 1 : text;
    // Hex digits of the 16 bytes in text order; dashes stand after 8, 12, 16 and 20 digits.
    std::uint8_t bytes[16];
    int digit = 0;
    for (int i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (p[i] != '-')
                return false;
            continue;
        }
        int value = HexDigit(p[i]);
        if (value < 0)
            return false;
        // The first digit of a pair sets the whole byte, the second fills its low half: "BE" gives
        // 0xB0, then 0xBE.
        if (digit % 2 == 0)
            bytes[digit / 2] = static_cast<std::uint8_t>(value << 4);
        else
            bytes[digit / 2] = static_cast<std::uint8_t>(bytes[digit / 2] | value);
        ++digit;
    }
    // Written only once all 36 characters have passed, so a failure leaves id untouched; the 32
    // digits have filled every byte by now.
    id.data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
               (std::uint32_t{bytes[2]} << 8) | bytes[3];
    id.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    id.data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(id.data4, bytes + 8, 8);
    return true;
}

} // namespace lattice
