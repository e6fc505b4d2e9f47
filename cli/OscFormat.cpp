/*
 * Turns one datagram into one printed line, either a decoded OSC message or a hex dump with a
 * reason. FormatDatagram calls FormatMessage, where CheckLayout walks the raw bytes before oscpack
 * may parse them. A returned reason or a thrown exception sends the same bytes to FormatRaw
 * instead. The Append helpers add to the caller's string and keep no state between calls.
 */
#include "cli/OscFormat.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>

#include <osc/OscReceivedElements.h>

namespace cli {

namespace {

// The length ends the text, not a NUL, so an embedded NUL comes out as \x00. Bytes from 0x80 up
// pass unchanged, which keeps UTF-8 text intact. A double quote is escaped only when `quoted`,
// where it would otherwise look like the end of the string.
void AppendEscaped(std::string& out, const char* text, std::size_t length, bool quoted) {
    static const char kHexDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < length; ++i) {
        // Without the cast, a byte such as 0xc3 would be negative where char is signed, and would
        // pass the test for control characters below.
        auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\':
            out += "\\\\";
            // Inside this switch `continue` moves on to the next byte; only the default case
            // reaches the control character test after it.
            continue;
        case '\n':
            out += "\\n";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '"':
            out += quoted ? "\\\"" : "\"";
            continue;
        default:
            break;
        }
        // Control characters would let a peer steer the terminal; show them as escapes.
        if (c < 0x20 || c == 0x7f) {
            // Two digits, high half first: the escape byte 0x1b becomes \x1b.
            out += "\\x";
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0x0f];
        } else {
            out += static_cast<char>(c);
        }
    }
}

// Without a precision, to_chars writes the shortest text that reads back as the same value of that
// type. The type therefore matters: 0.1f gives 0.1, but the same value widened to double would
// give 0.10000000149011612. The 40 characters hold the longest 64-bit integer or shortest-form
// double.
template <class Number> void AppendNumber(std::string& out, Number value) {
    char text[40];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec == std::errc())
        out.append(text, end);
}

// `digits` is a minimum width filled with zeros: 255 with 8 digits gives 0x000000ff. Callers pass
// 16 for 64-bit values and 8 for 32-bit ones.
void AppendHexNumber(std::string& out, std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*" PRIx64, digits, value);
    out += text;
}

// The text of a string argument: oscpack has checked that its NUL lies inside the message, but
// the length is still bounded by the datagram's end.
std::size_t BoundedLength(const char* text, const char* end) {
    return text < end ? strnlen(text, static_cast<std::size_t>(end - text)) : 0;
}

void AppendArgument(std::string& out, const osc::ReceivedMessageArgument& argument,
                    const char* end) {
    switch (argument.TypeTag()) {
    case osc::INT32_TYPE_TAG:
        AppendNumber(out, argument.AsInt32Unchecked());
        break;
    case osc::FLOAT_TYPE_TAG:
        AppendFloat(out, argument.AsFloatUnchecked());
        break;
    case osc::STRING_TYPE_TAG:
    case osc::SYMBOL_TYPE_TAG: {
        const char* text = argument.AsStringUnchecked();
        AppendQuoted(out, text, BoundedLength(text, end));
        break;
    }
    case osc::INT64_TYPE_TAG:
        AppendNumber(out, argument.AsInt64Unchecked());
        break;
    case osc::DOUBLE_TYPE_TAG:
        AppendNumber(out, argument.AsDoubleUnchecked());
        break;
    case osc::CHAR_TYPE_TAG: {
        char c = argument.AsCharUnchecked();
        out += '\'';
        AppendEscaped(out, &c, 1, false);
        out += '\'';
        break;
    }
    case osc::TIME_TAG_TYPE_TAG:
        AppendHexNumber(out, argument.AsTimeTagUnchecked(), 16);
        break;
    case osc::RGBA_COLOR_TYPE_TAG:
        AppendHexNumber(out, argument.AsRgbaColorUnchecked(), 8);
        break;
    case osc::MIDI_MESSAGE_TYPE_TAG:
        AppendHexNumber(out, argument.AsMidiMessageUnchecked(), 8);
        break;
    case osc::BLOB_TYPE_TAG: {
        const void* data = nullptr;
        osc::osc_bundle_element_size_t size = 0;
        // CheckLayout has already measured this size against the datagram, so the hex dump stays
        // inside it.
        argument.AsBlobUnchecked(data, size);
        out += "blob:";
        AppendHex(out, data, static_cast<std::size_t>(size));
        break;
    }
    // The tags from here to the array brackets carry no argument bytes, so the tag alone decides
    // the text. Brackets count as arguments of their own: tags [ii] with 1 and 2 print as [ 1 2 ].
    case osc::TRUE_TYPE_TAG:
        out += "true";
        break;
    case osc::FALSE_TYPE_TAG:
        out += "false";
        break;
    case osc::NIL_TYPE_TAG:
        out += "nil";
        break;
    case osc::INFINITUM_TYPE_TAG:
        out += "infinitum";
        break;
    case osc::ARRAY_BEGIN_TYPE_TAG:
        out += '[';
        break;
    case osc::ARRAY_END_TYPE_TAG:
        out += ']';
        break;
    default:
        // CheckLayout refuses tags outside its own list, and each tag on that list has a case
        // above. A tag added there needs one here too, or it prints as a question mark.
        out += '?';
        break;
    }
}

