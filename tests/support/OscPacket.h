#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// OSC 1.0 packets built by hand, a field at a time: strings NUL-terminated and padded to 4 bytes,
// numbers big-endian. Nothing is checked, so a packet can lie about its own layout (a size past
// the end, tags without their arguments) as the malformed cases need.
class OscPacket {
public:
    using Bytes = std::vector<unsigned char>;

    OscPacket() = default;
    // Starts from bytes already written.
    explicit OscPacket(Bytes start) : bytes(std::move(start)) {}

    // A bundle's head, "#bundle" and the time tag; Element adds what it holds.
    static OscPacket Bundle(std::uint64_t timeTag) {
        OscPacket bundle(Bytes{'#', 'b', 'u', 'n', 'd', 'l', 'e', 0});
        bundle.Int(static_cast<std::uint32_t>(timeTag >> 32));
        bundle.Int(static_cast<std::uint32_t>(timeTag));
        return bundle;
    }

    // The text, a NUL, and NULs up to a multiple of 4; a NUL inside the text is kept.
    OscPacket& Str(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        return Pad();
    }
    OscPacket& Int(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(value >> shift));
        return *this;
    }
    OscPacket& Float(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return Int(bits);
    }
    // The bytes as they are, padded or not.
    OscPacket& Raw(const Bytes& raw) {
        bytes.insert(bytes.end(), raw.begin(), raw.end());
        return *this;
    }
    // NULs up to the next multiple of 4 (none when there already), as after a blob's bytes.
    OscPacket& Pad() {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    // A bundle element: the size of the content, then the content.
    OscPacket& Element(const Bytes& content) {
        Int(static_cast<std::uint32_t>(content.size()));
        return Raw(content);
    }
    OscPacket& Element(const OscPacket& packet) { return Element(packet.bytes); }

    Bytes bytes;
};

} // namespace testing_support
