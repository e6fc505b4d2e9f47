/*
 * Defines the messages the benchmarks encode, each in matching forms: a list of arguments for
 * linking channels, a function that writes it with oscpack and one that builds it with liblo. The
 * forms draw on the same constants, so that their bytes can be compared. The argument order is
 * spelled out in each form, and the address in both the oscpack writer and the case, so a change
 * must reach them all. LinkEncoder turns the argument list into channels and links them to the
 * encoder.
 */
#include "Messages.h"

#include <osc/OscOutboundPacketStream.h>

namespace bench {

namespace {

constexpr float kOneFloat = 1.5f;

constexpr float kGain = 0.25f;
constexpr osc::int32 kIndex = 7;
constexpr const char* kName = "hello";
constexpr float kPosition[3] = {1.0f, 2.0f, 3.0f};
constexpr const char* kLabel = "world";

constexpr int kFloatCount = 28;
// A function cannot return a bare array, so the struct carries it out of MakeFloats.
struct FloatTable {
    float values[kFloatCount];
};
// Gives -3.0 at i = 0, 0.0 at i = 6 and 10.5 at i = 27; these multiples of 0.5 are exact in a
// float.
constexpr FloatTable MakeFloats() {
    FloatTable table{};
    for (int i = 0; i < kFloatCount; ++i)
        table.values[i] = 0.5f * static_cast<float>(i) - 3.0f;
    return table;
}
constexpr FloatTable kFloats = MakeFloats();
constexpr const char* kFloatNames[kFloatCount] = {"f0",  "f1",  "f2",  "f3",  "f4",  "f5",  "f6",
                                                  "f7",  "f8",  "f9",  "f10", "f11", "f12", "f13",
                                                  "f14", "f15", "f16", "f17", "f18", "f19", "f20",
                                                  "f21", "f22", "f23", "f24", "f25", "f26", "f27"};

std::size_t OscpackOneFloat(char* storage, std::size_t capacity) {
    osc::OutboundPacketStream stream(storage, capacity);
    stream << osc::BeginMessage("/a") << kOneFloat << osc::EndMessage;
    return stream.Size();
}

// Comes to 56 bytes: 8 for the padded address, 12 for the padded tags ",fisfffs" and 36 for the
// arguments, where each 5-letter text takes 8.
std::size_t OscpackMixed(char* storage, std::size_t capacity) {
    osc::OutboundPacketStream stream(storage, capacity);
    stream << osc::BeginMessage("/mix") << kGain << kIndex << kName << kPosition[0] << kPosition[1]
           << kPosition[2] << kLabel << osc::EndMessage;
    return stream.Size();
}

std::size_t OscpackFloats(char* storage, std::size_t capacity) {
    osc::OutboundPacketStream stream(storage, capacity);
    stream << osc::BeginMessage("/floats");
    for (float value : kFloats.values)
        stream << value;
    stream << osc::EndMessage;
    return stream.Size();
}

// The caller owns the returned message and frees it with lo_message_free.
lo_message LibloOneFloat() {
    lo_message message = lo_message_new();
    lo_message_add_float(message, kOneFloat);
    return message;
}

lo_message LibloMixed() {
    lo_message message = lo_message_new();
    lo_message_add_float(message, kGain);
    lo_message_add_int32(message, kIndex);
    lo_message_add_string(message, kName);
    lo_message_add_float(message, kPosition[0]);
    lo_message_add_float(message, kPosition[1]);
    lo_message_add_float(message, kPosition[2]);
    lo_message_add_string(message, kLabel);
    return message;
}

lo_message LibloFloats() {
    lo_message message = lo_message_new();
    for (float value : kFloats.values)
        lo_message_add_float(message, value);
    return message;
}

} // namespace

// The case is built on the first call and lives until the program ends, so callers may keep its
// address.
const MessageCase& OneFloat() {
    static const MessageCase message{
        "/a",
        {{Argument::Kind::Float, "x", {kOneFloat, 0.0f, 0.0f}, nullptr}},
        OscpackOneFloat,
        LibloOneFloat};
    return message;
}

// The index is stored as a float, like the other numbers of an Argument; 7 converts exactly both
// ways.
const MessageCase& Mixed() {
    static const MessageCase message{
        "/mix",
        {{Argument::Kind::Float, "gain", {kGain, 0.0f, 0.0f}, nullptr},
         {Argument::Kind::Int, "index", {static_cast<float>(kIndex), 0.0f, 0.0f}, nullptr},
         {Argument::Kind::Text, "name", {}, kName},
         {Argument::Kind::Vector, "position", {kPosition[0], kPosition[1], kPosition[2]}, nullptr},
         {Argument::Kind::Text, "label", {}, kLabel}},
        OscpackMixed,
        LibloMixed};
    return message;
}

const MessageCase& TwentyEightFloats() {
    // The lambda fills the argument list before the result becomes const.
    static const MessageCase message = [] {
        MessageCase built{"/floats", {}, OscpackFloats, LibloFloats};
        for (int i = 0; i < kFloatCount; ++i)
            built.arguments.push_back(
                {Argument::Kind::Float, kFloatNames[i], {kFloats.values[i], 0.0f, 0.0f}, nullptr});
        return built;
    }();
    return message;
}

void LinkEncoder(BenchHost& host, Urk_FloatChannel& quipu, const MessageCase& message,
                 Urk_BufferChannel& buffer, Urk_TextChannel& typeTags) {
    quipu.LinkChild(0, &buffer);
    quipu.LinkChild(1, &host.Text("address", message.address));
    // The arguments share input 2, so the order of linking sets their link positions and has to
    // follow the message.
    for (const Argument& argument : message.arguments) {
        switch (argument.kind) {
        case Argument::Kind::Float:
        // An Int is linked just like a Float, as a Value channel; the first letter of the channel
        // name is what tells them apart, so "index" cannot be renamed freely.
        case Argument::Kind::Int:
            quipu.LinkChild(2, &host.Value(argument.channelName, argument.values[0]));
            break;
        case Argument::Kind::Text:
            quipu.LinkChild(2, &host.Text(argument.channelName, argument.text));
            break;
        case Argument::Kind::Vector:
            quipu.LinkChild(2, &host.Vector(argument.channelName, argument.values[0],
                                            argument.values[1], argument.values[2]));
            break;
        }
    }
    quipu.LinkChild(3, &typeTags);
}

} // namespace bench
