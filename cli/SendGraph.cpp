/*
 * Builds and evaluates the channel graphs that send data. OscGraph joins a Quipu encoder and a
 * Slinger sender through one shared Buffer; RawGraph links a single payload channel straight to a
 * Slinger. Build loads the modules, puts the channels into the graph's ChannelSet and links them.
 * Evaluate then merely reads channel values, and those reads make the modules do their work. The
 * set owns the channels, so the pointers kept in a graph are valid only as long as the graph.
 */
#include "cli/SendGraph.h"

#include <exception>
#include <stdexcept>

#include "cli/HostChannels.h"
#include "cli/Plugins.h"

namespace cli {

namespace {

// Slots of the encoder and the sender, by index.
enum QuipuSlot { kQuipuBuffer = 0, kQuipuAddress = 1, kQuipuArguments = 2, kQuipuTypeTags = 3 };
// The payload slots follow the modes in order, slot = mode + 3: mode 0 reads the text in slot 3,
// mode 4 the Buffer in slot 7.
enum SlingerSlot {
    kSlingerAddress = 0,
    kSlingerPort = 1,
    kSlingerMode = 2,
    kSlingerText = 3,
    kSlingerValue = 4,
    kSlingerVector = 5,
    kSlingerMatrix = 6,
    kSlingerBuffer = 7
};
// Makes the sender take its payload from kSlingerBuffer, as case 4 does for a RawPayload.
constexpr int kBufferMode = 4;

// Links the sender's address and port children.
void LinkTarget(ChannelSet& set, Urk_FloatChannel& sender, const Target& target) {
    Urk_TextChannel* address = MakeText(set, "remote address", target.address);
    Urk_FloatChannel* port = MakeValue(set, "remote port", target.port);
    // Checked before either is linked. Both Build functions call this inside their try block,
    // which turns the exception into the error text; a channel that was made stays with the set.
    if (address == nullptr || port == nullptr)
        throw std::runtime_error("out of memory for the sender's target");
    sender.LinkChild(kSlingerAddress, address);
    sender.LinkChild(kSlingerPort, port);
}

Orb_Channel* MakeArgumentChild(ChannelSet& set, const OscArgument& argument, std::size_t number) {
    // Names count from 1, so the argument at index 0 becomes "float 1" or "text 1".
    std::string n = std::to_string(number + 1);
    switch (argument.kind) {
    case OscArgument::Kind::Float:
        return MakeValue(set, "float " + n, argument.values[0]);
    case OscArgument::Kind::Int:
        // The encoder sends a Value child as an int32 when its name begins with "i".
        return MakeValue(set, "int " + n, static_cast<float>(argument.intValue));
    case OscArgument::Kind::String:
        return MakeText(set, "text " + n, argument.text);
    case OscArgument::Kind::Vector:
        return MakeVector(set, "vector " + n, argument.values);
    }
    return nullptr;
}

// Drops the fraction, so 12.7 gives 12. Values at or beyond either bound give -1, as does NaN,
// because its comparisons are false. The upper bound is 2147483648 because a float cannot hold
// 2147483647 exactly.
std::int32_t ToInt(float value) {
    return value > -2147483648.0f && value < 2147483648.0f ? static_cast<std::int32_t>(value) : -1;
}

} // namespace

Graph::~Graph() = default;

ChannelSet::~ChannelSet() {
    // Deletes in reverse order of adoption. This body runs before the set's members are destroyed,
    // so the channels are gone before the set lets go of the modules that made them.
    while (!channels.empty()) {
        delete channels.back();
        channels.pop_back();
    }
}

// Takes ownership even when it fails: if the list cannot grow, the channel is deleted here. After
// false the caller must not use or delete the pointer.
bool ChannelSet::Adopt(Orb_Channel* channel) {
    if (channel == nullptr)
        return false;
    try {
        channels.push_back(channel);
    } catch (...) {
        delete channel;
        return false;
    }
    return true;
}

std::unique_ptr<OscGraph> OscGraph::Build(const std::string& pluginDir, const std::string& address,
                                          const std::vector<OscArgument>& arguments,
                                          const Target& target, std::string& error) {
    // Held by a unique_ptr from the start, so each early return below also frees the modules and
    // channels gathered so far.
    std::unique_ptr<OscGraph> graph(new OscGraph);
    ChannelSet& set = graph->set;
    set.quipu = LoadNamedModule(pluginDir, "Quipu", error);
    if (set.quipu == nullptr)
        return nullptr;
    set.slinger = LoadNamedModule(pluginDir, "Slinger", error);
    if (set.slinger == nullptr)
        return nullptr;
    try {
        graph->encoder = MakeModuleChannel(set, *set.quipu);
        graph->sender = MakeModuleChannel(set, *set.slinger);
        // Null means either that no channel was made or that it is not a Value channel; in the
        // second case the set already owns it and deletes it with the graph.
        if (graph->encoder == nullptr || graph->sender == nullptr) {
            error = "the modules gave no Value channel";
            return nullptr;
        }
        graph->buffer = MakeHostChannel<Urk_BufferChannel>(set, "OSC message");
        graph->typeTags = MakeHostChannel<Urk_TextChannel>(set, "type tags");
        Urk_TextChannel* pattern = MakeText(set, "address pattern", address);
        Urk_FloatChannel* mode = MakeValue(set, "encode mode", kBufferMode);
        if (graph->buffer == nullptr || graph->typeTags == nullptr || pattern == nullptr ||
            mode == nullptr) {
            error = "out of memory for the channel graph";
            return nullptr;
        }
        Urk_FloatChannel& encoder = *graph->encoder;
        encoder.LinkChild(kQuipuBuffer, graph->buffer);
        encoder.LinkChild(kQuipuAddress, pattern);
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            Orb_Channel* child = MakeArgumentChild(set, arguments[i], i);
            if (child == nullptr) {
                error = "out of memory for the argument channels";
                return nullptr;
            }
            // All arguments go into the same slot, one LinkChild call each, in the order of the
            // vector.
            encoder.LinkChild(kQuipuArguments, child);
        }
        encoder.LinkChild(kQuipuTypeTags, graph->typeTags);

        Urk_FloatChannel& sender = *graph->sender;
        LinkTarget(set, sender, target);
        sender.LinkChild(kSlingerMode, mode);
        // The same Buffer as in the encoder's slot 0: what the encoder writes there is what the
        // sender reads.
        sender.LinkChild(kSlingerBuffer, graph->buffer);
    } catch (const std::exception& failure) {
        error = std::string("cannot build the channel graph: ") + failure.what();
        return nullptr;
    }
    return graph;
}

