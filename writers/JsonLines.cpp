/*
 * Turns a datagram into JSON objects, one per line, appended to the caller's string. Write gives
 * Decode a callback that builds and appends an object for each message; if Decode returns a
 * reason, it appends a single raw object with the datagram's hex instead. Both kinds start from
 * the same envelope. The number and string helpers return the value and may also add a field to
 * the entry passed in.
 */
#include "writers/JsonLines.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

#include "decoder/Datagram.h"
#include "writers/Text.h"
#include "writers/Utf8.h"

namespace writers {

namespace {

using nlohmann::json;

std::string Hex(const void* data, std::size_t size) {
    std::string hex;
    AppendHex(hex, data, size);
    return hex;
}

json Utc(std::int64_t unixSeconds, std::uint32_t nanoseconds) {
    std::string text;
    AppendUtc(text, unixSeconds, nanoseconds, 9);
    return text;
}

// JSON has no infinities or NaN, so the caller stores the returned null as "value" and the entry
// itself gains "text".
json Number(double value, json& entry) {
    if (std::isfinite(value))
        return value;
    entry["text"] = std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    return nullptr;
}

// The returned string may still hold invalid bytes, which stay until Append replaces them; "hex"
// preserves the originals.
json Text(std::string_view text, json& entry) {
    if (!IsUtf8(text))
        entry["hex"] = Hex(text.data(), text.size());
    return std::string(text);
}

json Argument(const decoder::Argument& argument) {
    json entry = json::object();
    entry["type"] = std::string(1, argument.tag);
    switch (argument.tag) {
    case 'i':
        entry["value"] = argument.int32;
        break;
    case 'f':
        // The float widens to double, so 0.1f is written as 0.10000000149011612, unlike in the
        // text form.
        entry["value"] = Number(argument.float32, entry);
        break;
    case 'd':
        entry["value"] = Number(argument.float64, entry);
        break;
    case 'h':
        entry["value"] = argument.int64;
        break;
    case 't':
        // Stays the raw 64-bit number; only a bundle's time tag is split into seconds, fraction
        // and UTC.
        entry["value"] = argument.time;
        break;
    case 'c':
    case 'r':
    case 'm':
        entry["value"] = argument.word;
        break;
    case 's':
    case 'S':
        entry["value"] = Text(argument.text, entry);
        break;
    case 'b':
        // A blob has no "value", just its size and complete hex.
        entry["size"] = argument.blobSize;
        entry["hex"] = Hex(argument.blob, argument.blobSize);
        break;
    case 'T':
        entry["value"] = true;
        break;
    case 'F':
        entry["value"] = false;
        break;
    case 'N':
        entry["value"] = nullptr;
        break;
    // Has no "value" field at all, which keeps it apart from 'N' with its null.
    default: // 'I'
        break;
    }
    return entry;
}

json Arguments(const decoder::Message& message) {
    // The open arrays, outermost first; the message's own list at the bottom.
    std::vector<json> open(1, json::array());
    message.ForEachArgument([&](const decoder::Argument& argument) {
        if (argument.tag == '[') {
            open.push_back(json::array());
        } else if (argument.tag == ']') {
            // Wraps the innermost list before popping it, then adds it to its parent. With
            // ",[i[]]" the inner list closes empty and lands behind the integer. This relies on
            // balanced brackets: an extra ']' would pop the message's own list.
            json array = {{"type", "["}, {"value", std::move(open.back())}};
            open.pop_back();
            open.back().push_back(std::move(array));
        } else {
            open.back().push_back(Argument(argument));
        }
    });
    // front() gives a reference, so without the move the whole tree would be copied.
    return std::move(open.front());
}

json TimeTag(decoder::TimeTag tag) {
    if (tag.Immediately())
        return "immediately";
    // The subtraction is signed, so tags before 1970 give negative Unix seconds, which AppendUtc
    // handles.
    return {{"seconds", tag.Seconds()},
            {"fraction", tag.Fraction()},
            {"utc", Utc(static_cast<std::int64_t>(tag.Seconds()) - kOscEpochOffset,
                        FractionNanoseconds(tag.Fraction()))}};
}

json Envelope(const Arrival& arrival, const char* kind) {
    json line = json::object();
    line["kind"] = kind;
    if (arrival.unixSeconds != 0 || arrival.nanoseconds != 0)
        line["received"] = Utc(arrival.unixSeconds, arrival.nanoseconds);
    if (arrival.sender[0] != '\0')
        line["from"] = {{"address", arrival.sender}, {"port", arrival.senderPort}};
    return line;
}

// An indent of -1 keeps the object on one line, and line breaks inside strings come out escaped.
void Append(std::string& out, const json& line) {
    // Invalid UTF-8 was given its hex beside; here it only becomes U+FFFD.
    out += line.dump(-1, ' ', false, json::error_handler_t::replace);
    out += '\n';
}

void Write(const Arrival& arrival, std::string& out) {
    const char* reason = decoder::Decode(
        arrival.data, arrival.size,
        [&](const decoder::Message& message, const decoder::MessageContext& context) {
            json line = Envelope(arrival, "message");
            const std::string_view address = message.Address();
            line["address"] = std::string(address);
            if (!IsUtf8(address))
                line["address_hex"] = Hex(address.data(), address.size());
            line["types"] = std::string(message.TypeTags());
            line["args"] = Arguments(message);
            // Depth 0 means the message was not in a bundle, so there is no time tag to report.
            if (context.depth > 0)
                line["bundle"] = {{"depth", context.depth}, {"time", TimeTag(context.timeTag)}};
            Append(out, line);
        });
    if (reason == nullptr)
        return;
    json line = Envelope(arrival, "raw");
    line["size"] = arrival.size;
    line["reason"] = reason;
    line["hex"] = Hex(arrival.data, arrival.size);
    Append(out, line);
}

} // namespace

void WriteJsonLines(const Arrival& arrival, std::string& out) {
    try {
        Write(arrival, out);
    } catch (const std::exception&) {
        // Only memory can run out here; say so in the stream rather than lose the datagram.
        out += "{\"kind\":\"error\",\"reason\":\"";
        out += "cannot write the datagram: out of memory";
        out += "\"}\n";
    }
}

} // namespace writers
