#include "cli/SinkReason.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "cli/Commands.h"

namespace cli {

namespace {

bool IsSuccessNote(const char* text) {
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '.' || text[length - 1] == ' '))
        --length;
    return length >= 2 && std::strncmp(text + length - 2, "OK", 2) == 0;
}

} // namespace

void SinkReason::Clear() noexcept {
    length = 0;
    text[0] = '\0';
}

void SinkReason::Append(const char* part) noexcept {
    while (*part != '\0' && length < kRoom)
        text[length++] = *part++;
    text[length] = '\0';
}

void SinkReason::OnMessage(const lattice::SinkMessage& message) {
    if (message.sink != lattice::Sink::Diagnostic || length > 0 || message.text == nullptr ||
        IsSuccessNote(message.text))
        return;
    Append(message.text);
    // The sinks show a number or a second text straight after the first; a blank keeps them
    // apart where the first text does not end in one.
    const bool separate = length > 0 && text[length - 1] != ' ';
    if (message.form == lattice::SinkMessage::Form::TextNumber) {
        char number[16];
        auto [end, ec] = std::to_chars(number, number + sizeof number - 1, message.number);
        *end = '\0';
        if (separate)
            Append(" ");
        Append(number);
    } else if (message.form == lattice::SinkMessage::Form::TextText && message.second != nullptr) {
        if (separate)
            Append(" ");
        Append(message.second);
    }
    // A text that ends in a separator of its own reads better without it.
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == ':'))
        text[--length] = '\0';
}

void ShowSinks(bool shown) {
    Engine::Current().SetEcho(shown ? stderr : nullptr);
}

WatchedSinks::WatchedSinks(SinkReason& reason) {
    Engine::Current().SetObserver(&reason);
}

WatchedSinks::~WatchedSinks() {
    Engine::Current().SetObserver(nullptr);
}

} // namespace cli
