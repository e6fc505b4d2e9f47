#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// One received datagram and where and when it came from, as the writers show it.
namespace writers {

struct Arrival {
    const void* data = nullptr;
    std::size_t size = 0;
    char sender[16] = "";         // dotted IPv4; empty when unknown
    std::uint16_t senderPort = 0; // meaningful with a sender
    std::int64_t unixSeconds = 0; // receive time; 0 and 0: unknown
    std::uint32_t nanoseconds = 0;
};

// A UTC time as "2026-12-23T05:04:00.123456Z" (`digits` of the second's fraction, 0 to 9).
void AppendUtc(std::string& out, std::int64_t unixSeconds, std::uint32_t nanoseconds, int digits);

// Seconds between the OSC time tags' epoch (1900) and the Unix epoch (1970).
constexpr std::int64_t kOscEpochOffset = 2208988800;

// The nanoseconds of an OSC time tag's fraction of a second (rounded down).
std::uint32_t FractionNanoseconds(std::uint32_t fraction);

} // namespace writers
