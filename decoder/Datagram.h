#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Reads received OSC 1.0 datagrams (messages and bundles) in place. Check validates the whole
// layout first, so nothing here reads past the datagram whatever its bytes claim; nothing
// allocates or throws.
namespace decoder {

// An OSC time tag: seconds since 1900 in the high 32 bits, fraction of a second in the low 32;
// the value 1 means "immediately".
struct TimeTag {
    std::uint64_t bits;
    bool Immediately() const noexcept { return bits == 1; }
    std::uint32_t Seconds() const noexcept { return static_cast<std::uint32_t>(bits >> 32); }
    std::uint32_t Fraction() const noexcept { return static_cast<std::uint32_t>(bits); }
};

// One argument read from a message; only the field for `tag` is meaningful.
struct Argument {
    char tag;                  // the type-tag character: i f s S b h t d c r m T F N I [ ]
    std::int32_t int32;        // i
    std::int64_t int64;        // h
    float float32;             // f
    double float64;            // d
    std::uint32_t word;        // c, r, m: the 32-bit word as sent (host order after the read)
    std::uint64_t time;        // t
    std::string_view text;     // s, S (without the NUL)
    const unsigned char* blob; // b
    std::size_t blobSize;      // b
};

// A view into a checked datagram; valid as long as the datagram's bytes are. A default-made
// message is empty: no address, no arguments.
class Message {
public:
    Message() = default;

    std::string_view Address() const noexcept;  // without the NUL
    std::string_view TypeTags() const noexcept; // the tags after ','; empty when there are none
    std::size_t ArgumentCount() const noexcept { return tagCount; } // brackets count as positions
    // The argument at position `index` of the tag string; false beyond the end.
    bool ArgumentAt(std::size_t index, Argument& out) const noexcept;
    // Calls f(const Argument&) for each argument in order.
    template <class F> void ForEachArgument(F&& f) const {
        Argument argument{};
        std::size_t at = argumentsOffset;
        for (std::size_t index = 0; index < tagCount; ++index) {
            at = Read(index, at, argument);
            f(static_cast<const Argument&>(argument));
        }
    }

    // The message's own bytes within the datagram (the whole datagram for a bare message, one
    // element's content inside a bundle).
    const unsigned char* Data() const noexcept { return bytes; }
    std::size_t Size() const noexcept { return size; }

private:
    friend class Walker;
    // Takes the bytes of one message that Check has accepted.
    Message(const unsigned char* bytes, std::size_t size) noexcept;
    // Reads the argument of tag `index` whose data begins at `at`; returns where the next
    // argument's data begins.
    std::size_t Read(std::size_t index, std::size_t at, Argument& out) const noexcept;

    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
    std::size_t addressLength = 0;
    std::size_t tagsOffset = 0; // the first tag, after the ','
    std::size_t tagCount = 0;
    std::size_t argumentsOffset = 0;
};

struct MessageContext {
    int depth;       // 0 for a bare message, 1 directly inside a bundle, ...
    TimeTag timeTag; // the innermost enclosing bundle's; {1} for a bare message
};

// Bundles nest at most this deep; a deeper one is malformed.
constexpr int kMaxBundleDepth = 16;

// Checks a whole datagram's layout: nullptr when it is one well-formed OSC message or bundle
// (nested bundles included), else a short fixed English reason (e.g. "blob size runs past the
// end of the datagram", "trailing bytes after the arguments"). Reads nothing past data+size;
// never throws; allocates nothing.
const char* Check(const void* data, std::size_t size) noexcept;

// Steps through the messages of a datagram that Check has accepted, in order (bundle contents
// in order, depth first). Its state is a fixed array, one entry per open bundle.
class Walker {
public:
    // `data` must have passed Check.
    Walker(const void* data, std::size_t size) noexcept;
    // The next message and where it sits; false when there are no more.
    bool Next(Message& message, MessageContext& context) noexcept;

private:
    struct Open {
        std::size_t end;
        TimeTag timeTag;
    };
    const unsigned char* bytes;
    std::size_t size;
    std::size_t at = 0;
    int depth = 0;
    bool started = false;
    Open open[kMaxBundleDepth];
};

// Checks, then calls visit(const Message&, const MessageContext&) for every message in order
// (bundle contents in order, depth first); returns Check's reason, and visits nothing, when
// the datagram is malformed.
template <class Visit> const char* Decode(const void* data, std::size_t size, Visit&& visit) {
    if (const char* reason = Check(data, size))
        return reason;
    Walker walker(data, size);
    Message message;
    MessageContext context{};
    while (walker.Next(message, context))
        visit(static_cast<const Message&>(message), static_cast<const MessageContext&>(context));
    return nullptr;
}

} // namespace decoder
