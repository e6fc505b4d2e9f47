/*
 * Writes datagrams as readable lines, appending straight to the caller's string. WriteText passes
 * Decode a callback that writes prefix, bundle tag, address, type tags and arguments in that
 * order, and writes a raw hex line when Decode returns a reason. Text from the network goes
 * through one escaping routine, shared by quoted strings, addresses that need quotes and single
 * characters. Numbers are formatted in small stack buffers before being appended.
 */
#include "writers/Text.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "decoder/Datagram.h"
#include "writers/Utf8.h"

namespace writers {

namespace {

const char kHexDigits[] = "0123456789abcdef";

void AppendByteEscape(std::string& out, unsigned char c) {
    out += "\\x";
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 0x0f];
}

// Escapes what would steer a terminal or hide what was sent: control characters (C0, DEL and
// the C1 range), bytes that are not UTF-8, and the quote and backslash.
void AppendEscaped(std::string& out, std::string_view text, bool quoted) {
    std::size_t i = 0;
    while (i < text.size()) {
        // Unsigned, because a plain char may be negative from 0x80 up and would then pass the `<
        // 0x20` test below.
        const auto c = static_cast<unsigned char>(text[i]);
        // The `continue` statements go on with the loop; only the default case reaches the range
        // checks below.
        switch (c) {
        case '\\':
            out += "\\\\";
            ++i;
            continue;
        case '\n':
            out += "\\n";
            ++i;
            continue;
        case '\t':
            out += "\\t";
            ++i;
            continue;
        case '\r':
            out += "\\r";
            ++i;
            continue;
        case '"':
            // A 'c' argument stands in single quotes, where a double quote needs no escape.
            out += quoted ? "\\\"" : "\"";
            ++i;
            continue;
        default:
            break;
        }
        if (c < 0x20 || c == 0x7f) {
            AppendByteEscape(out, c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = Utf8Sequence(text.substr(i), codePoint);
        // Only one byte is given up before scanning resumes, so valid text behind a bad byte
        // survives: "a\x80z" shows as a\x80z.
        if (length == 0) {
            AppendByteEscape(out, c);
            ++i;
        } else if (codePoint < 0xa0) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(codePoint));
            out += escape;
            i += length;
        } else {
            out.append(text.data() + i, length);
            i += length;
        }
    }
}

// Whether an address shows as it is: printable, valid UTF-8, nothing to escape, no blank.
bool AddressIsPlain(std::string_view address) {
    std::size_t i = 0;
    while (i < address.size()) {
        const auto c = static_cast<unsigned char>(address[i]);
        // A blank counts here although AppendEscaped leaves it alone: unquoted, it would look like
        // the end of the address.
        if (c <= 0x20 || c == 0x7f || c == '"' || c == '\\')
            return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = Utf8Sequence(address.substr(i), codePoint);
        if (length == 0 || codePoint < 0xa0)
            return false;
        i += length;
    }
    // An empty address is quoted, so it shows as "" and not as nothing.
    return !address.empty();
}

template <class Number> void AppendNumber(std::string& out, Number value) {
    char text[40];
    // Without a precision, to_chars gives a floating-point value its shortest round-trip form, and
    // it ignores the locale. 40 characters hold any value of the types used here.
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    if (ec == std::errc())
        out.append(text, end);
}

void AppendHexNumber(std::string& out, std::uint64_t value, int digits) {
    char text[24];
    // The width covers the digits after "0x", so 16 digits make 18 characters and a NUL.
    std::snprintf(text, sizeof text, "0x%0*" PRIx64, digits, value);
    out += text;
}

void AppendArgument(std::string& out, const decoder::Argument& argument,
                    const TextOptions& options) {
    switch (argument.tag) {
    case 'i':
        AppendNumber(out, argument.int32);
        break;
    case 'f':
        AppendFloat(out, argument.float32);
        break;
    case 's':
    case 'S':
        AppendQuoted(out, argument.text.data(), argument.text.size());
        break;
    case 'h':
        AppendNumber(out, argument.int64);
        break;
    case 'd':
        AppendNumber(out, argument.float64);
        break;
    case 'c': {
        // Only the low byte of the word is the character. From 0x80 up it cannot be valid UTF-8
        // alone, so it shows as a \x escape.
        const char c = static_cast<char>(argument.word & 0xff);
        out += '\'';
        AppendEscaped(out, std::string_view(&c, 1), false);
        out += '\'';
        break;
    }
    case 't':
        AppendHexNumber(out, argument.time, 16);
        break;
    case 'r':
    case 'm':
        AppendHexNumber(out, argument.word, 8);
        break;
    case 'b': {
        out += '[';
        AppendNumber(out, argument.blobSize);
        out += " byte blob";
        if (argument.blobSize > 0) {
            // A blob of exactly kBlobHead bytes is shown whole, without dots; one of 12 bytes
            // shows 8 and then dots.
            const bool cut = !options.fullBlobs && argument.blobSize > kBlobHead;
            out += ' ';
            AppendHex(out, argument.blob, cut ? kBlobHead : argument.blobSize);
            if (cut)
                out += "...";
        }
        out += ']';
        break;
    }
    case 'T':
        out += "true";
        break;
    case 'F':
        out += "false";
        break;
    case 'N':
        out += "nil";
        break;
    case 'I':
        out += "infinitum";
        break;
    default: // '[' and ']'
        out += argument.tag;
        break;
    }
}

void AppendPrefix(std::string& out, const Arrival& arrival, const TextOptions& options) {
    if (!options.timestamps)
        return;
    // With timestamps on, an unknown time is not left out as in the JSON form: it prints as
    // 1970-01-01.
    AppendUtc(out, arrival.unixSeconds, arrival.nanoseconds, 6);
    out += ' ';
    if (arrival.sender[0] != '\0') {
        out += arrival.sender;
        out += ':';
        AppendNumber(out, arrival.senderPort);
    } else {
        // A dash stands in for an unknown sender, so the number of blank-separated fields stays
        // the same.
        out += '-';
    }
    out += ' ';
}

void AppendBundleTag(std::string& out, decoder::TimeTag tag) {
    if (tag.Immediately()) {
        out += "[bundle immediately] ";
        return;
    }
    // The longest text is 10 digits, a point, 9 digits and the NUL: 21 characters.
    char text[32];
    const std::uint32_t nanoseconds = FractionNanoseconds(tag.Fraction());
    std::snprintf(text, sizeof text, "%" PRIu32 ".%09" PRIu32, tag.Seconds(), nanoseconds);
    out += "[bundle ";
    out += text;
    out += ' ';
    AppendUtc(out, static_cast<std::int64_t>(tag.Seconds()) - kOscEpochOffset, nanoseconds, 9);
    out += "] ";
}

} // namespace

