/*
 * Links a Catcher module's channel to host-made channels for its inputs and outputs, then reads it
 * by pulling its float value. Build makes and links everything, and its own first evaluation sets
 * the baseline against which later Evaluate calls report a change. Build checks the channel
 * pointers for null before it uses them, so a graph that it hands out has them all set.
 */
#include "cli/CatchGraph.h"

#include <cstring>
#include <exception>

#include "cli/HostChannels.h"
#include "cli/Plugins.h"
#include "cli/SinkReason.h"

namespace cli {

namespace {

// Child positions for LinkChild: 0 to 3 carry the inputs, 4 to 6 the outputs. The module reads
// them by number, so a reordering here would give channels the wrong roles.
enum CatcherSlot {
    kCatcherAddress = 0,
    kCatcherPort = 1,
    kCatcherPattern = 2,
    kCatcherIndex = 3,
    kCatcherMessage = 4,
    kCatcherMatchAddress = 5,
    kCatcherTypeTags = 6
};

// Compares bits, not numbers: a NaN that stays the same counts as unchanged, where == would report
// a change on every evaluation, while 0.0 turning into -0.0 counts as a change.
bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

std::unique_ptr<CatchGraph> CatchGraph::Build(const std::string& pluginDir,
                                              const CatchSettings& settings, std::string& error) {
    // The constructor is private, which rules out std::make_unique. Each early return below
    // destroys the graph together with its ChannelSet.
    std::unique_ptr<CatchGraph> graph(new CatchGraph);
    ChannelSet& set = graph->set;
    set.catcher = LoadNamedModule(pluginDir, "Catcher", error);
    if (set.catcher == nullptr)
        return nullptr;
    try {
        graph->catcher = MakeModuleChannel(set, *set.catcher);
        if (graph->catcher == nullptr) {
            error = "the Catcher module gave no Value channel";
            return nullptr;
        }
        Urk_TextChannel* local = MakeText(set, "local address", settings.bind);
        Urk_FloatChannel* port = MakeValue(set, "local port", settings.port);
        Urk_TextChannel* pattern = MakeText(set, "address pattern", settings.pattern);
        graph->index = MakeValue(set, "argument index", static_cast<float>(settings.index));
        graph->message = MakeHostChannel<Urk_BufferChannel>(set, "last message");
        graph->address = MakeHostChannel<Urk_TextChannel>(set, "last address");
        Urk_TextChannel* tags = MakeHostChannel<Urk_TextChannel>(set, "last type tags");
        if (local == nullptr || port == nullptr || pattern == nullptr || graph->index == nullptr ||
            graph->message == nullptr || graph->address == nullptr || tags == nullptr) {
            error = "out of memory for the channel graph";
            return nullptr;
        }
        Urk_FloatChannel& catcher = *graph->catcher;
        catcher.LinkChild(kCatcherAddress, local);
        catcher.LinkChild(kCatcherPort, port);
        catcher.LinkChild(kCatcherPattern, pattern);
        catcher.LinkChild(kCatcherIndex, graph->index);
        catcher.LinkChild(kCatcherMessage, graph->message);
        catcher.LinkChild(kCatcherMatchAddress, graph->address);
        catcher.LinkChild(kCatcherTypeTags, tags);
    } catch (const std::exception& failure) {
        error = std::string("cannot build the channel graph: ") + failure.what();
        return nullptr;
    }
    // The first evaluation binds; the module says on its diagnostic sink when it could not.
    SinkReason reason;
    {
        // The sinks are watched for this one evaluation only; `reason` is declared outside the
        // block so that its text can be read afterwards.
        WatchedSinks watched(reason);
        graph->Evaluate();
    }
    if (reason.Text()[0] != '\0') {
        error = reason.Text();
        return nullptr;
    }
    return graph;
}

bool CatchGraph::Evaluate() {
    // The value is pulled before the stamp is read, because the pull is what runs the Catcher and
    // refreshes its outputs. The stamp lets a new match count even when it gives the same value as
    // the one before.
    const float now = catcher->GetFloat();
    const std::uint32_t stamp = address->GetTimeStamp();
    const bool changed = stamp != matchStamp || !SameBits(now, value);
    matchStamp = stamp;
    value = now;
    return changed;
}

const void* CatchGraph::MessageData() const {
    return message->GetBufferData();
}

std::int32_t CatchGraph::MessageSize() const {
    return message->GetBufferSize();
}

// The index travels as a float, which holds every whole number exactly only up to 16,777,216.
void CatchGraph::SetIndex(std::int32_t argumentIndex) {
    index->SetFloat(static_cast<float>(argumentIndex));
}

} // namespace cli
