#pragma once

#include <cstddef>
#include <vector>

#include <lo/lo.h>

#include "BenchHost.h"

namespace bench {

// One argument of a benchmark message, as a host channel linked into the encoder's argument slot.
struct Argument {
    enum class Kind { Float, Int, Text, Vector };
    Kind kind;
    const char* channelName; // an Int argument's name begins with "i"
    float values[3];         // Float and Int use values[0]
    const char* text;        // Text only
};

// A message measured for encoding: its address and arguments, and the same message written as a
// user of each baseline library would write it, straight through, with the same values.
struct MessageCase {
    const char* address;
    std::vector<Argument> arguments;
    // Writes the whole message into storage; returns its size.
    std::size_t (*oscpack)(char* storage, std::size_t capacity);
    // A new liblo message holding the arguments (liblo takes the address when serialising).
    lo_message (*liblo)();
};

// "/a" with one float: the 12-byte message 2F 61 00 00 2C 66 00 00 3F C0 00 00.
const MessageCase& OneFloat();
// "/mix" with f, i, s, a vector (fff) and s: type tags ",fisfffs".
const MessageCase& Mixed();
// "/floats" with 28 floats: the longest type-tag string the encoder's buffer holds.
const MessageCase& TwentyEightFloats();

// Creates the case's argument channels and links the encoder's slots: 0 the Buffer, 1 the
// address Text, 2 the arguments in order, 3 the type-tag Text.
void LinkEncoder(BenchHost& host, Urk_FloatChannel& quipu, const MessageCase& message,
                 Urk_BufferChannel& buffer, Urk_TextChannel& typeTags);

} // namespace bench