void FormatRaw(const void* data, std::size_t size, const char* reason, std::string& line) {
    // Drops whatever FormatMessage had written before it failed. `reason` must therefore not point
    // into `line`.
    line.clear();
    line += "raw ";
    AppendNumber(line, size);
    line += size == 1 ? " byte" : " bytes";
    if (size > 0) {
        line += ' ';
        AppendHex(line, data, size);
    }
    line += " (";
    line += reason;
    line += ')';
}

// The end of the OSC-string at `at` (its NUL and padding), or 0 when it does not end in time.
std::size_t StringEnd(const char* bytes, std::size_t at, std::size_t size) {
    if (at >= size)
        return 0;
    const void* nul = std::memchr(bytes + at, '\0', size - at);
    if (nul == nullptr)
        return 0;
    // One past the NUL, rounded up to a multiple of 4: a NUL at 3 gives 4, a NUL at 4 gives 5 and
    // then 8. The rounding counts from the start of the datagram, which works because callers pass
    // an `at` that is itself a multiple of 4. A successful end is at least 4, so 0 is free to mean
    // failure.
    std::size_t end = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) + 1;
    end = (end + 3) & ~static_cast<std::size_t>(3);
    return end <= size ? end : 0;
}

// Builds the number from single bytes, so neither alignment nor the host's byte order matters: 00
// 00 01 02 gives 258. Reading them as unsigned keeps bytes from 0x80 up from being sign-extended.
std::uint32_t BigEndian32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           std::uint32_t{b[3]};
}

