#include "cli/OscFormat.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>

#include <osc/OscReceivedElements.h>

namespace cli {

namespace {

void AppendEscaped(std::string& out, const char* text, std::size_t length, bool quoted) {
    static const char kHexDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < length; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\\':
            out += "\\\\";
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
            out += "\\x";
            out += kHexDigits[c >> 4];
            out += kHexDigits[c & 0x0f];
        } else {
            out += static_cast<char>(c);
        }
    }
}

template <class Number> void AppendNumber(std::string& out, Number value) {
    char text[40];
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec == std::errc())
        out.append(text, end);
}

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
        argument.AsBlobUnchecked(data, size);
        out += "blob:";
        AppendHex(out, data, static_cast<std::size_t>(size));
        break;
    }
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
        out += '?';
        break;
    }
}

void FormatRaw(const void* data, std::size_t size, const char* reason, std::string& line) {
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

// Writes the message line, or returns the reason why the bytes are not an OSC message. oscpack
// reports malformed content by throwing; the caller catches.
const char* FormatMessage(const char* bytes, std::size_t size, std::string& line) {
    osc::ReceivedPacket packet(bytes, size);
    if (packet.IsBundle())
        return "OSC bundle, not a message";
    osc::ReceivedMessage message(packet);
    const char* address = message.AddressPattern();
    if (address[0] != '/')
        return "not OSC: the address does not begin with /";
    if (message.TypeTags() == nullptr)
        return "not OSC: no type-tag string";
    const char* end = bytes + size;
    line.clear();
    AppendEscaped(line, address, BoundedLength(address, end), false);
    line += " ,";
    line.append(message.TypeTags(), message.ArgumentCount());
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
    if (reason != nullptr)
        FormatRaw(data, size, reason, line);
}

} // namespace cli
