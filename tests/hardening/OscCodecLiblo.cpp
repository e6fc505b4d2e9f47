// The liblo view of OscCodec.h, apart from the rest: liblo is on hand where Debian ships it (Linux
// builds), not in the Windows build.
#include <lo/lo.h>

#include <cstring>

#include "OscCodec.h"

namespace hardening {

namespace {
void Fail(std::string* error, const std::string& why) {
    if (error != nullptr)
        *error = why;
}
} // namespace

std::optional<OscMessage> DecodeWithLiblo(const void* data, std::size_t size, std::string* error) {
    // liblo takes mutable pointers; it gets a copy so the caller's bytes stay untouched.
    std::vector<char> copy(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    int result = 0;
    lo_message received = lo_message_deserialise(copy.data(), copy.size(), &result);
    if (received == nullptr) {
        Fail(error, "liblo: lo_message_deserialise failed with " + std::to_string(result));
        return std::nullopt;
    }
    OscMessage message;
    const char* path = lo_get_path(copy.data(), static_cast<ssize_t>(copy.size()));
    message.address = path != nullptr ? path : "";
    const char* types = lo_message_get_types(received);
    lo_arg** argv = lo_message_get_argv(received);
    const int argc = lo_message_get_argc(received);
    bool known = true;
    for (int i = 0; i < argc && known; ++i) {
        // liblo's arguments sit at 4-byte offsets inside the message while its lo_arg union
        // wants 8-byte alignment: the values are copied out as bytes, never read as members.
        const void* argument = argv[i];
        if (types[i] == LO_INT32) {
            std::int32_t value;
            std::memcpy(&value, argument, sizeof value);
            message.arguments.push_back(OscArgument::Int(value));
        } else if (types[i] == LO_FLOAT) {
            float value;
            std::memcpy(&value, argument, sizeof value);
            message.arguments.push_back(OscArgument::Float(value));
        } else if (types[i] == LO_STRING) {
            message.arguments.push_back(OscArgument::String(static_cast<const char*>(argument)));
        } else {
            known = false;
        }
    }
    lo_message_free(received);
    if (path == nullptr || !known) {
        Fail(error, path == nullptr ? "liblo: no path" : "liblo: unexpected type tag");
        return std::nullopt;
    }
    return message;
}

const std::vector<Decoder>& IndependentDecoders() {
    static const std::vector<Decoder> decoders = {{"oscpack", DecodeWithOscpack},
                                                  {"liblo", DecodeWithLiblo}};
    return decoders;
}

} // namespace hardening
