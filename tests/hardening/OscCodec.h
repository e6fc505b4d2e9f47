#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Independent views of OSC 1.0 messages for checking what the encoder wrote: a reference
// encoder written from the OSC 1.0 definition, and decoders over two unrelated receiving sides
// (oscpack's and liblo's).
namespace hardening {

// One OSC argument of the three kinds the encoder writes.
struct OscArgument {
    char tag = 'i'; // 'i', 'f' or 's'
    std::int32_t int32 = 0;
    // Floats are kept and compared as their bits, so NaN and -0 round trips are checked too.
    std::uint32_t floatBits = 0;
    std::string text;

    static OscArgument Int(std::int32_t value);
    static OscArgument Float(float value);
    static OscArgument String(std::string value);

    bool operator==(const OscArgument& other) const;
    bool operator!=(const OscArgument& other) const { return !(*this == other); }
};

struct OscMessage {
    std::string address;
    std::vector<OscArgument> arguments;

    // "," and one tag per argument.
    std::string TypeTags() const;
    bool operator==(const OscMessage& other) const;
    bool operator!=(const OscMessage& other) const { return !(*this == other); }
};

std::ostream& operator<<(std::ostream& out, const OscArgument& argument);
std::ostream& operator<<(std::ostream& out, const OscMessage& message);

// The size of a whole text with its NUL, padded to a multiple of 4.
constexpr std::size_t OscStringSize(std::size_t length) {
    return (length + 4) & ~static_cast<std::size_t>(3);
}
// The encoded size of a message: address, type tags, arguments.
std::size_t EncodedSize(const OscMessage& message);
// The message's bytes as OSC 1.0 defines them (big-endian numbers, NUL-padded strings). Texts
// must not hold a NUL.
std::vector<unsigned char> EncodeReference(const OscMessage& message);

// Parses the bytes as one message with oscpack's receiving side. Empty, with the reason in
// `error`, when they do not parse, are a bundle, or carry a tag other than i, f and s.
std::optional<OscMessage> DecodeWithOscpack(const void* data, std::size_t size,
                                            std::string* error = nullptr);
// The same with liblo's lo_message_deserialise and lo_get_path (OscCodecLiblo.cpp, where liblo
// is on hand: not in the Windows build).
std::optional<OscMessage> DecodeWithLiblo(const void* data, std::size_t size,
                                          std::string* error = nullptr);

// A decoder of one message, as the two above.
struct Decoder {
    const char* name;
    std::optional<OscMessage> (*decode)(const void* data, std::size_t size, std::string* error);
};
// Every independent decoder this build has: oscpack's, and liblo's where liblo is on hand
// (OscCodecLiblo.cpp gives the list with it, DecodersWithoutLiblo.cpp the one without).
const std::vector<Decoder>& IndependentDecoders();

} // namespace hardening
