/*
 * Implements the dependency name list and the byte streams for saved projects.
 */
#include "lattice/Support.h"

#include <cstring>

void Orb_List::Add(const char* name) {
    names.emplace_back(name != nullptr ? name : "");
}

const char* Orb_List::Get(int index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    return names[static_cast<std::size_t>(index)].c_str();
}

void OrbFileSaver::Write(const void* data, std::size_t size) {
    const auto* first = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), first, first + size);
}

bool OrbFileLoader::Read(void* out, std::size_t size) {
    // Subtracting avoids the overflow that position + size could have: with count 10 and position
    // 8, size 3 fails.
    if (count - position < size)
        return false;
    std::memcpy(out, bytes + position, size);
    position += size;
    return true;
}