Outcome OscGraph::Evaluate() {
    Outcome outcome;
    outcome.message = true;
    // This read must come first: it makes the encoder fill the Buffer and the type tags that the
    // rest of the method uses.
    outcome.size = encoder->GetFloat();
    outcome.tags = typeTags->GetText();
    if (outcome.size < 0.0f) {
        // Sending now would repeat whatever the Buffer held before.
        outcome.encoded = false;
        outcome.expected = -1;
        return outcome;
    }
    outcome.expected = ToInt(outcome.size);
    outcome.sent = sender->GetFloat();
    return outcome;
}

const void* OscGraph::MessageData() const {
    // The bytes belong to the Buffer channel, so the pointer must not outlive the graph, and the
    // next Evaluate may change what it shows.
    return buffer->GetBufferData();
}

std::int32_t OscGraph::MessageSize() const {
    return buffer->GetBufferSize();
}

// The byte count the payload should take on the wire. Text counts without a closing NUL; the fixed
// sizes are 4-byte floats: one for a value, 3 * 4 = 12 for a vector, 16 * 4 = 64 for a matrix.
std::int32_t RawPayload::Length() const {
    switch (mode) {
    case 0:
        return static_cast<std::int32_t>(text.size());
    case 1:
        return 4;
    case 2:
        return 12;
    case 3:
        return 64;
    case 4:
        return static_cast<std::int32_t>(bytes.size());
    default:
        return 0;
    }
}

std::unique_ptr<RawGraph> RawGraph::Build(const std::string& pluginDir, const RawPayload& payload,
                                          const Target& target, std::string& error) {
    std::unique_ptr<RawGraph> graph(new RawGraph);
    ChannelSet& set = graph->set;
    set.slinger = LoadNamedModule(pluginDir, "Slinger", error);
    if (set.slinger == nullptr)
        return nullptr;
    // The payload does not change after the build, so its length is worked out once and Evaluate
    // reports the same number each time.
    graph->expected = payload.Length();
    try {
        graph->sender = MakeModuleChannel(set, *set.slinger);
        if (graph->sender == nullptr) {
            error = "the Slinger module gave no Value channel";
            return nullptr;
        }
        Urk_FloatChannel& sender = *graph->sender;
        LinkTarget(set, sender, target);
        Urk_FloatChannel* mode = MakeValue(set, "encode mode", static_cast<float>(payload.mode));
        // Stays null when the payload channel cannot be made, so one test after the switch covers
        // all modes.
        Orb_Channel* source = nullptr;
        int slot = kSlingerText;
        switch (payload.mode) {
        case 0:
            source = MakeText(set, "text payload", payload.text);
            slot = kSlingerText;
            break;
        case 1:
            source = MakeValue(set, "value payload", payload.value);
            slot = kSlingerValue;
            break;
        case 2:
            source = MakeVector(set, "vector payload", payload.vector);
            slot = kSlingerVector;
            break;
        case 3:
            if (auto* matrix = MakeHostChannel<Urk_MatrixChannel>(set, "matrix payload")) {
                Orb_Matrix m{};
                for (int i = 0; i < 16; ++i)
                    m.m[i] = payload.matrix[i];
                matrix->SetMatrix(m);
                source = matrix;
            }
            slot = kSlingerMatrix;
            break;
        default:
            if (auto* bytes = MakeHostChannel<Urk_BufferChannel>(set, "buffer payload")) {
                bytes->SetBufferData(payload.bytes.data(),
                                     static_cast<std::int32_t>(payload.bytes.size()));
                source = bytes;
            }
            slot = kSlingerBuffer;
            break;
        }
        if (mode == nullptr || source == nullptr) {
            error = "out of memory for the channel graph";
            return nullptr;
        }
        // Linked only after both pointers were checked, so the sender is not handed a null child.
        sender.LinkChild(kSlingerMode, mode);
        sender.LinkChild(slot, source);
    } catch (const std::exception& failure) {
        error = std::string("cannot build the channel graph: ") + failure.what();
        return nullptr;
    }
    return graph;
}

Outcome RawGraph::Evaluate() {
    Outcome outcome;
    outcome.expected = expected;
    // Reading the sender's value is what sends the payload; each call sends it again.
    outcome.sent = sender->GetFloat();
    return outcome;
}

} // namespace cli
