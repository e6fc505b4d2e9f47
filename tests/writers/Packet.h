/*
 * Builds packets by appending to the end of one vector, so calls must come in wire order: address,
 * type tags, then arguments. The appending methods return the packet itself for chaining. Tags are
 * not compared with arguments, so malformed packets can be built as well.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// Hand-built OSC 1.0 packets: strings NUL-padded to 4 bytes, numbers big-endian.
class Packet {
public:
    Packet& Str(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        // Runs at least once, since a string needs its NUL: "/a" takes 4 bytes, "abcd" takes 8.
        do
            bytes.push_back(0);
        while (bytes.size() % 4 != 0);
        return *this;
    }
    Packet& Int(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(value >> shift));
        return *this;
    }
    Packet& Float(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        return Int(bits);
    }
    // Adds no padding, so a blob's caller supplies its own.
    Packet& Raw(std::initializer_list<unsigned char> raw) {
        bytes.insert(bytes.end(), raw);
        return *this;
    }
    // A bundle element: the size of the packet, then the packet.
    Packet& Element(const Packet& packet) {
        Int(static_cast<std::uint32_t>(packet.bytes.size()));
        bytes.insert(bytes.end(), packet.bytes.begin(), packet.bytes.end());
        return *this;
    }
    static Packet Bundle(std::uint64_t timeTag) {
        Packet p;
        // "#bundle" and its NUL fill 8 bytes exactly; the time tag's high half goes first.
        p.Str("#bundle").Int(static_cast<std::uint32_t>(timeTag >> 32));
        p.Int(static_cast<std::uint32_t>(timeTag));
        return p;
    }
    std::vector<unsigned char> bytes;
};
