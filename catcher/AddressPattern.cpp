#include "catcher/AddressPattern.h"

#include <cstdint>

namespace catcher {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The address positions a pattern part, read so far, can have brought the match to: position i
// is "the first i characters of the address part are matched". A step of the pattern moves every
// position forward at once. Steps only ever move positions forward, so a step can update the set
// in place by going through it from the highest position down: a position it sets lies above the
// one being read, where the step has already been.
class Positions {
public:
    // Starts with position 0 alone, for an address part of `length` <= kLongestPart characters.
    explicit Positions(std::size_t length) noexcept : length(length) {
        for (std::size_t w = 0; w <= length / 64; ++w)
            words[w] = 0;
        Set(0);
        lowest = 0;
        highest = 0;
    }

    bool Has(std::size_t i) const noexcept { return (words[i / 64] >> (i % 64)) & 1u; }

    // Every position from the lowest one reached to the end of the address: what `*` does.
    void ExtendToEnd() noexcept {
        for (std::size_t i = lowest; i <= length; ++i)
            Set(i);
        highest = length;
    }

    // Replaces each position i by the positions i + n for which advance(i, emit) calls emit(n);
    // false when no position is left.
    template <class Advance> bool Step(Advance&& advance) noexcept {
        std::size_t newLowest = kNone;
        std::size_t newHighest = 0;
        for (std::size_t i = highest + 1; i-- > lowest;) {
            if (!Has(i))
                continue;
            Clear(i);
            advance(i, [&](std::size_t n) {
                const std::size_t to = i + n;
                Set(to);
                newLowest = to < newLowest ? to : newLowest;
                newHighest = to > newHighest ? to : newHighest;
            });
        }
        if (newLowest == kNone)
            return false;
        lowest = newLowest;
        highest = newHighest;
        return true;
    }

private:
    void Set(std::size_t i) noexcept { words[i / 64] |= std::uint64_t{1} << (i % 64); }
    void Clear(std::size_t i) noexcept { words[i / 64] &= ~(std::uint64_t{1} << (i % 64)); }

    std::size_t length;
    std::size_t lowest;  // the lowest position in the set
    std::size_t highest; // no position above it is in the set
    std::uint64_t words[kLongestPart / 64 + 1];
};

// Whether `c` is in the bracket list `set` (the text between "[" or "[!" and "]").
bool InSet(std::string_view set, unsigned char c) noexcept {
    for (std::size_t k = 0; k < set.size();) {
        if (k + 2 < set.size() && set[k + 1] == '-') {
            const auto from = static_cast<unsigned char>(set[k]);
            const auto to = static_cast<unsigned char>(set[k + 2]);
            if ((from <= c && c <= to) || (to <= c && c <= from))
                return true;
            k += 3;
        } else {
            if (static_cast<unsigned char>(set[k]) == c)
                return true;
            ++k;
        }
    }
    return false;
}

bool MatchPart(std::string_view pattern, std::string_view address) noexcept {
    if (pattern.find_first_of("?*[{") == kNone)
        return pattern == address;
    if (address.size() > kLongestPart)
        return false;
    const std::size_t length = address.size();
    Positions reached(length);
    for (std::size_t p = 0; p < pattern.size();) {
        const char c = pattern[p];
        bool alive = true;
        if (c == '*') {
            reached.ExtendToEnd();
            ++p;
        } else if (c == '{') {
            const std::size_t close = pattern.find('}', p + 1);
            if (close == kNone)
                return false;
            const std::string_view list = pattern.substr(p + 1, close - p - 1);
            alive = reached.Step([&](std::size_t i, auto emit) {
                for (std::size_t start = 0;;) {
                    const std::size_t comma = list.find(',', start);
                    const std::string_view choice = list.substr(start, comma - start);
                    if (choice.size() <= length - i &&
                        address.compare(i, choice.size(), choice) == 0)
                        emit(choice.size());
                    if (comma == kNone)
                        break;
                    start = comma + 1;
                }
            });
            p = close + 1;
        } else if (c == '[') {
            const bool negated = p + 1 < pattern.size() && pattern[p + 1] == '!';
            const std::size_t first = p + (negated ? 2 : 1);
            const std::size_t close = pattern.find(']', first);
            if (close == kNone)
                return false;
            const std::string_view set = pattern.substr(first, close - first);
            alive = reached.Step([&](std::size_t i, auto emit) {
                if (i < length && InSet(set, static_cast<unsigned char>(address[i])) != negated)
                    emit(1);
            });
            p = close + 1;
        } else {
            alive = reached.Step([&](std::size_t i, auto emit) {
                if (i < length && (c == '?' || address[i] == c))
                    emit(1);
            });
            ++p;
        }
        if (!alive)
            return false;
    }
    return reached.Has(length);
}

} // namespace

bool MatchAddress(std::string_view pattern, std::string_view address) noexcept {
    std::size_t patternStart = 0;
    std::size_t addressStart = 0;
    for (;;) {
        const std::size_t patternEnd = pattern.find('/', patternStart);
        const std::size_t addressEnd = address.find('/', addressStart);
        if ((patternEnd == kNone) != (addressEnd == kNone))
            return false;
        if (!MatchPart(pattern.substr(patternStart, patternEnd - patternStart),
                       address.substr(addressStart, addressEnd - addressStart)))
            return false;
        if (patternEnd == kNone)
            return true;
        patternStart = patternEnd + 1;
        addressStart = addressEnd + 1;
    }
}

} // namespace catcher
