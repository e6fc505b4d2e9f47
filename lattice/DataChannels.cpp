#include "lattice/DataChannels.h"

#include <cstring>

namespace {
ChannelType HostType(const char* name, const Guid& id) {
    ChannelType record;
    std::strncpy(record.typeName, name, sizeof record.typeName - 1);
    record.typeId = id;
    record.baseTypeId = id;
    return record;
}
} // namespace

Urk_TextChannel::Urk_TextChannel() {
    SetChannelName("Text");
    SetChannelTypeRecord(HostType("Text", ChannelTypeIds::Text));
}
Urk_TextChannel::~Urk_TextChannel() = default;

const char* Urk_TextChannel::GetText() {
    return text.empty() ? nullptr : text.data();
}

// The bytes are copied straight into the storage: a string's assign goes through the general
// replace of the C++ library, which costs more than the copy of a short text.
void Urk_TextChannel::SetText(const char* newText) {
    if (newText == nullptr) {
        text.clear();
    } else {
        const std::size_t size = std::strlen(newText) + 1;
        if (size <= text.size()) {
            // Possibly this channel's own text or a part of it: copied before the storage is
            // shortened, with memmove for the overlap.
            std::memmove(text.data(), newText, size);
            text.resize(size);
        } else {
            // Longer than the current text, so not a part of it.
            text.resize(size);
            std::memcpy(text.data(), newText, size);
        }
    }
    SetTimeStamp();
}

Urk_VectorChannel::Urk_VectorChannel() {
    SetChannelName("Value Vector");
    SetChannelTypeRecord(HostType("Value Vector", ChannelTypeIds::ValueVector));
}
Urk_VectorChannel::~Urk_VectorChannel() = default;

Orb_Vector Urk_VectorChannel::GetVector() {
    return vector;
}

void Urk_VectorChannel::SetVector(Orb_Vector newVector) {
    vector = newVector;
    SetTimeStamp();
}

Urk_MatrixChannel::Urk_MatrixChannel() {
    SetChannelName("Matrix");
    SetChannelTypeRecord(HostType("Matrix", ChannelTypeIds::Matrix));
}
Urk_MatrixChannel::~Urk_MatrixChannel() = default;

Orb_Matrix Urk_MatrixChannel::GetMatrix() {
    return matrix;
}

void Urk_MatrixChannel::SetMatrix(const Orb_Matrix& newMatrix) {
    matrix = newMatrix;
    SetTimeStamp();
}

Urk_BufferChannel::Urk_BufferChannel() {
    SetChannelName("Buffer");
    SetChannelTypeRecord(HostType("Buffer", ChannelTypeIds::Buffer));
}
Urk_BufferChannel::~Urk_BufferChannel() = default;

const void* Urk_BufferChannel::GetBufferData() {
    return bytes.empty() ? nullptr : bytes.data();
}

std::int32_t Urk_BufferChannel::GetBufferSize() {
    return static_cast<std::int32_t>(bytes.size());
}

void Urk_BufferChannel::SetBufferData(const void* data, std::int32_t size) {
    if (data == nullptr || size < 0)
        size = 0;
    bytes.resize(static_cast<std::size_t>(size));
    if (size > 0)
        std::memcpy(bytes.data(), data, static_cast<std::size_t>(size));
    SetTimeStamp();
}
