/*
 * Builds the small channel graph the encoder tests run in. The constructor links the two output
 * children, SetAddress supplies the pattern, Evaluate runs the encoder once, and Message and
 * TypeTags then copy out what the outputs hold.
 */
#include "EncoderGraph.h"

#include <cstring>
#include <stdexcept>

#include "lattice/ChannelType.h"

namespace quipu_testing {

// The references are bound to channels made by graph, so graph has to stay the first member of the
// struct: members are built in order of declaration.
EncoderGraph::EncoderGraph()
    : quipu(graph.CreateAs<Urk_FloatChannel>("Quipu")), buffer(graph.Buffer("message")),
      typeTags(graph.Text("type tags", nullptr)) {
    quipu.LinkChild(0, &buffer);
    quipu.LinkChild(3, &typeTags);
}

Urk_TextChannel& EncoderGraph::SetAddress(const char* text) {
    Urk_TextChannel& address = graph.Text("address", text);
    quipu.LinkChild(1, &address);
    return address;
}

float EncoderGraph::Evaluate() {
    graph.sink.Clear();
    return quipu.GetFloat();
}

Bytes EncoderGraph::Message() {
    const auto* data = static_cast<const std::uint8_t*>(buffer.GetBufferData());
    // A null data pointer becomes an empty vector here, before any pointer arithmetic is done on
    // it.
    return data == nullptr ? Bytes{} : Bytes(data, data + buffer.GetBufferSize());
}

std::string EncoderGraph::TypeTags() {
    const char* text = typeTags.GetText();
    return text == nullptr ? "<no text>" : text;
}

float ThrowingValue::GetFloat() {
    throw std::runtime_error("value channel failed");
}

void SetTypes(Orb_Channel& channel, const Guid& typeId, const Guid& baseTypeId) {
    ChannelType record;
    std::strcpy(record.typeName, "Test type");
    record.typeId = typeId;
    record.baseTypeId = baseTypeId;
    channel.SetChannelTypeRecord(record);
}

} // namespace quipu_testing