void AppendQuoted(std::string& out, const char* text, std::size_t length) {
    out += '"';
    AppendEscaped(out, std::string_view(text, length), true);
    out += '"';
}

// Goes on as a float, since the shortest form depends on the type: 0.1f gives 0.1, but widened to
// double it would give 0.10000000149011612.
void AppendFloat(std::string& out, float value) {
    AppendNumber(out, value);
}

void AppendHex(std::string& out, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        out += kHexDigits[bytes[i] >> 4];
        out += kHexDigits[bytes[i] & 0x0f];
    }
}

void WriteText(const Arrival& arrival, const TextOptions& options, std::string& out) {
    // Lines go to `out` at once and are not taken back. A malformed bundle yields its raw line
    // alone only if Decode finds the error before it hands over any message.
    const char* reason = decoder::Decode(
        arrival.data, arrival.size,
        [&](const decoder::Message& message, const decoder::MessageContext& context) {
            AppendPrefix(out, arrival, options);
            if (context.depth > 0)
                AppendBundleTag(out, context.timeTag);
            const std::string_view address = message.Address();
            if (AddressIsPlain(address))
                out.append(address.data(), address.size());
            else
                AppendQuoted(out, address.data(), address.size());
            // The comma is written here because TypeTags does not include it; a message without
            // arguments still ends in " ,".
            out += " ,";
            out.append(message.TypeTags().data(), message.TypeTags().size());
            message.ForEachArgument([&](const decoder::Argument& argument) {
                out += ' ';
                AppendArgument(out, argument, options);
            });
            out += '\n';
        });
    if (reason == nullptr)
        return;
    AppendPrefix(out, arrival, options);
    out += "raw ";
    AppendNumber(out, arrival.size);
    out += arrival.size == 1 ? " byte" : " bytes";
    // An empty datagram has no hex, and skipping the blank too avoids a double space before the
    // reason.
    if (arrival.size > 0) {
        out += ' ';
        AppendHex(out, arrival.data, arrival.size);
    }
    out += " (not OSC: ";
    out += reason;
    out += ")\n";
}

} // namespace writers