// Checks the whole layout of a message before oscpack reads it: oscpack 1.1.0 trusts a blob's
// size field and unbalanced array tags, and can read far outside the datagram. Returns why the
// bytes are not a well-formed message, or null.
const char* CheckLayout(const char* bytes, std::size_t size) {
    if (size % 4 != 0)
        return "not OSC: the size is not a multiple of 4";
    if (size >= 8 && std::memcmp(bytes, "#bundle", 8) == 0)
        return "OSC bundle, not a message";
    // Reading the first byte needs a size above 0; FormatDatagram deals with the empty datagram
    // before it calls down here.
    if (bytes[0] != '/')
        return "not OSC: the address does not begin with /";
    std::size_t at = StringEnd(bytes, 0, size);
    if (at == 0)
        return "not OSC: the address is not terminated";
    // The size test comes first because a message may end right after its address, and then there
    // is no byte at `at` to read.
    if (at == size || bytes[at] != ',')
        return "not OSC: no type-tag string";
    const std::size_t tagsBegin = at + 1;
    // Offset of the next unread argument. It never exceeds `size`, and each step below keeps it
    // so; otherwise the unsigned `size - argument` would wrap to a huge number and let everything
    // pass. For address /a and tags ,i in 12 bytes, the tags begin at 4, `argument` starts at 8,
    // and the int32 moves it to 12.
    std::size_t argument = StringEnd(bytes, at, size);
    if (argument == 0)
        return "not OSC: the type tags are not terminated";
    int depth = 0;
    for (const char* tag = bytes + tagsBegin; *tag != '\0'; ++tag) {
        // Stays 0 for tags without data and for strings and blobs, which move `argument`
        // themselves.
        std::size_t need = 0;
        switch (*tag) {
        case 'i':
        case 'f':
        case 'c':
        case 'r':
        case 'm':
            need = 4;
            break;
        case 'h':
        case 't':
        case 'd':
            need = 8;
            break;
        case 'T':
        case 'F':
        case 'N':
        case 'I':
            break;
        case '[':
            ++depth;
            break;
        case ']':
            // Tested at each closing bracket, since a final count of 0 would also accept "][".
            if (--depth < 0)
                return "not OSC: an array ends that never began";
            break;
        case 's':
        case 'S': {
            std::size_t end = StringEnd(bytes, argument, size);
            if (end == 0)
                return "not OSC: a string argument runs past the end";
            argument = end;
            break;
        }
        case 'b': {
            if (size - argument < 4)
                return "not OSC: a blob runs past the end";
            std::uint32_t length = BigEndian32(bytes + argument);
            // A blob is a 4-byte length, its data, and padding to a multiple of 4: length 5 is
            // padded to 8 and moves `argument` by 12. The fixed limit also stops a length near
            // 0xffffffff, whose padding would wrap to a small number where size_t has 32 bits.
            std::size_t padded = (std::size_t{length} + 3) & ~static_cast<std::size_t>(3);
            if (length > 0x7ffffffcu || padded > size - argument - 4)
                return "not OSC: a blob runs past the end";
            argument += 4 + padded;
            break;
        }
        default:
            return "not OSC: unknown type tag";
        }
        if (need > size - argument)
            return "not OSC: the arguments run past the end";
        argument += need;
    }
    if (depth != 0)
        return "not OSC: an array never ends";
    return nullptr;
}

// Writes the message line, or returns the reason why the bytes are not an OSC message. oscpack
// reports what it finds malformed by throwing; the caller catches.
const char* FormatMessage(const char* bytes, std::size_t size, std::string& line) {
    // Must stay ahead of the oscpack objects below, which are given only bytes that passed it.
    if (const char* reason = CheckLayout(bytes, size))
        return reason;
    osc::ReceivedPacket packet(bytes, size);
    osc::ReceivedMessage message(packet);
    const char* address = message.AddressPattern();
    const char* end = bytes + size;
    line.clear();
    AppendEscaped(line, address, BoundedLength(address, end), false);
    line += " ,";
    // oscpack throws on a message without type tags, and gives no tags for a bare ",".
    if (message.TypeTags() != nullptr)
        line.append(message.TypeTags(), message.ArgumentCount());
    // Each argument is preceded by one space, so address /a with the int32 5 reads "/a ,i 5".
    for (auto argument = message.ArgumentsBegin(); argument != message.ArgumentsEnd(); ++argument) {
        line += ' ';
        AppendArgument(line, *argument, end);
    }
    return nullptr;
}

} // namespace

void AppendQuoted(std::string& out, const char* text, std::size_t length) {
    out += '"';
    AppendEscaped(out, text, length, true);
    out += '"';
}

void AppendFloat(std::string& out, float value) {
    AppendNumber(out, value);
}

void AppendHex(std::string& out, const void* data, std::size_t size) {
    static const char kHexDigits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        out += kHexDigits[bytes[i] >> 4];
        out += kHexDigits[bytes[i] & 0x0f];
    }
}

void FormatDatagram(const void* data, std::size_t size, std::string& line) {
    if (size == 0) {
        FormatRaw(data, size, "empty datagram", line);
        return;
    }
    const char* reason = nullptr;
    // Declared outside the try block because `reason` may point at its characters until FormatRaw
    // has copied them.
    std::string why;
    try {
        reason = FormatMessage(static_cast<const char*>(data), size, line);
    } catch (const std::exception& error) {
        why = "not OSC: ";
        why += error.what();
        reason = why.c_str();
    } catch (...) {
        reason = "not OSC: unreadable";
    }
    // A null reason means that FormatMessage has already completed the line.
    if (reason != nullptr)
        FormatRaw(data, size, reason, line);
}

} // namespace cli
