#pragma once

#include <cstddef>
#include <string>

#include "writers/Arrival.h"

// The text form of received datagrams: one line per OSC message, bundle contents included, and
// one raw line for anything else.
namespace writers {

struct TextOptions {
    bool timestamps = false; // begin each line with the receive time and the sender
    bool fullBlobs = false;  // every byte of a blob, not only its head
};

// How many bytes of a blob the text shows unless asked for all.
constexpr std::size_t kBlobHead = 8;

// Appends the lines for one datagram to `out`, each ending in '\n'. An OSC message reads
// "ADDRESS ,TAGS ARG...": floats in shortest round-trip form, integers in decimal, strings in
// double quotes with control characters, quotes, backslashes and invalid UTF-8 escaped, blobs as
// "[N byte blob HEX]"; an address that holds anything but printable characters is quoted too.
// A message inside a bundle begins with "[bundle immediately] " or
// "[bundle SECONDS.FRACTION UTC] ", its innermost bundle's time tag. Anything else reads
// "raw N bytes HEX (not OSC: REASON)", and nothing of a malformed bundle is printed but that.
// Never throws on any content; reuses the string's storage.
void WriteText(const Arrival& arrival, const TextOptions& options, std::string& out);

// Appends text between double quotes, escaped as above.
void AppendQuoted(std::string& out, const char* text, std::size_t length);

// Appends the shortest decimal text that reads back as the same float.
void AppendFloat(std::string& out, float value);

// Appends the bytes as lower-case hex, two digits each, without separators.
void AppendHex(std::string& out, const void* data, std::size_t size);

} // namespace writers
