/*
 * Builds, compares, prints, encodes and decodes OSC messages, so that tests can check a sender's
 * bytes against a second opinion. EncodeReference writes the wire form by hand, without oscpack,
 * while DecodeWithOscpack parses bytes through that library into the same OscMessage type. Floats
 * are held as raw bits from construction through comparison to encoding.
 */
#include "OscCodec.h"

#include <osc/OscException.h>
#include <osc/OscReceivedElements.h>

#include <cstring>

namespace hardening {

namespace {

// Copying the bytes keeps the exact pattern, including the sign of zero, where a cast would
// convert the value: 1.0f gives 0x3F800000, not 1.
std::uint32_t BitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FloatOf(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Shifting makes the byte order independent of the machine: 12 goes out as 00 00 00 0C.
void PutBigEndian(std::vector<unsigned char>& out, std::uint32_t word) {
    out.push_back(static_cast<unsigned char>(word >> 24));
    out.push_back(static_cast<unsigned char>(word >> 16));
    out.push_back(static_cast<unsigned char>(word >> 8));
    out.push_back(static_cast<unsigned char>(word));
}

void PutString(std::vector<unsigned char>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    // The size already includes the text, so this adds just the terminator and padding: "/load"
    // has 5 characters and takes 8 bytes, hence 3 zeros.
    out.resize(out.size() + OscStringSize(text.size()) - text.size(), 0);
}

// Callers may pass a null error when they don't need the reason.
void Fail(std::string* error, const std::string& why) {
    if (error != nullptr)
        *error = why;
}

} // namespace

OscArgument OscArgument::Int(std::int32_t value) {
    OscArgument argument;
    argument.tag = 'i';
    argument.int32 = value;
    return argument;
}

OscArgument OscArgument::Float(float value) {
    OscArgument argument;
    argument.tag = 'f';
    argument.floatBits = BitsOf(value);
    return argument;
}

OscArgument OscArgument::String(std::string value) {
    OscArgument argument;
    argument.tag = 's';
    argument.text = std::move(value);
    return argument;
}

// Only the field the tag selects is compared. Floats compare by bits, so 0.0f and -0.0f differ,
// and a NaN equals one with the same bits.
bool OscArgument::operator==(const OscArgument& other) const {
    if (tag != other.tag)
        return false;
    switch (tag) {
    case 'i':
        return int32 == other.int32;
    case 'f':
        return floatBits == other.floatBits;
    default:
        return text == other.text;
    }
}

std::string OscMessage::TypeTags() const {
    std::string tags = ",";
    for (const OscArgument& argument : arguments)
        tags += argument.tag;
    return tags;
}

bool OscMessage::operator==(const OscMessage& other) const {
    return address == other.address && arguments == other.arguments;
}

std::ostream& operator<<(std::ostream& out, const OscArgument& argument) {
    switch (argument.tag) {
    case 'i':
        return out << "i:" << argument.int32;
    case 'f':
        // std::hex stays set on the stream, so std::dec must follow or later integers would print
        // in hexadecimal.
        return out << "f:" << FloatOf(argument.floatBits) << " (0x" << std::hex
                   << argument.floatBits << std::dec << ')';
    default:
        return out << "s:\"" << argument.text << "\" (" << argument.text.size() << " chars)";
    }
}

std::ostream& operator<<(std::ostream& out, const OscMessage& message) {
    out << '"' << message.address << "\" " << message.TypeTags() << " [";
    for (const OscArgument& argument : message.arguments)
        out << ' ' << argument;
    return out << " ]";
}

std::size_t EncodedSize(const OscMessage& message) {
    // The extra 1 is the comma that opens the type tags. "/n" with one int32 takes 4 + 4 + 4 = 12
    // bytes.
    std::size_t size =
        OscStringSize(message.address.size()) + OscStringSize(message.arguments.size() + 1);
    for (const OscArgument& argument : message.arguments)
        size += argument.tag == 's' ? OscStringSize(argument.text.size()) : 4;
    return size;
}

std::vector<unsigned char> EncodeReference(const OscMessage& message) {
    std::vector<unsigned char> out;
    out.reserve(EncodedSize(message));
    PutString(out, message.address);
    PutString(out, message.TypeTags());
    for (const OscArgument& argument : message.arguments) {
        if (argument.tag == 'i')
            PutBigEndian(out, static_cast<std::uint32_t>(argument.int32));
        else if (argument.tag == 'f')
            PutBigEndian(out, argument.floatBits);
        else
            PutString(out, argument.text);
    }
    return out;
}

std::optional<OscMessage> DecodeWithOscpack(const void* data, std::size_t size,
                                            std::string* error) {
    try {
        osc::ReceivedPacket packet(static_cast<const char*>(data), size);
        // A bundle is a valid packet but has no address or arguments of its own, so it is refused
        // before a message is built from it.
        if (!packet.IsMessage()) {
            Fail(error, "a bundle, not a message");
            return std::nullopt;
        }
        osc::ReceivedMessage received(packet);
        OscMessage message;
        message.address = received.AddressPattern();
        for (auto it = received.ArgumentsBegin(); it != received.ArgumentsEnd(); ++it) {
            if (it->IsInt32())
                message.arguments.push_back(OscArgument::Int(it->AsInt32()));
            else if (it->IsFloat())
                message.arguments.push_back(OscArgument::Float(it->AsFloat()));
            else if (it->IsString())
                message.arguments.push_back(OscArgument::String(it->AsString()));
            else {
                // One argument of another type rejects the whole message; no partly decoded result
                // is returned.
                Fail(error, std::string("unexpected type tag ") + it->TypeTag());
                return std::nullopt;
            }
        }
        return message;
    } catch (const osc::Exception& e) {
        // oscpack reports malformed input by throwing; here that becomes an empty result, with the
        // reason in error.
        Fail(error, std::string("oscpack: ") + e.what());
        return std::nullopt;
    }
}

} // namespace hardening
