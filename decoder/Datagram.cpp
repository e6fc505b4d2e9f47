/*
 * Validates a datagram's layout once and then reads it in place without further bounds checks. In
 * the checking half, CheckPacket tells bundle from message, CheckBundle goes back through it for
 * each element, and CheckMessage matches type tags against argument bytes. In the reading half,
 * Walker finds each message and Message finds its arguments, repeating the same offset arithmetic
 * and relying on what Check enforced. A change to a tag's size or to the padding therefore has to
 * be made in both halves.
 */
#include "decoder/Datagram.h"

#include <cstring>

namespace decoder {

namespace {

constexpr unsigned char kBundleMark[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};
// The mark and the time tag.
constexpr std::size_t kBundleHeader = 16;

// Builds the big-endian value from single bytes, so neither the host's byte order nor the
// alignment of `at` matters: 00 00 01 02 gives 258.
std::uint32_t Read32(const unsigned char* at) noexcept {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
           (std::uint32_t{at[2]} << 8) | std::uint32_t{at[3]};
}

std::uint64_t Read64(const unsigned char* at) noexcept {
    return (std::uint64_t{Read32(at)} << 32) | Read32(at + 4);
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
std::size_t Padded(std::size_t length) noexcept {
    return (length + 3) & ~static_cast<std::size_t>(3);
}

// The size test comes first so that memcmp stays inside the data. The time tag is not covered
// here; CheckBundle tests for it.
bool IsBundle(const unsigned char* bytes, std::size_t size) noexcept {
    return size >= sizeof kBundleMark && std::memcmp(bytes, kBundleMark, sizeof kBundleMark) == 0;
}

// How a string field at `at` ends: its padded end, or 0 with the reason.
struct StringField {
    // A successful end is never 0, as it lies beyond at least the NUL.
    std::size_t end;
    const char* reason;
};

// A string field is its characters, a NUL, and NULs up to the next multiple of 4. `at` is a
// multiple of 4 and `size` too, so a found NUL always leaves room for its padding.
StringField CheckString(const unsigned char* bytes, std::size_t at, std::size_t size,
                        const char* unterminated) noexcept {
    // Happens when the tags promise a string but the bytes are used up; it also keeps size - at
    // from being zero or wrapping.
    if (at >= size)
        return {0, unterminated};
    const void* nul = std::memchr(bytes + at, '\0', size - at);
    if (nul == nullptr)
        return {0, unterminated};
    // The index just past the NUL. For "/abc" at 0 the NUL is at 4, so after is 5, end is 8, and
    // bytes 5 to 7 must be zero.
    const std::size_t after =
        static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes) + 1;
    const std::size_t end = Padded(after);
    for (std::size_t i = after; i < end; ++i)
        if (bytes[i] != 0)
            return {0, "string padding holds non-zero bytes"};
    return {end, nullptr};
}

// Gives 0 for a tag with no data or with a length of its own. The sizes must agree with the steps
// Message::Read takes.
std::size_t FixedSize(char tag) noexcept {
    switch (tag) {
    case 'i':
    case 'f':
    case 'c':
    case 'r':
    case 'm':
        return 4;
    case 'h':
    case 't':
    case 'd':
        return 8;
    default:
        return 0;
    }
}

// Needs at least one byte, since bytes[0] is read at once; Check refuses an empty datagram and
// CheckBundle an empty element.
const char* CheckMessage(const unsigned char* bytes, std::size_t size) noexcept {
    if (bytes[0] != '/')
        return "address does not begin with /";
    StringField address = CheckString(bytes, 0, size, "address is not terminated");
    if (address.reason != nullptr)
        return address.reason;
    // An address may fill the whole message, so the end is tested before the byte there is read.
    if (address.end == size || bytes[address.end] != ',')
        return "no type-tag string";
    StringField tags = CheckString(bytes, address.end, size, "type tags are not terminated");
    if (tags.reason != nullptr)
        return tags.reason;
    std::size_t at = tags.end;
    int arrays = 0;
    // Starts after the comma and stops at the NUL that CheckString has just found, while `at`
    // moves through the argument data in step.
    for (std::size_t t = address.end + 1; bytes[t] != '\0'; ++t) {
        const char tag = static_cast<char>(bytes[t]);
        switch (tag) {
        case 'i':
        case 'f':
        case 'c':
        case 'r':
        case 'm':
        case 'h':
        case 't':
        case 'd':
            // `at` never passes size, so the subtraction cannot wrap, whereas a sum on the left
            // could.
            if (FixedSize(tag) > size - at)
                return "arguments run past the end of the datagram";
            at += FixedSize(tag);
            break;
        // These tags carry their meaning themselves and take no argument bytes.
        case 'T':
        case 'F':
        case 'N':
        case 'I':
            break;
        case '[':
            ++arrays;
            break;
        case ']':
            // Testing at each closing bracket refuses "][", which a comparison of totals at the
            // end would accept.
            if (--arrays < 0)
                return "an array ends that never began";
            break;
        case 's':
        case 'S': {
            StringField text = CheckString(bytes, at, size, "string argument is not terminated");
            if (text.reason != nullptr)
                return text.reason;
            at = text.end;
            break;
        }
        case 'b': {
            if (size - at < 4)
                return "blob size runs past the end of the datagram";
            // 64-bit arithmetic: the padded length of a 32-bit size may not fit a 32-bit size_t.
            const std::uint64_t length = Read32(bytes + at);
            // A blob of 5 bytes takes 8 after its size field, and the last 3 of them must be zero.
            const std::uint64_t padded = (length + 3) & ~std::uint64_t{3};
            if (padded > size - at - 4)
                return "blob size runs past the end of the datagram";
            const std::size_t begin = at + 4;
            at = begin + static_cast<std::size_t>(padded);
            for (std::size_t i = begin + static_cast<std::size_t>(length); i < at; ++i)
                if (bytes[i] != 0)
                    return "blob padding holds non-zero bytes";
            break;
        }
        default:
            return "unknown type tag";
        }
    }
    if (arrays != 0)
        return "an array never ends";
    // The arguments must use up the message exactly.
    if (at != size)
        return "trailing bytes after the arguments";
    return nullptr;
}

// `level` counts the bundles around this packet.
const char* CheckPacket(const unsigned char* bytes, std::size_t size, int level) noexcept;

// The outermost bundle has level 0, so levels 0 to 15 pass. This limit is also what keeps Walker
// within its array of open bundles.
const char* CheckBundle(const unsigned char* bytes, std::size_t size, int level) noexcept {
    if (level >= kMaxBundleDepth)
        return "bundles nest too deep";
    if (size < kBundleHeader)
        return "bundle has no time tag";
    // Every element's size is a multiple of 4, and so is the bundle's: an element that begins
    // before the end has room for its size field.
    std::size_t at = kBundleHeader;
    // A bundle of just the 16 header bytes skips the loop and is accepted as empty.
    while (at < size) {
        const std::uint32_t length = Read32(bytes + at);
        at += 4;
        if (length > size - at)
            return "bundle element size runs past the end of the bundle";
        if (length == 0)
            return "bundle element is empty";
        // Keeps `at` on a multiple of 4, which the next size field and the string check inside the
        // element depend on.
        if (length % 4 != 0)
            return "bundle element size is not a multiple of 4";
        if (const char* reason = CheckPacket(bytes + at, length, level + 1))
            return reason;
        at += length;
    }
    return nullptr;
}

const char* CheckPacket(const unsigned char* bytes, std::size_t size, int level) noexcept {
    if (IsBundle(bytes, size))
        return CheckBundle(bytes, size, level);
    // Gives a bad element a reason of its own; at level 0 the same first byte is reported by
    // CheckMessage as a bad address.
    if (level > 0 && bytes[0] != '/')
        return "bundle element is neither a message nor a bundle";
    return CheckMessage(bytes, size);
}

} // namespace

const char* Check(const void* data, std::size_t size) noexcept {
    // Size is tested before the data is touched, so an empty datagram may come with a null
    // pointer.
    if (size == 0)
        return "empty datagram";
    if (size % 4 != 0)
        return "size is not a multiple of 4";
    return CheckPacket(static_cast<const unsigned char*>(data), size, 0);
}

// The strlen calls rely on the NULs that Check has found. For "/a" with tags ",i" the address
// length is 2, the tags begin at 5, tagCount is 1 and the arguments begin at 8.
Message::Message(const unsigned char* messageBytes, std::size_t messageSize) noexcept
    : bytes(messageBytes), size(messageSize) {
    addressLength = std::strlen(reinterpret_cast<const char*>(bytes));
    tagsOffset = Padded(addressLength + 1) + 1;
    tagCount = std::strlen(reinterpret_cast<const char*>(bytes + tagsOffset));
    argumentsOffset = Padded(tagsOffset + tagCount + 1);
}

std::string_view Message::Address() const noexcept {
    if (bytes == nullptr)
        return {};
    return {reinterpret_cast<const char*>(bytes), addressLength};
}

std::string_view Message::TypeTags() const noexcept {
    if (bytes == nullptr)
        return {};
    return {reinterpret_cast<const char*>(bytes + tagsOffset), tagCount};
}

// Argument positions are not stored, so the earlier arguments are read through `out` to find this
// one, and the cost grows with index. ForEachArgument makes a single pass instead. Beyond the end
// `out` is left untouched.
bool Message::ArgumentAt(std::size_t index, Argument& out) const noexcept {
    if (index >= tagCount)
        return false;
    std::size_t at = argumentsOffset;
    for (std::size_t i = 0; i < index; ++i)
        at = Read(i, at, out);
    Read(index, at, out);
    return true;
}

// Does no bounds checks: `at` must be the offset that reading the previous tags led to.
std::size_t Message::Read(std::size_t index, std::size_t at, Argument& out) const noexcept {
    out = Argument{};
    out.tag = static_cast<char>(bytes[tagsOffset + index]);
    const unsigned char* field = bytes + at;
    switch (out.tag) {
    case 'i':
        out.int32 = static_cast<std::int32_t>(Read32(field));
        return at + 4;
    case 'f': {
        const std::uint32_t word = Read32(field);
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&out.float32, &word, sizeof word);
        return at + 4;
    }
    case 'c':
    case 'r':
    case 'm':
        out.word = Read32(field);
        return at + 4;
    case 'h':
        out.int64 = static_cast<std::int64_t>(Read64(field));
        return at + 8;
    case 't':
        out.time = Read64(field);
        return at + 8;
    case 'd': {
        const std::uint64_t word = Read64(field);
        std::memcpy(&out.float64, &word, sizeof word);
        return at + 8;
    }
    case 's':
    case 'S':
        // The view measures itself up to the NUL and points into the datagram.
        out.text = reinterpret_cast<const char*>(field);
        return at + Padded(out.text.size() + 1);
    case 'b':
        out.blobSize = Read32(field);
        out.blob = field + 4;
        return at + 4 + Padded(out.blobSize);
    // The remaining tags have no data, so the next argument begins at the same place.
    default:
        return at;
    }
}

