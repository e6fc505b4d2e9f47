#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "lattice/Engine.h"

namespace testing_support {

// One sink call with its texts copied, comparable to expectations written in tests.
struct Message {
    lattice::Sink sink;
    lattice::SinkMessage::Form form;
    std::string text;
    std::int32_t number = 0;
    std::string second;

    bool operator==(const Message& other) const;
    bool operator!=(const Message& other) const { return !(*this == other); }
};

std::ostream& operator<<(std::ostream& out, const Message& message);

// Expectations, by sink and form.
Message Diagnostic(std::string text);
Message Diagnostic(std::string text, std::int32_t number);
Message Diagnostic(std::string text, std::string second);
Message Notice(std::string text);
Message Notice(std::string text, std::int32_t number);
Message Notice(std::string text, std::string second);

// Records every message of the engine it observes, in order across both sinks.
class SinkRecorder : public lattice::SinkObserver {
public:
    void OnMessage(const lattice::SinkMessage& message) override;

    const std::vector<Message>& Messages() const { return messages; }
    std::vector<Message> Of(lattice::Sink sink) const;
    void Clear() { messages.clear(); }
    // Reserves room so that recording does not allocate for the next `count` messages' records
    // (texts longer than the small-string buffer still allocate).
    void Reserve(std::size_t count) { messages.reserve(count); }

private:
    std::vector<Message> messages;
};

} // namespace testing_support
