#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "lattice/LatticeApi.h"

// Host types that channels pass around but the stand-in gives no content of its own.
class Orb_ChannelGroup;
class ChildInfo;
class ChannelFeedback;
class ContextRenderCount;

// A list of file names that channels depend on at run time, in the order they were added.
class LATTICE_API Orb_List {
public:
    void Add(const char* name);
    int GetCount() const { return static_cast<int>(names.size()); }
    // Null for an index out of range.
    const char* Get(int index) const;

private:
    std::vector<std::string> names;
};

// The byte stream a saved project is written to.
class LATTICE_API OrbFileSaver {
public:
    void Write(const void* bytes, std::size_t count);
    const std::vector<unsigned char>& Bytes() const { return bytes; }

private:
    std::vector<unsigned char> bytes;
};

// Reads back what an OrbFileSaver wrote. The bytes are borrowed and must outlive the loader.
class LATTICE_API OrbFileLoader {
public:
    OrbFileLoader(const unsigned char* bytes, std::size_t count) : bytes(bytes), count(count) {}
    explicit OrbFileLoader(const std::vector<unsigned char>& saved)
        : OrbFileLoader(saved.data(), saved.size()) {}

    // False, with nothing read, when fewer than `size` bytes are left.
    bool Read(void* out, std::size_t size);
    bool AtEnd() const { return position == count; }

private:
    const unsigned char* bytes;
    std::size_t count;
    std::size_t position = 0;
};
