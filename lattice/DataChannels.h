#pragma once

#include <cstdint>
#include <vector>

#include "lattice/Channel.h"
#include "lattice/LatticeApi.h"

// The host's data channel types other than Value. Each keeps its content itself: a setter copies
// what it is given and moves the channel's stamp on.

struct Orb_Vector {
    float v[3];
};

struct Orb_Matrix {
    float m[16]; // row by row
};

class LATTICE_API Urk_TextChannel : public Orb_Channel {
public:
    Urk_TextChannel();
    ~Urk_TextChannel() override;

    // Null until a text is set (and after SetText(nullptr)).
    virtual const char* GetText();
    // Copies the text; null means "no text". Storage is reused, so a steady stream of texts no
    // longer than the longest one so far allocates nothing.
    virtual void SetText(const char* text);

private:
    // The text and its NUL; empty while there is none.
    std::vector<char> text;
};

class LATTICE_API Urk_VectorChannel : public Orb_Channel {
public:
    Urk_VectorChannel();
    ~Urk_VectorChannel() override;

    virtual Orb_Vector GetVector();
    virtual void SetVector(Orb_Vector vector);

private:
    Orb_Vector vector{{0.0f, 0.0f, 0.0f}};
};

class LATTICE_API Urk_MatrixChannel : public Orb_Channel {
public:
    Urk_MatrixChannel();
    ~Urk_MatrixChannel() override;

    virtual Orb_Matrix GetMatrix();
    virtual void SetMatrix(const Orb_Matrix& matrix);

private:
    Orb_Matrix matrix{};
};

class LATTICE_API Urk_BufferChannel : public Orb_Channel {
public:
    Urk_BufferChannel();
    ~Urk_BufferChannel() override;

    // The bytes last set; null while empty.
    virtual const void* GetBufferData();
    virtual std::int32_t GetBufferSize();
    // Copies `size` bytes. A negative size, or null data, leaves the buffer empty. Storage is
    // reused, so a steady stream of same-size (or smaller) contents allocates nothing.
    virtual void SetBufferData(const void* data, std::int32_t size);

private:
    std::vector<unsigned char> bytes;
};