Walker::Walker(const void* data, std::size_t datagramSize) noexcept
    : bytes(static_cast<const unsigned char*>(data)), size(datagramSize), open{} {}

// Does without recursion what CheckBundle does with it: `open` is the stack, and `at` is one
// offset into the whole datagram. With a single 8-byte message in a bundle, `at` goes from 16 to
// 28, the datagram's end, and the next call closes the bundle and returns false.
bool Walker::Next(Message& message, MessageContext& context) noexcept {
    if (!started) {
        started = true;
        // A bare message leaves depth at 0, so the next call skips the loop and returns false.
        if (!IsBundle(bytes, size)) {
            message = Message(bytes, size);
            context = {0, TimeTag{1}};
            return true;
        }
        open[0] = {size, TimeTag{Read64(bytes + 8)}};
        depth = 1;
        at = kBundleHeader;
    }
    while (depth > 0) {
        const Open& bundle = open[depth - 1];
        // An inner bundle ends exactly where its parent's next element begins, so closing it needs
        // no change to `at`.
        if (at >= bundle.end) {
            --depth;
            continue;
        }
        const std::size_t length = Read32(bytes + at);
        const std::size_t begin = at + 4;
        if (IsBundle(bytes + begin, length)) {
            // Check's nesting limit guarantees a free entry here. The inner end is stored as an
            // offset from the datagram's start, like the outer ones.
            open[depth] = {begin + length, TimeTag{Read64(bytes + begin + 8)}};
            ++depth;
            at = begin + kBundleHeader;
            continue;
        }
        message = Message(bytes + begin, length);
        // depth already counts the open bundles, so a message directly inside the outermost one
        // gets 1.
        context = {depth, bundle.timeTag};
        at = begin + length;
        return true;
    }
    return false;
}

} // namespace decoder
