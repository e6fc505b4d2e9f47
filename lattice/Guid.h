#pragma once

#include <cstdint>
#include <cstring>

#include "lattice/LatticeApi.h"

// A channel-type identifier in the standard 16-byte GUID layout: a 32-bit, two 16-bit and eight
// 8-bit parts, the first three in the machine's (little-endian) byte order.
struct Guid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
static_assert(sizeof(Guid) == 16, "a GUID is 16 bytes");

// Inline: plug-ins compare type identifiers for every child they classify, on every evaluation.
inline bool operator==(const Guid& a, const Guid& b) {
    return std::memcmp(&a, &b, sizeof(Guid)) == 0;
}
inline bool operator!=(const Guid& a, const Guid& b) {
    return !(a == b);
}

namespace lattice {

// Room for the registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" and its NUL.
constexpr int kGuidTextSize = 39;

// Writes the registry form of id into out (upper-case hex, with braces).
LATTICE_API void FormatGuid(const Guid& id, char (&out)[kGuidTextSize]);

// Reads the registry form, braces optional; returns false and leaves id alone on malformed text.
LATTICE_API bool ParseGuid(const char* text, Guid& id);

} // namespace lattice

// The host's channel-type identifiers.
namespace ChannelTypeIds {
constexpr Guid Value{0xBE69CCC4, 0xCFC1, 0x4362, {0xAC, 0x81, 0x76, 0x7D, 0x19, 0x9B, 0xBF, 0xC3}};
constexpr Guid Text{0x6E6FB247, 0x4627, 0x4FBE, {0x89, 0x73, 0x48, 0x34, 0x4F, 0x23, 0x88, 0x1E}};
constexpr Guid ValueVector{
    0x9D045960, 0xEAC2, 0x4C40, {0x9B, 0xBF, 0x10, 0xF3, 0x2F, 0x7F, 0xA3, 0x05}};
constexpr Guid Matrix{0x2F605354, 0x314D, 0x4775, {0x86, 0xE4, 0x1F, 0x73, 0x35, 0x50, 0xB2, 0x27}};
constexpr Guid Buffer{0xE34823CE, 0x646E, 0x46FE, {0x8B, 0x36, 0x0B, 0x94, 0x83, 0xAB, 0xB6, 0xF5}};
// A slot of this type takes channels of every type.
constexpr Guid AnyType{
    0x11111111, 0x1111, 0x1111, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}};
// The null identifier: "no type", never a channel's type.
constexpr Guid None{0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};
} // namespace ChannelTypeIds
