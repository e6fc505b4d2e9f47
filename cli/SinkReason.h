#pragma once

#include <cstddef>

#include "lattice/Engine.h"

// Why an evaluation failed, in the modules' own words: the first text they give on the
// diagnostic sink that is not a success note ("... OK"). Kept in a fixed buffer, so watching an
// evaluation allocates nothing.
namespace cli {

class SinkReason : public lattice::SinkObserver {
public:
    // Forgets the reason kept so far; call before each evaluation.
    void Clear() noexcept;
    // The reason, or "" when the modules gave none.
    const char* Text() const noexcept { return text; }
    void OnMessage(const lattice::SinkMessage& message) override;

private:
    void Append(const char* part) noexcept;

    static constexpr std::size_t kRoom = 191; // one more for the NUL
    char text[kRoom + 1] = {};
    std::size_t length = 0;
};

// Watches the current engine's sinks for as long as it lives.
class WatchedSinks {
public:
    explicit WatchedSinks(SinkReason& reason);
    ~WatchedSinks();
    WatchedSinks(const WatchedSinks&) = delete;
    WatchedSinks& operator=(const WatchedSinks&) = delete;
};

} // namespace cli
