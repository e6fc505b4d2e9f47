#pragma once

#include <cstddef>
#include <string>

// Turns a received datagram into the one line that `listen` prints for it.
namespace cli {

// Writes the line for one datagram into `line` (replacing its content, no newline). An OSC
// message reads "ADDRESS ,TAGS ARG...": floats in shortest round-trip form, integers in decimal,
// strings in double quotes with control characters, quotes and backslashes escaped. Anything else
// reads "raw N bytes HEX (reason)". Never throws on any content; reuses the line's storage, so
// a steady stream of datagrams of similar size allocates nothing.
void FormatDatagram(const void* data, std::size_t size, std::string& line);

// Appends text between double quotes, escaped as above.
void AppendQuoted(std::string& out, const char* text, std::size_t length);

// Appends the shortest decimal text that reads back as the same float.
void AppendFloat(std::string& out, float value);

// Appends the bytes as lower-case hex, two digits each, without separators.
void AppendHex(std::string& out, const void* data, std::size_t size);

} // namespace cli
