#pragma once

// Datagrams written out byte for byte, and the decoder's reading of one as text, for the
// decoder's tests.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "OscPacket.h"
#include "decoder/Datagram.h"

namespace decoder_test {

using Bytes = std::vector<unsigned char>;

// The bytes of a literal, without the literal's own terminating NUL.
template <std::size_t N> Bytes B(const char (&text)[N]) {
    return Bytes(text, text + N - 1);
}

// A bundle holding the elements, each framed with its size.
inline Bytes Bundle(std::uint64_t timeTag, std::initializer_list<Bytes> elements) {
    testing_support::OscPacket bundle = testing_support::OscPacket::Bundle(timeTag);
    for (const Bytes& element : elements)
        bundle.Element(element);
    return bundle.bytes;
}

inline std::string Describe(const decoder::Argument& a) {
    std::ostringstream out;
    switch (a.tag) {
    case 'i':
        out << a.int32;
        break;
    case 'f':
        out << a.float32;
        break;
    case 'h':
        out << a.int64;
        break;
    case 'd':
        out << a.float64;
        break;
    case 't':
        out << "t" << std::hex << a.time;
        break;
    case 'c':
    case 'r':
    case 'm':
        out << a.tag << std::hex << a.word;
        break;
    case 's':
    case 'S':
        out << '"' << a.text << '"';
        break;
    case 'b':
        out << "b" << a.blobSize << ":";
        for (std::size_t i = 0; i < a.blobSize; ++i)
            out << std::hex << static_cast<int>(a.blob[i]);
        break;
    default:
        out << a.tag;
        break;
    }
    return out.str();
}

// Every message of a datagram, one per line: depth, time tag, address, tags, arguments; or
// "malformed: REASON".
inline std::string Describe(const Bytes& datagram) {
    // A copy of exactly the datagram's size, so the sanitizer build catches any read past it.
    std::unique_ptr<unsigned char[]> exact(new unsigned char[datagram.size() + 0]);
    if (!datagram.empty())
        std::memcpy(exact.get(), datagram.data(), datagram.size());
    std::ostringstream out;
    const char* reason = decoder::Decode(
        exact.get(), datagram.size(),
        [&](const decoder::Message& message, const decoder::MessageContext& context) {
            out << context.depth << " " << std::hex << context.timeTag.bits << std::dec << " "
                << message.Address() << " ," << message.TypeTags();
            message.ForEachArgument([&](const decoder::Argument& a) { out << " " << Describe(a); });
            out << "\n";
        });
    if (reason != nullptr)
        return std::string("malformed: ") + reason;
    return out.str();
}

} // namespace decoder_test
